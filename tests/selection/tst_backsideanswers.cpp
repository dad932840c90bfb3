/*
 * Runs the supported-documents view model against a scripted socket service and checks which
 * type/country questions go out, which flags land on the service and how often the table reloads.
 * Each test scripts the answers, installs the service and selectedCountry as shared state, and
 * only then builds the view model, hooks its output and calls screenWillAppear. It waits for the
 * socket to connect and moves the fixture's clock before expecting questions. Results are read
 * from the same ServiceModel object that the shared configuration holds.
 */
#include "server/SocketFixture.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewModelImpl.h"
#include "NimbraPro/server/SocketHelper.h"
#include "simulator/BacksideAnswers.h"

#include <QtTest>

using namespace NimbraPro;
using Endpoint = Sim::SocketEndpoints::Endpoint;

namespace {

// The one object becomes both the sole entry of allServices and currentService, and the caller
// keeps a pointer to it, so flags written through the shared configuration are visible to the
// test. Every type starts with its back-side flag false.
ServiceModelPtr documentService(const QStringList &types)
{
    auto service = std::make_shared<ServiceModel>();
    service->key = serviceKey(ServiceType::document);
    service->service = ServiceType::document;
    service->rawDataObject = QVariantMap();
    for (const QString &type : types)
        service->supportedTypes.push_back({ type, false });
    ServicesConfiguration::shared().allServices = { service };
    ServicesConfiguration::shared().currentService = service;
    return service;
}

CountryModel country(const QString &code)
{
    CountryModel model;
    model.isoCode = code;
    model.name = code.toUpper();
    return model;
}

QList<bool> flags(const ServiceModel &service)
{
    QList<bool> result;
    for (const SupportedTypesModel &type : service.supportedTypes)
        result << type.isBackRequire;
    return result;
}

} // namespace

// The supported-documents scene's back-side questions against the simulated service, whose
// answers depend on type and country and may come late or not at all.
class BacksideAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void answersByTypeAndCountry()
    {
        SocketFixture fixture;
        Sim::BacksideAnswers answers(*fixture.endpoints);
        answers.set("id_card", "pk", { true, 0 });
        answers.set("passport", "pk", { false, 0 });
        const ServiceModelPtr service = documentService({ "id_card", "passport" });
        // The code is upper case here, while the scripted answers and the expected questions use
        // "pk", so it has to be lower-cased on the way.
        selectedCountry = country("PK");
        SupportedDocumentsListViewModelImpl viewModel(std::make_unique<SupportedDocumentsListRouter>());
        int reloads = 0;
        viewModel.output = [&](SupportedDocumentsListOutput value) {
            reloads += value == SupportedDocumentsListOutput::reloadTableView;
        };
        viewModel.screenWillAppear();
        // "40/," is the Socket.IO connect packet for the root namespace; the clock is moved on
        // only once the service has received it.
        QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
        fixture.advance(0.3);
        // Two types are asked about but one reload is expected: it follows the whole sequence, not
        // each answer.
        QVERIFY(SocketFixture::waitFor([&] { return reloads == 1; }));
        QCOMPARE(flags(*service), QList<bool>({ true, false }));
        QCOMPARE(answers.questions(), QStringList({ "id_card/pk", "passport/pk" }));
    }

    // The old country's answer comes late, after the user chose another country: it is not
    // taken for the new country's first type.
    void lateAnswerForTheOldCountryIsDropped()
    {
        SocketFixture fixture;
        Sim::BacksideAnswers answers(*fixture.endpoints);
        // The old answer is true and the new one for the same type is false, so the two can be
        // told apart. If the late one were taken for id_card, the final flags would be { true,
        // true } instead of { false, true }.
        answers.set("id_card", "pk", { true, 150 });
        answers.set("id_card", "at", { false, 0 });
        answers.set("passport", "at", { true, 0 });
        const ServiceModelPtr service = documentService({ "id_card", "passport" });
        selectedCountry = country("pk");
        SupportedDocumentsListViewModelImpl viewModel(std::make_unique<SupportedDocumentsListRouter>());
        int reloads = 0;
        viewModel.output = [&](SupportedDocumentsListOutput value) {
            reloads += value == SupportedDocumentsListOutput::reloadTableView;
        };
        viewModel.screenWillAppear();
        QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
        fixture.advance(0.3);
        // The old country's question must already be out before the country changes, otherwise
        // there would be no late answer to drop.
        QVERIFY(SocketFixture::waitFor([&] { return answers.questions().size() == 1; }));
        viewModel.countrySelected(country("at"));
        QVERIFY(SocketFixture::waitFor([&] { return reloads == 1; }));
        // The late answer goes out (on the simulator's real-time delay); a ping behind it on the
        // same connection comes back only after the kit has handled (and dropped) it.
        auto sentTexts = [&fixture] {
            QStringList texts;
            for (const auto &connection : fixture.endpoints->connections(Endpoint::Main))
                texts += connection.sent;
            return texts;
        };
        // One answer per question: the old country's, then the new country's two.
        QVERIFY(SocketFixture::waitFor([&] { return sentTexts().filter("is-backside-required").size() == 3; }));
        // Pongs may already have arrived, so only a count above this one proves that the new ping
        // was answered.
        const qsizetype pongs = fixture.received(Endpoint::Main).count("3");
        fixture.endpoints->ping(Endpoint::Main);
        QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).count("3") > pongs; }));
        QCOMPARE(answers.questions(), QStringList({ "id_card/pk", "id_card/at", "passport/at" }));
        QCOMPARE(flags(*service), QList<bool>({ false, true }));
        QCOMPARE(reloads, 1);
    }

    // No answer: the sequence waits at its type, the rows keep their flags and nothing reloads.
    void noAnswerLeavesTheFlags()
    {
        SocketFixture fixture;
        Sim::BacksideAnswers answers(*fixture.endpoints);
        answers.set("passport", "pk", { std::nullopt, 0 });
        const ServiceModelPtr service = documentService({ "passport", "id_card" });
        // Set to true beforehand so that a kept flag differs from one reset to the default false.
        // The unanswered passport comes first in the list, so id_card is never asked about.
        service->supportedTypes[0].isBackRequire = true;
        selectedCountry = country("pk");
        SupportedDocumentsListViewModelImpl viewModel(std::make_unique<SupportedDocumentsListRouter>());
        int reloads = 0;
        viewModel.output = [&](SupportedDocumentsListOutput value) {
            reloads += value == SupportedDocumentsListOutput::reloadTableView;
        };
        viewModel.screenWillAppear();
        QVERIFY(SocketFixture::waitFor([&] { return fixture.received(Endpoint::Main).contains("40/,"); }));
        fixture.advance(0.3);
        QVERIFY(SocketFixture::waitFor([&] { return answers.questions().size() == 1; }));
        // Gives a stray reload the chance to be delivered before the test claims that none came.
        QVERIFY(NimbraPro::Testing::drainEvents());
        QCOMPARE(reloads, 0);
        QCOMPARE(flags(*service), QList<bool>({ true, false }));
        QCOMPARE(viewModel.questions().position(), 0);
    }
};

QTEST_MAIN(BacksideAnswersTest)
#include "tst_backsideanswers.moc"
