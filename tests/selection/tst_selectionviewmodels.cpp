#include "core/RoutingFixture.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/scenes/selection/KYBCountryViewModelImpl.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsViewModelImpl.h"
#include "NimbraPro/scenes/selection/SelectCountryViewModelImpl.h"
#include "NimbraPro/scenes/selection/SelectCountryWithCodeViewModelImpl.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewModelImpl.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QJsonDocument>
#include <QtTest>

using namespace NimbraPro;

namespace {

class SelectionCaller : public CountrySelectionDelegate
{
public:
    QList<CountryModel> chosen;
    void countrySelected(const CountryModel &countryOf) override { chosen.append(countryOf); }
};

class CodeInput : public CountryCodeSelectionDelegate
{
public:
    QList<CountryCodeModel> chosen;
    void countryCodeSelected(const CountryCodeModel &countryOf) override { chosen.append(countryOf); }
};

CountryModel countryOf(const QString &code, const QString &name)
{
    CountryModel model;
    model.isoCode = code;
    model.name = name;
    model.localName = name + "ish";
    model.localNameCountry = name;
    return model;
}

QStringList codesOf(const CountryList<CountryModel> &list)
{
    QStringList codes;
    for (int row = 0; row < list.rowCount(); ++row)
        codes << list.row(row)->isoCode.value_or("?");
    return codes;
}

// The back-side questions waiting for the main socket, as (type, country) texts.
QStringList askedQuestions()
{
    QStringList asked;
    for (const QString &text : SocketHelper::shared().stringQueue.elements) {
        const QString prefix = "42[\"is-backside-required\",";
        if (!text.startsWith(prefix) || !text.endsWith("]"))
            continue;
        const QJsonObject question = QJsonDocument::fromJson(text.mid(prefix.size()).chopped(1).toUtf8()).object();
        asked << question["supported_types"].toString() + "/" + question["country"].toString();
    }
    return asked;
}

// Another screen asking its own back-side question.
class OtherAsker : public BacksideProofRequireOrNotDelegate
{
public:
    int answers = 0;
    void backsideProofRequired(bool) override { ++answers; }
};

} // namespace

