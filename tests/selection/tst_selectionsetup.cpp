#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/selection/SelectCountryViewModelImpl.h"
#include "simulator/FlowScenarios.h"
#include "simulator/SelectionScenarios.h"

#include <QtTest>

using namespace NimbraPro;

// The simulator's selection set-up read by the kit: the pickers get their awkward lists.
class SelectionSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetKit(); }
    void cleanup() { resetKit(); }

    void listsReachThePickers()
    {
        const QVariantMap reply = Sim::FlowScenarios::setupReply(
            Sim::SelectionScenarios::multiTypeDocumentSetup({ "id_card", "passport", "id_card" }))
                                      .toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        QVERIFY(parts);
        QVERIFY(SetupParser::applyListsPart(*parts));

        QCOMPARE(int(allowedCountries.size()), 250);
        QCOMPARE(int(dialCodeCountries.size()), 250);
        QVERIFY(std::any_of(dialCodeCountries.begin(), dialCodeCountries.end(),
            [](const CountryCodeModel &country) { return !country.phonecode; }));
        QVERIFY(std::any_of(kybCountries.begin(), kybCountries.end(),
            [](const KYBCountryModel &country) { return country.kybCountryState == QString(""); }));
        QVERIFY(std::any_of(kybCountries.begin(), kybCountries.end(),
            [](const KYBCountryModel &country) { return !country.kybCountryState; }));

        // The country names come from the phrase store, so the search finds them.
        SelectCountryViewModelImpl viewModel(
            std::make_unique<SelectCountryRouter>(), nullptr, std::nullopt, nullptr, false);
        viewModel.loadCountries();
        viewModel.search("congo");
        QCOMPARE(viewModel.countries().rowCount(), 2);
        viewModel.search(QString::fromUtf8("C\u00d4TE"));
        QCOMPARE(viewModel.countries().rowCount(), 2);
    }
};

QTEST_MAIN(SelectionSetupTest)
#include "tst_selectionsetup.moc"
