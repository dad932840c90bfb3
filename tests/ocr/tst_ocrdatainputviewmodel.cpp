/*
 * Drives the view model behind the OCR form with no screen attached and checks what it sends back.
 * A fresh routing fixture per test supplies navigation, scripted HTTP replies, recorded scenes and
 * log records; the view model is built on it and appends what it emits to one shared list of
 * outputs. Tests put services into the global configuration, call the view model, let the
 * fixture's clock run where a scene or a reply is due, then compare outputs, services and scenes.
 * The fixture has to exist before a view model is made and has to outlive it.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewModelImpl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using Output = OCRDataInputOutput;

namespace {

OCRFieldModelPtr ocrField(InputTypeOCR type, const QString &value)
{
    auto model = std::make_shared<OCRFieldModel>();
    model->type = type;
    model->value = value;
    return model;
}

HttpResponse ocrReply(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

} // namespace

// The OCR scene's view model: its first outputs, the field list, the nationality, the reply to
// a submission and the step to the next service.
class OCRDataInputViewModelTest : public QObject
{
    Q_OBJECT

private:
    std::optional<RoutingFixture> fixture;
    QList<Output> outputs;

    // The output callback captures this and appends to outputs, so the recorded order is the order
    // of emission. The test holds the returned view model in a local variable, so it is gone
    // before cleanup() destroys the fixture whose navigation its router was given. Without
    // arguments the field list is empty, the state in which fields are taken from the current
    // service.
    std::unique_ptr<OCRDataInputViewModelImpl> makeViewModel(
        std::vector<OCRFieldModelPtr> fields = {}, bool card = false)
    {
        auto viewModel = std::make_unique<OCRDataInputViewModelImpl>(
            std::make_unique<OCRDataInputRouter>(fixture->navigation), std::move(fields), card);
        viewModel->output = [this](const Output &output) { outputs << output; };
        return viewModel;
    }

    // Moves the fixture's clock on by 5 x 0.01 = 0.05 in small steps, so work queued during one
    // step can run in a later one.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            fixture->advance(0.01);
    }

    static ServiceModelPtr kyb(bool withCountry)
    {
        ServiceModelPtr service = RoutingFixture::service(ServiceType::KYB);
        if (withCountry)
            service->rawDataObject = QVariantMap { { "kyb_country", "gb" } };
        return service;
    }

private slots:
    void init()
    {
        // Comes first: emplace() destroys any earlier fixture and builds a new one, and the
        // globals set below have to hold for the state after that.
        fixture.emplace();
        isConsentGiven = true; // what is sent here goes after the person's consent
        outputs.clear();
        encryptedId = QStringLiteral("enc-1");
    }

    void cleanup() { fixture.reset(); }

    void startOutputs_data()
    {
        QTest::addColumn<int>("kind"); // -1: no current service
        QTest::addColumn<QList<Output>>("expected");
        QTest::addColumn<bool>("logged");
        // clang-format off
        QTest::newRow("no service") << -1 << QList<Output> { Output::setFieldsData } << false;
        QTest::newRow("document") << int(ServiceType::document)
            << QList<Output> { Output::setFieldsData, Output::setNormalHeading } << true;
        QTest::newRow("background check") << int(ServiceType::backGroundCheck)
            << QList<Output> { Output::setFieldsData, Output::updateViewBackgroundCheck, Output::setNormalHeading } << true;
        QTest::newRow("AML") << int(ServiceType::amlForBusiness)
            << QList<Output> { Output::setFieldsData, Output::updateViewAMLBusiness, Output::setNormalHeading } << true;
        QTest::newRow("KYB") << int(ServiceType::KYB)
            << QList<Output> { Output::setFieldsData, Output::updateViewKYB } << true;
        // clang-format on
    }

    void startOutputs()
    {
        QFETCH(int, kind);
        QFETCH(QList<Output>, expected);
        QFETCH(bool, logged);
        // The service has to be in place before start(), which picks its outputs by the current
        // service. For -1 nothing is installed, and no log record is expected either.
        if (kind >= 0)
            RoutingFixture::setServices({ RoutingFixture::service(ServiceType(kind)) }, 0);
        auto viewModel = makeViewModel();
        viewModel->start();
        QCOMPARE(outputs, expected);
        QCOMPARE(RoutingFixture::logRecords("KQMOB50").size(), logged ? 1 : 0);
    }

    void fieldsComeFromTheServiceWhenEmpty()
    {
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        document->OCRFields = { ocrField(InputTypeOCR::firstName, "Ada"), ocrField(InputTypeOCR::dod, "1990-01-02") };
        // Made before any service exists, and the same object is asked again after setServices().
        // The list is looked up at the time of the call, so an empty first answer does not stick:
        // 0 fields, then 2.
        auto viewModel = makeViewModel();
        QVERIFY(viewModel->getFieldsArray().empty()); // no current service: nothing
        RoutingFixture::setServices({ document }, 0);
        QCOMPARE(viewModel->getFieldsArray().size(), size_t(2));
        // A list of its own is kept as it is.
        auto given = makeViewModel({ ocrField(InputTypeOCR::gender, "M") });
        const std::vector<OCRFieldModelPtr> fields = given->getFieldsArray();
        QCOMPARE(fields.size(), size_t(1));
        QCOMPARE(fields.front()->type, InputTypeOCR::gender);
    }

    void updateFieldLeavesOneAtTheEnd()
    {
        const OCRFieldModelPtr shared = ocrField(InputTypeOCR::firstName, "Ada");
        auto viewModel = makeViewModel(
            { shared, ocrField(InputTypeOCR::lastName, "Lovelace"), ocrField(InputTypeOCR::firstName, "Augusta") });
        // Both firstName entries go, the first and the third, and one new entry is appended: 3 - 2
        // + 1 = 2 fields, with lastName now in front. The value has to land in a new model, since
        // the old one is shared with whoever supplied it.
        viewModel->updateField("Grace", InputTypeOCR::firstName);
        const std::vector<OCRFieldModelPtr> fields = viewModel->getFieldsArray();
        QCOMPARE(fields.size(), size_t(2));
        QCOMPARE(fields.front()->type, InputTypeOCR::lastName);
        QCOMPARE(fields.back()->type, InputTypeOCR::firstName);
        QCOMPARE(fields.back()->value, QStringLiteral("Grace"));
        // The service's model is not changed behind its back.
        QCOMPARE(shared->value, QStringLiteral("Ada"));
    }

    void nationality()
    {
        RoutingFixture::allowCountries({ "gb", "fr" });
        auto viewModel = makeViewModel();
        // None: the country of the device's region (the fixture's locale is British).
        viewModel->setNationalCountry(std::nullopt);
        QVERIFY(viewModel->nationalCountry());
        QCOMPARE(viewModel->nationalCountry()->isoCode, QStringLiteral("gb"));
        CountryModel france;
        france.isoCode = QStringLiteral("fr");
        // Stores the country and emits countryPicked. The comparison below also shows that
        // setNationalCountry() emitted nothing, as the list holds a single output.
        viewModel->countrySelected(france);
        QCOMPARE(viewModel->nationalCountry()->isoCode, QStringLiteral("fr"));
        QCOMPARE(outputs, QList<Output> { Output::countryPicked });

        viewModel->openNationalityPicker();
        settle();
        QCOMPARE(fixture->builders.scenes(), QStringList { "SelectCountry" });
        // front() is valid since the comparison above ends the test unless exactly one scene was
        // built. The picker is handed the country chosen last, fr, not the one of the region.
        const QVariantMap arguments = fixture->builders.built.front().arguments;
        QCOMPARE(arguments.value("isForNationality").toBool(), true);
        QCOMPARE(arguments.value("countryDelegate").toBool(), true);
        QCOMPARE(arguments.value("currentCountry").toString(), QStringLiteral("fr"));

        // A region whose country is not allowed gives none, not some other country.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        viewModel->setNationalCountry(std::nullopt);
        QVERIFY(!viewModel->nationalCountry());
    }

    void subHeading()
    {
        // The phrase carries markup and the expected text does not: the tags are removed and the
        // words inside them kept. Until allowNAOCRInputs is set the heading is empty, even though
        // the phrase exists.
        PhraseManager::shared().phrasesArray = { { "3557", "<b>Mark</b> what does not apply" } };
        auto viewModel = makeViewModel();
        QCOMPARE(viewModel->subHeadingText(), QString());
        allowNAOCRInputs = true;
        QCOMPARE(viewModel->subHeadingText(), QStringLiteral("Mark what does not apply"));
    }

    void submissionReply_data()
    {
        QTest::addColumn<int>("kind"); // 0 reply, 1 transport failure
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<Output>>("expected");
        QTest::addColumn<bool>("movedOn");
        // clang-format off
        QTest::newRow("error false") << 0 << QByteArray(R"({"error": false})") << QList<Output> {} << true;
        // The text 0 counts as false, so acceptance does not depend on a JSON boolean.
        QTest::newRow("error \"0\"") << 0 << QByteArray(R"({"error": "0"})") << QList<Output> {} << true;
        QTest::newRow("error true") << 0 << QByteArray(R"({"error": true, "message": "Invalid"})")
            << QList<Output> { Output::failed } << false;
        QTest::newRow("no error key") << 0 << QByteArray(R"({"message": "x"})") << QList<Output> { Output::failed } << false;
        QTest::newRow("transport failure") << 1 << QByteArray() << QList<Output> { Output::failed } << false;
        // The failures differ by the shape of the reply. A JSON object that does not accept the
        // data gives failed; text that is not JSON, or JSON whose top level is not an object,
        // gives failedUnreadable, even for a list holding false.
        QTest::newRow("not JSON") << 0 << QByteArray("<html>busy</html>") << QList<Output> { Output::failedUnreadable } << false;
        QTest::newRow("a list") << 0 << QByteArray("[false]") << QList<Output> { Output::failedUnreadable } << false;
        // clang-format on
    }

    // Only an accepted reply moves on, and only then does the background check carried with
    // the document leave the flow.
    void submissionReply()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        QFETCH(QList<Output>, expected);
        QFETCH(bool, movedOn);
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        ServiceModelPtr background = RoutingFixture::service(ServiceType::backGroundCheck);
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        RoutingFixture::setServices({ document, background, face }, 0);
        auto viewModel = makeViewModel({ ocrField(InputTypeOCR::firstName, "Ada") });
        if (kind == 0)
            fixture->http.enqueue(ocrReply(reply));
        else
            fixture->http.enqueue(HttpResponse::failure(HttpResponse::Error::ConnectionFailed, "refused"));
        // Written by hand, so the test does not depend on the form rules. carriesBackgroundChecks
        // marks that an accepted reply settles the background check too.
        OCRFormRules::SubmissionBody body;
        body.body
            = { { "request_id", "enc-1" }, { "document", QVariantMap() }, { "background_checks", QVariantMap() } };
        body.carriesBackgroundChecks = true;
        viewModel->submitOCRData(body);
        settle();
        QCOMPARE(fixture->http.requests().size(), 1);
        QCOMPARE(fixture->http.lastRequest().url.path(), QStringLiteral("/"));
        QCOMPARE(outputs, expected);
        const std::vector<ServiceModelPtr> &services = ServicesConfiguration::shared().allServices;
        // Accepted: document, background and face shrink to document and face, and the current
        // service goes straight to face, whose scene is ProofCapturing. Otherwise all three stay
        // and document remains current, so the form can be submitted again.
        QCOMPARE(services.size(), size_t(movedOn ? 2 : 3));
        QCOMPARE(ServicesConfiguration::shared().currentService, movedOn ? face : document);
        QCOMPARE(fixture->builders.scenes(), movedOn ? QStringList { "ProofCapturing" } : QStringList {});
    }

    // Background check, AML and KYB follow each other on the same screen; the form's list is
    // emptied for each so that it is refilled from the new service.
    void consecutiveChecksStayOnTheScreen()
    {
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::backGroundCheck),
                                        RoutingFixture::service(ServiceType::amlForBusiness), kyb(true), kyb(false) },
            0);
        // Gives the fourth service a key of its own, so the two KYB entries can be told apart by
        // key.
        ServicesConfiguration::shared().allServices[3]->key = QStringLiteral("kyb_second");
        auto viewModel = makeViewModel({ ocrField(InputTypeOCR::firstName, "Ada") });
        viewModel->goToNextService();
        QCOMPARE(outputs, QList<Output> { Output::setScreenForAMLBusiness });
        // fieldsArray() reads the stored list as it is. getFieldsArray() fills in from the service
        // when the list is empty and so could hide whether it was cleared.
        QVERIFY(viewModel->fieldsArray().empty());
        viewModel->goToNextService();
        QCOMPARE(outputs, (QList<Output> { Output::setScreenForAMLBusiness, Output::setScreenForKYB }));
        QCOMPARE(RoutingFixture::logRecords("KQMOB62").size(), 2);
        // A KYB check without its country opens the country choice instead.
        viewModel->goToNextService();
        settle();
        QCOMPARE(outputs.size(), 2);
        QCOMPARE(fixture->builders.scenes(), QStringList { "KYBCountry" });
        // After the last service the result scene waits for the status.
        viewModel->goToNextService();
        settle();
        // The list of scenes grows over the test, so the country scene stays in front and the
        // result scene is the last one built.
        QCOMPARE(fixture->builders.scenes(), (QStringList { "KYBCountry", "Result" }));
        QCOMPARE(fixture->builders.built.last().arguments.value("isWaitForStatus").toBool(), true);
    }
};

QTEST_MAIN(OCRDataInputViewModelTest)
#include "tst_ocrdatainputviewmodel.moc"