// The country pickers' and the supported-documents scene's logic without their screens.
class SelectionViewModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetKit();
        SocketHelper::resetForTesting();
        allowedCountries = { countryOf("zm", "Zambia"), countryOf("pk", "Pakistan"), countryOf("at", "Austria") };
    }

    void pickerAnswersItsCallerAndCloses()
    {
        RoutingFixture fixture;
        allowedCountries = { countryOf("zm", "Zambia"), countryOf("pk", "Pakistan"), countryOf("at", "Austria") };
        SelectionCaller caller;
        SelectCountryViewModelImpl viewModel(std::make_unique<SelectCountryRouter>(fixture.navigation), &caller,
            countryOf("pk", "Pakistan"), nullptr, false);
        QList<SelectCountryOutputValue> outputs;
        viewModel.output = [&](const SelectCountryOutputValue &value) { outputs.append(value); };
        viewModel.prepareScreen();
        QVERIFY(std::get<SelectCountryOutput::IsShowBackView>(outputs.at(0)).value);
        viewModel.loadCountries();
        QCOMPARE(codesOf(viewModel.countries()), QStringList({ "pk", "at", "zm" }));

        viewModel.selectCountry(1);
        QCOMPARE(caller.chosen.size(), 1);
        QCOMPARE(caller.chosen.first().isoCode, QString("at"));
        QVERIFY(std::holds_alternative<SelectCountryOutput::DismissSelf>(outputs.last()));
        QVERIFY(!selectedCountry);
        QVERIFY(fixture.builders.built.isEmpty());
    }

    // A picker whose caller went away while it showed neither becomes a flow step nor writes
    // the verification's country: it only closes.
    void pickerWithoutItsCallerOnlyCloses()
    {
        RoutingFixture fixture;
        allowedCountries = { countryOf("zm", "Zambia"), countryOf("pk", "Pakistan") };
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, 1);
        service->isOnline = true;
        RoutingFixture::setServices({ service }, 0);
        auto caller = std::make_unique<SelectionCaller>();
        SelectCountryViewModelImpl viewModel(
            std::make_unique<SelectCountryRouter>(fixture.navigation), caller.get(), std::nullopt, nullptr, false);
        int dismissals = 0;
        viewModel.output = [&](const SelectCountryOutputValue &value) {
            dismissals += std::holds_alternative<SelectCountryOutput::DismissSelf>(value);
        };
        viewModel.loadCountries();
        caller.reset();

        viewModel.selectCountry(0);
        QCOMPARE(viewModel.mode(), SelectCountryViewModelImpl::Mode::picker);
        QCOMPARE(dismissals, 1);
        QVERIFY(!selectedCountry);
        QVERIFY(fixture.builders.built.isEmpty());
    }

    void flowChoiceBecomesTheCountryAndOpensTheProofScene_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<QStringList>("scenes");
        QTest::newRow("one type") << 1 << QStringList { "ProofCapturing" };
        QTest::newRow("several types stay") << 2 << QStringList {};
    }

    void flowChoiceBecomesTheCountryAndOpensTheProofScene()
    {
        QFETCH(int, types);
        QFETCH(QStringList, scenes);
        RoutingFixture fixture;
        allowedCountries = { countryOf("zm", "Zambia"), countryOf("pk", "Pakistan") };
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, types);
        service->isOnline = true;
        service->verificationMode = VerificationModeType::videoOnly;
        RoutingFixture::setServices({ service }, 0);
        SelectCountryViewModelImpl viewModel(std::make_unique<SelectCountryRouter>(fixture.navigation), nullptr,
            countryOf("zm", "Zambia"), nullptr, false);
        bool backView = true;
        viewModel.output = [&](const SelectCountryOutputValue &value) {
            if (const auto *shown = std::get_if<SelectCountryOutput::IsShowBackView>(&value))
                backView = shown->value;
        };
        viewModel.prepareScreen();
        QVERIFY(!backView);
        viewModel.loadCountries();
        viewModel.selectCountry(1);
        QCOMPARE(selectedCountry->isoCode, QString("pk"));
        QCOMPARE(fixture.builders.scenes(), scenes);
        if (!scenes.isEmpty())
            QCOMPARE(fixture.builders.built.first().arguments.value("mode").toString(), QString("videoOnly"));
    }

    void nationalitySearchLooksAtTheNationality()
    {
        SelectCountryViewModelImpl viewModel(
            std::make_unique<SelectCountryRouter>(), nullptr, std::nullopt, nullptr, true);
        viewModel.loadCountries();
        viewModel.search("STANISH");
        QCOMPARE(codesOf(viewModel.countries()), QStringList { "pk" });
        viewModel.search("outside");
        QCOMPARE(viewModel.countries().rowCount(), 0);
        viewModel.selectCountry(0); // no row: nothing
        QVERIFY(!selectedCountry);
    }

    void diallingCodePicker()
    {
        CountryCodeModel pakistan { "pk", "Pakistan", 92, {}, {}, {}, {}, {}, {} };
        CountryCodeModel austria { "at", "Austria", 43, {}, {}, {}, {}, {}, {} };
        dialCodeCountries = { pakistan, austria };
        auto phoneInput = std::make_unique<CodeInput>();
        SelectCountryWithCodeViewModelImpl viewModel(
            std::make_unique<SelectCountryWithCodeRouter>(), phoneInput.get(), pakistan, false);
        QList<SelectCountryWithCodeOutput> outputs;
        viewModel.output = [&](SelectCountryWithCodeOutput value) { outputs.append(value); };
        viewModel.loadCountries();
        QCOMPARE(viewModel.countries().rows(), std::vector<CountryCodeModel>({ pakistan, austria }));
        viewModel.search("a");
        QCOMPARE(viewModel.countries().rows(), std::vector<CountryCodeModel>({ austria, pakistan }));

        viewModel.selectCountry(0);
        QCOMPARE(phoneInput->chosen.size(), 1);
        QCOMPARE(phoneInput->chosen.first(), austria);
        QCOMPARE(outputs.last(), SelectCountryWithCodeOutput::dismissSelf);

        // Without the phone input the picker stays open.
        phoneInput.reset();
        outputs.clear();
        viewModel.selectCountry(0);
        QVERIFY(!outputs.contains(SelectCountryWithCodeOutput::dismissSelf));
    }

    // Three types and answers true, false, true: one question after the other, in list order,
    // then the flags and one reload.
    void backsideQuestionsInOrder()
    {
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(3);
        selectedCountry = countryOf("PK", "Pakistan");
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        int reloads = 0;
        viewModel.output = [&](SupportedDocumentsListOutput value) {
            reloads += value == SupportedDocumentsListOutput::reloadTableView;
        };
        viewModel.screenWillAppear();
        QCOMPARE(askedQuestions(), QStringList { "id_card/pk" });
        viewModel.backsideProofRequired(true);
        viewModel.backsideProofRequired(false);
        QCOMPARE(reloads, 0);
        viewModel.backsideProofRequired(true);
        QCOMPARE(askedQuestions(), QStringList({ "id_card/pk", "passport/pk", "driving_license/pk" }));
        QCOMPARE(flags(*service), QList<bool>({ true, false, true }));
        QCOMPARE(reloads, 1);
        QCOMPARE(PollingManager::shared().delegate.get(), &viewModel);
    }

    // An answer to the old country's question, arriving after another country was chosen,
    // is not taken for the new country's type.
    void answerToASupersededQuestionIsDropped()
    {
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(2);
        selectedCountry = countryOf("pk", "Pakistan");
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        viewModel.screenWillAppear();
        viewModel.backsideProofRequired(false); // id_card for pk
        QCOMPARE(askedQuestions().last(), QString("passport/pk"));

        viewModel.countrySelected(countryOf("at", "Austria"));
        // The new country's questions wait for the open one's answer.
        QCOMPARE(askedQuestions().last(), QString("passport/pk"));
        viewModel.backsideProofRequired(true); // the late answer for passport in pk
        QCOMPARE(flags(*service), QList<bool>({ false, true }));
        QCOMPARE(askedQuestions().last(), QString("id_card/at"));
        viewModel.backsideProofRequired(true); // id_card for at
        viewModel.backsideProofRequired(false); // passport for at
        QCOMPARE(flags(*service), QList<bool>({ true, false }));
        QCOMPARE(askedQuestions(), QStringList({ "id_card/pk", "passport/pk", "id_card/at", "passport/at" }));
        QCOMPARE(selectedCountry->isoCode, QString("at"));
        QVERIFY(viewModel.isUserSelectCountry());
    }

    void questionAskedAgainWhenItsAnswerIsLost_data()
    {
        QTest::addColumn<bool>("otherAsker"); // else the answer never came
        QTest::addColumn<bool>("newCountry"); // else the screen appears again
        // clang-format off
        QTest::newRow("other asker, appearance") << true  << false;
        QTest::newRow("other asker, country")    << true  << true;
        QTest::newRow("no answer, appearance")   << false << false;
        QTest::newRow("no answer, country")      << false << true;
        // clang-format on
    }

    // Another screen's question took the socket's answers, or the answer never came: the next
    // appearance or country choice asks again from where the sequence stands, and the answers
    // land on the types.
    void questionAskedAgainWhenItsAnswerIsLost()
    {
        QFETCH(bool, otherAsker);
        QFETCH(bool, newCountry);
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(2);
        selectedCountry = countryOf("pk", "Pakistan");
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        int reloads = 0;
        viewModel.output = [&](SupportedDocumentsListOutput value) {
            reloads += value == SupportedDocumentsListOutput::reloadTableView;
        };
        viewModel.screenWillAppear();
        QCOMPARE(askedQuestions(), QStringList { "id_card/pk" });
        OtherAsker other;
        if (otherAsker) {
            SocketHelper::shared().askBacksideRequired(&other, "passport", "pk");
            SocketHelper::shared().handleBacksideAnswer(
                "42[\"is-backside-required\",{\"isBacksideProofRequired\":true}]");
            QCOMPARE(other.answers, 1);
        } else {
            fixture.advance(11);
        }
        const QString code = newCountry ? "at" : "pk";
        if (newCountry)
            viewModel.countrySelected(countryOf("at", "Austria"));
        else
            viewModel.screenWillAppear();
        QCOMPARE(askedQuestions().last(), "id_card/" + code);
        QCOMPARE(SocketHelper::shared().delegate.get(), &viewModel);
        viewModel.backsideProofRequired(true);
        QCOMPARE(askedQuestions().last(), "passport/" + code);
        viewModel.backsideProofRequired(true);
        QCOMPARE(flags(*service), QList<bool>({ true, true }));
        QCOMPARE(reloads, 1);
    }

    void noQuestionWhenNotNeeded_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("requestFlag");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QList<bool>>("flags");
        QTest::newRow("service requires the back side") << QVariantMap { { "backside_proof_required", true } } << false
                                                        << false << "pk" << QList<bool> { true, true };
        QTest::newRow("request requires it") << QVariantMap {} << true << false << "pk" << QList<bool> { true, true };
        QTest::newRow("no country code") << QVariantMap {} << false << false << "" << QList<bool> { true, true };
        QTest::newRow("demo app answers itself")
            << QVariantMap {} << false << true << "pk" << QList<bool> { false, false };
    }

    void noQuestionWhenNotNeeded()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, requestFlag);
        QFETCH(bool, demo);
        QFETCH(QString, countryCode);
        QFETCH(QList<bool>, flags);
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(2);
        service->rawDataObject = settings;
        requestBacksideRequired = requestFlag;
        isDemoApp = demo;
        selectedCountry = countryOf(countryCode, "Somewhere");
        if (countryCode.isEmpty())
            selectedCountry->isoCode.reset();
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        viewModel.screenWillAppear();
        QCOMPARE(askedQuestions(), QStringList {});
        QCOMPARE(this->flags(*service), flags);
    }

    void documentChoiceOpensTheProofScene()
    {
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(2);
        service->isOnline = true;
        service->isOffline = true;
        service->verificationMode = VerificationModeType::imageOnly;
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        viewModel.selectSupportedType(1);
        QCOMPARE(service->verificationDocType, DocumentType::passport);
        QCOMPARE(fixture.builders.scenes(), QStringList { "ProofSubmitOptions" });
        QCOMPARE(fixture.builders.built.first().animated(), std::optional<bool>(true));
        viewModel.selectSupportedType(5);
        QCOMPARE(fixture.builders.built.size(), 1);
    }

    void countryPickerAnswersTheScene()
    {
        RoutingFixture fixture;
        documentService(1);
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        viewModel.openCountryPicker();
        QCOMPARE(fixture.builders.scenes(), QStringList { "SelectCountry" });
        QCOMPARE(fixture.builders.built.first().arguments.value("countryDelegate").toBool(), true);
        QCOMPARE(fixture.builders.built.first().animated(), std::optional<bool>(true));
    }

    // A status handed on every second while the screen shows opens one scene; a retry wins
    // over a decline.
    void statusWhileShownRoutedOnce_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::newRow("retry") << "verification.declined" << true;
        QTest::newRow("declined") << "verification.declined" << false;
        QTest::newRow("accepted") << "verification.accepted" << false;
    }

    void statusWhileShownRoutedOnce()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        RoutingFixture fixture;
        documentService(1);
        SupportedDocumentsListViewModelImpl viewModel(
            std::make_unique<SupportedDocumentsListRouter>(fixture.navigation));
        auto model = std::make_shared<VerificationStatusModel>();
        model->status = status;
        model->hasRetry = hasRetry;
        const int before = int(fixture.navigation->viewControllers().size());
        const bool presentedBefore = fixture.navigation->presentedViewController() != nullptr;
        viewModel.didReceiveVerificationStatus(model);
        viewModel.didReceiveVerificationStatus(model);
        fixture.advance(1);
        const int opened = int(fixture.navigation->viewControllers().size()) - before
            + int(fixture.navigation->presentedViewController() != nullptr && !presentedBefore);
        QCOMPARE(opened, 1);
    }

    // Labels Zambia, algeria, an empty and a missing one: empty, missing, Zambia, algeria.
    void kybLabelsSortAndChoice()
    {
        RoutingFixture fixture;
        kybCountries = { { "zm", "Zambia" }, { "dz", "algeria" }, { "xe", "" }, { {}, {} },
            { "ci", QString::fromUtf8("C\u00f4te d'Ivoire") } };
        KYBCountryViewModelImpl viewModel(std::make_unique<KYBCountryRouter>(fixture.navigation));
        viewModel.loadCountries();
        QStringList codes;
        for (const KYBCountryModel &entry : viewModel.countries().rows())
            codes << entry.iso.value_or("none");
        QCOMPARE(codes, QStringList({ "xe", "none", "ci", "zm", "dz" }));
        viewModel.search("cote");
        QCOMPARE(viewModel.countries().rowCount(), 0);
        viewModel.search("ALG");
        QCOMPARE(viewModel.countries().rowCount(), 1);
        viewModel.selectCountry(0);
        QCOMPARE(kybCountryCode, QString("dz"));
        QCOMPARE(fixture.builders.scenes(), QStringList { "OCRDataInput" });

        // An entry without a code stores an empty code.
        viewModel.search(QString());
        viewModel.selectCountry(1);
        QCOMPARE(kybCountryCode, QString());
    }

    void proofOptionsFollowTheService()
    {
        RoutingFixture fixture;
        ServiceModelPtr service = documentService(1);
        service->verificationMode = VerificationModeType::any;
        service->isOnline = true;
        ProofSubmitOptionsViewModelImpl viewModel(std::make_unique<ProofSubmitOptionsRouter>(fixture.navigation));
        QList<bool> hidden;
        viewModel.output = [&](const ProofSubmitOptionsOutputValue &value) {
            std::visit([&](const auto &option) { hidden << option.hidden; }, value);
        };
        viewModel.start();
        QCOMPARE(hidden, QList<bool>({ false, true, false }));
        viewModel.takePhoto();
        viewModel.recordVideo();
        viewModel.uploadProof();
        QCOMPARE(fixture.builders.scenes(), QStringList({ "ProofCapturing", "ProofCapturing", "UploadProof" }));
        QCOMPARE(fixture.builders.built.at(0).arguments.value("mode").toString(), QString("imageOnly"));
        QCOMPARE(fixture.builders.built.at(1).arguments.value("mode").toString(), QString("videoOnly"));
    }

    void proofOptionsIgnoreATapTheModeForbids()
    {
        RoutingFixture fixture;
        documentService(1);
        requestVerificationMode.reset();
        ProofSubmitOptionsViewModelImpl viewModel(std::make_unique<ProofSubmitOptionsRouter>(fixture.navigation));
        viewModel.start();
        QCOMPARE(viewModel.selectedProofMode(), VerificationModeType::imageOnly);
        viewModel.recordVideo();
        QVERIFY(fixture.builders.built.isEmpty());
    }

private:
    static ServiceModelPtr documentService(int types)
    {
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setSupportedTypes(*service, types);
        RoutingFixture::setServices({ service }, 0);
        return service;
    }
    static QList<bool> flags(const ServiceModel &service)
    {
        QList<bool> result;
        for (const SupportedTypesModel &type : service.supportedTypes)
            result << type.isBackRequire;
        return result;
    }
};

QTEST_MAIN(SelectionViewModelsTest)
#include "tst_selectionviewmodels.moc"
