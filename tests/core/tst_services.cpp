/*
 * Checks how the shared ServicesConfiguration turns the pending steps of a setup fixture into an
 * ordered list of services, and how later calls change that list or its current service. Most
 * tests follow one path: build the list from pendingSteps() with or without an order, pick or add
 * a service, call one operation, then compare keys, fields or raw entries. The configuration and
 * the request defaults are global state, so the kit is reset before every test function and data
 * row. The list and currentService hold shared pointers, so a change made through one is visible
 * through the other. The last tests cover the flag and OCR field parsers on their own.
 */
#include "CoreFixture.h"
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// Keeps the list's order and its duplicates, so one comparison covers which services exist, where
// they stand and how often.
QStringList keysOf(const std::vector<ServiceModelPtr> &services)
{
    QStringList keys;
    for (const ServiceModelPtr &service : services)
        keys.append(service->key);
    return keys;
}

// Returns the first match, so a second service with the same key is not reachable this way.
// Callers dereference the result directly and must have built a list that holds the key.
ServiceModelPtr serviceWithKey(const QString &key)
{
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
        if (service->key == key)
            return service;
    }
    return nullptr;
}

// Each call hands out its own map, so a test can edit the steps without changing what a later call
// returns.
QVariantMap pendingSteps()
{
    return loadSetupFixture().value("pending_steps").toMap();
}

// Turns the field pointers into pairs of kind and text, because comparing the pointers themselves
// would compare addresses, not contents.
QList<QPair<InputTypeOCR, QString>> fieldsOf(const std::vector<OCRFieldModelPtr> &fields)
{
    QList<QPair<InputTypeOCR, QString>> list;
    for (const OCRFieldModelPtr &field : fields)
        list.append({ field->type, field->value });
    return list;
}

} // namespace

// The services of a verification: building from pending steps, both ordering rules, the
// check services, and the operations the scenes call on the current service.
class ServicesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the services or defaults of the one before.
    void init() { resetKit(); }

    void buildWithoutOrder();
    void preKycQuestionnaireGoesFirst();
    void buildWithOrder_data();
    void buildWithOrder();
    void serviceFieldsFromEntries();
    void supportedTypesAndPassportBackSide();
    void checkServices();
    void removeBackgroundChecks();
    void storeAndComplete();
    void backside_data();
    void backside();
    void uploadMethodWriters_data();
    void uploadMethodWriters();
    void writersWithoutCurrentService();
    void serviceFlag_data();
    void serviceFlag();
    void ocrFieldsOrderAndTypes();
};

void ServicesTest::buildWithoutOrder()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // An empty service serves as a marker: finding the same pointer afterwards shows that building
    // the list leaves the current service alone.
    const auto current = std::make_shared<ServiceModel>();
    configuration.currentService = current;
    configuration.buildServices(pendingSteps(), {});
    // A text "initial_verification" does not skip; a non-dictionary entry adds nothing.
    QCOMPARE(keysOf(configuration.allServices),
        QStringList({ "email_verify", "phone", "document", "document_two", "address", "face", "kyb", "questionnaire",
            "ekyc" }));
    QCOMPARE(configuration.currentService, current);

    const QVariantMap setup = loadSetupFixture();
    // With an empty order, a check service goes in ahead of "ekyc" instead of at the end, so the
    // web flow stays last after both additions.
    configuration.addBackgroundChecksService(
        setup.value("ocr_inputs").toMap().value("steps").toMap().value("background_checks").toMap(), {});
    configuration.addAmlForBusinessesService(
        setup.value("aml_ocr_inputs").toMap().value("steps").toMap().value("aml_for_businesses").toMap(), {});
    QCOMPARE(keysOf(configuration.allServices),
        QStringList({ "email_verify", "phone", "document", "document_two", "address", "face", "kyb", "questionnaire",
            "background_checks", "aml_for_businesses", "ekyc" }));

    // A rebuild starts from empty; the Boolean "initial_verification" skips the step.
    QVariantMap steps = pendingSteps();
    // Nested maps come out of a QVariant as copies, so the changed "face_view" entry has to be put
    // back into the steps to count.
    QVariantMap face = steps.value("face_view").toMap();
    face.insert("initial_verification", true);
    steps.insert("face_view", face);
    configuration.buildServices(steps, {});
    QVERIFY(!keysOf(configuration.allServices).contains("face"));
    // The checks came from separate add calls, not from the pending steps, so a rebuild loses them
    // and they must be added again.
    QVERIFY(!keysOf(configuration.allServices).contains("background_checks"));
}

// Without an order, the type "pre_kyc" lifts the questionnaire from eighth place to first and
// leaves the others in their usual sequence. The same type also clears eddIsPost.
void ServicesTest::preKycQuestionnaireGoesFirst()
{
    QVariantMap steps = pendingSteps();
    QVariantMap questionnaire = steps.value("questionnaire_view").toMap();
    questionnaire.insert("questionnaire_type", "pre_kyc");
    steps.insert("questionnaire_view", questionnaire);
    ServicesConfiguration::shared().buildServices(steps, {});
    QCOMPARE(keysOf(ServicesConfiguration::shared().allServices),
        QStringList({ "questionnaire", "email_verify", "phone", "document", "document_two", "address", "face", "kyb",
            "ekyc" }));
    QVERIFY(!serviceWithKey("questionnaire")->eddIsPost);
}

// Each row gives an order, whether the questionnaire is marked "pre_kyc", and the keys expected.
// The order both selects and sorts, except that e-mail is pulled to the front and the web flow
// pushed to the back.
void ServicesTest::buildWithOrder_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("preKyc");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("face, document") << QStringList{"face", "document"} << false << QStringList{"face", "document"};
    QTest::newRow("e-mail moves first") << QStringList{"document", "email_verify", "face"} << false
                                        << QStringList{"email_verify", "document", "face"};
    // A given order overrules the pre_kyc rule. From document, questionnaire, email_verify only
    // the e-mail step moves, which gives email_verify, document, questionnaire.
    QTest::newRow("questionnaire where the order puts it")
        << QStringList{"document", "questionnaire", "email_verify"} << true
        << QStringList{"email_verify", "document", "questionnaire"};
    QTest::newRow("names compared lower-cased") << QStringList{"FACE", "Document"} << false
                                                << QStringList{"face", "document"};
    QTest::newRow("web flow moves last") << QStringList{"ekyc", "face", "phone"} << false
                                         << QStringList{"face", "phone", "ekyc"};
    QTest::newRow("unknown names add nothing") << QStringList{"selfie", "face"} << false << QStringList{"face"};
    // An order that names nothing known gives an empty list. It does not fall back to the default
    // sequence, which needs the order itself to be empty.
    QTest::newRow("nothing named") << QStringList{"selfie"} << false << QStringList{};
    // clang-format on
}

void ServicesTest::buildWithOrder()
{
    QFETCH(QStringList, order);
    QFETCH(bool, preKyc);
    QFETCH(QStringList, keys);
    QVariantMap steps = pendingSteps();
    if (preKyc) {
        QVariantMap questionnaire = steps.value("questionnaire_view").toMap();
        questionnaire.insert("questionnaire_type", "pre_kyc");
        steps.insert("questionnaire_view", questionnaire);
    }
    ServicesConfiguration::shared().buildServices(steps, order);
    QCOMPARE(keysOf(ServicesConfiguration::shared().allServices), keys);
}

void ServicesTest::serviceFieldsFromEntries()
{
    // These request defaults must be set before the build, which copies them into services whose
    // entry has no flag of its own. They are the exact opposite of the document's own flags: true,
    // false, true here against false, true, false there, so taking one for the other fails the
    // test.
    requestBacksideRequired = true;
    allowOnline = false;
    allowOffline = true;
    ServicesConfiguration::shared().buildServices(pendingSteps(), {});

    const ServiceModelPtr email = serviceWithKey("email_verify");
    QCOMPARE(email->service, std::optional<ServiceType>(ServiceType::emailVerify));
    QCOMPARE(email->dataToShow, QStringLiteral("user@example.com"));
    QCOMPARE(email->length, 6);
    QVERIFY(email->rawDataObject.has_value() && email->originalDataObject.has_value());
    // The raw entry must equal the whole incoming map, since later writers add their proof data to
    // it.
    QCOMPARE(*email->rawDataObject, pendingSteps().value("email_verify_view").toMap());

    // Values of the wrong type are dropped, not converted: the number leaves dataToShow empty, and
    // the text leaves the length at its default of 4.
    const ServiceModelPtr phone = serviceWithKey("phone");
    QCOMPARE(phone->dataToShow, QString()); // a number is no text
    QCOMPARE(phone->length, 4); // a text is no integer

    const ServiceModelPtr document = serviceWithKey("document");
    QVERIFY(!document->isBacksideRequire); // "0"
    QVERIFY(document->isOnline); // "false" is a text other than "0"
    QVERIFY(!document->isOffline); // "0"
    QVERIFY(document->showOCRForm);
    QCOMPARE(document->verificationMode, std::optional<VerificationModeType>(VerificationModeType::videoOnly));
    QCOMPARE(document->verificationDocType, DocumentType::idCard);
    QVERIFY(!document->isVerificationComplete);

    // Has its own kind and its own document type, separate from "document", although both are
    // documents.
    const ServiceModelPtr documentTwo = serviceWithKey("document_two");
    QCOMPARE(documentTwo->verificationDocType, DocumentType::passport); // the only type offered
    QCOMPARE(documentTwo->service, std::optional<ServiceType>(ServiceType::documentTwo));

    const ServiceModelPtr address = serviceWithKey("address");
    QVERIFY(address->supportedTypes.empty()); // a text is no list

    // This entry shows the fallbacks: its three flags come from the request defaults set at the
    // top, and a mode that cannot be read stays unset.
    const ServiceModelPtr face = serviceWithKey("face");
    QCOMPARE(face->verificationMode, std::nullopt); // a number is no mode
    QVERIFY(face->isBacksideRequire); // request default
    QVERIFY(!face->isOnline); // request default
    QVERIFY(face->isOffline); // request default
    QCOMPARE(face->length, 4);
    QVERIFY(!face->showOCRForm);

    const ServiceModelPtr kyb = serviceWithKey("kyb");
    QCOMPARE(kyb->service, std::optional<ServiceType>(ServiceType::KYB));
    QCOMPARE(fieldsOf(kyb->OCRFields),
        (QList<QPair<InputTypeOCR, QString>> {
            { InputTypeOCR::companyName, "Acme" }, { InputTypeOCR::companyRegistrationNumber, "42" } }));

    // The questionnaire's key and its kind have different names: "questionnaire" maps to
    // ServiceType::EDD. Without the "pre_kyc" type it counts as post, hence eddIsPost.
    const ServiceModelPtr questionnaire = serviceWithKey("questionnaire");
    QCOMPARE(questionnaire->service, std::optional<ServiceType>(ServiceType::EDD));
    QVERIFY(questionnaire->eddIsPost);
    QCOMPARE(fieldsOf(questionnaire->OCRFields),
        (QList<QPair<InputTypeOCR, QString>> { { InputTypeOCR::nationality, "AE" } }));

    // An unknown view key would give a service without a kind.
    QVariantMap unknown { { "selfie_view", QVariantMap {} } };
    // addService() takes the name of the view, looks up its entry in the steps and appends a
    // service whose key is the name without "_view". Unlike an unknown name in an order, which
    // adds nothing, this one does get added, so callers can tell it by isKnownService().
    ServicesConfiguration::shared().addService("selfie_view", unknown);
    QVERIFY(!ServicesConfiguration::shared().allServices.back()->isKnownService());
    QCOMPARE(ServicesConfiguration::shared().allServices.back()->key, QStringLiteral("selfie"));
}

void ServicesTest::supportedTypesAndPassportBackSide()
{
    // The flag is read while the services are built, so each pass sets it first and then builds
    // again. Only the passport's back side follows it; the identity card and the driving licence
    // need theirs in both passes.
    for (const bool additionalPage : { false, true }) {
        allowPassportAdditionalPage = additionalPage;
        ServicesConfiguration::shared().buildServices(pendingSteps(), { "document" });
        const ServiceModelPtr document = serviceWithKey("document");
        QStringList texts;
        QList<bool> back;
        for (const SupportedTypesModel &type : document->supportedTypes) {
            texts.append(type.supportedTypeText);
            back.append(type.isBackRequire);
        }
        QCOMPARE(texts, QStringList({ "id_card", "passport", "driving_license" }));
        QCOMPARE(back, QList<bool>({ true, additionalPage, true }));
    }
}

void ServicesTest::checkServices()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // The order already names "background_checks", but the pending steps have no such entry, so
    // the list holds only "face" until the add call below. That call gets the same order again to
    // find the place.
    configuration.buildServices(pendingSteps(), { "face", "background_checks" });
    const QVariantMap setup = loadSetupFixture();
    const QVariantMap background
        = setup.value("ocr_inputs").toMap().value("steps").toMap().value("background_checks").toMap();
    configuration.addBackgroundChecksService(background, { "face", "background_checks" });
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "face", "background_checks" }));
    const ServiceModelPtr check = serviceWithKey("background_checks");
    QCOMPARE(check->service, std::optional<ServiceType>(ServiceType::backGroundCheck));
    QVERIFY(check->showOCRForm);
    QCOMPARE(*check->rawDataObject, background);
    QCOMPARE(fieldsOf(check->OCRFields),
        (QList<QPair<InputTypeOCR, QString>> {
            { InputTypeOCR::fullName, "Ada Lovelace" }, { InputTypeOCR::dod, "1815-12-10" } }));

    // An order that does not name the check drops it again.
    configuration.addAmlForBusinessesService({}, { "face", "background_checks" });
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "face", "background_checks" }));
    // The order is applied to the whole list, not just to the new service: "background_checks" is
    // not named and goes, "aml_for_businesses" comes first and "face" moves behind it.
    configuration.addAmlForBusinessesService({}, { "aml_for_businesses", "face" });
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "aml_for_businesses", "face" }));
    QCOMPARE(serviceWithKey("aml_for_businesses")->service, std::optional<ServiceType>(ServiceType::amlForBusiness));
    // An empty entry is still stored as a present, empty map, so the dereference is valid.
    QCOMPARE(*serviceWithKey("aml_for_businesses")->rawDataObject, QVariantMap());
}

void ServicesTest::removeBackgroundChecks()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.buildServices(pendingSteps(), { "face" });
    // The order puts the check in front of "face", which sets up the case where the first service
    // is the check itself.
    configuration.addBackgroundChecksService({}, { "background_checks", "face" });
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "background_checks", "face" }));
    configuration.removeBackgroundChecksService(); // first of the list: stays
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "background_checks", "face" }));

    // An empty order keeps what is there and adds a second check at the end, as no "ekyc" is
    // present to stand behind it. The list now holds the same key twice.
    configuration.addBackgroundChecksService({}, {});
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "background_checks", "face", "background_checks" }));
    const ServiceModelPtr first = configuration.allServices.front();
    configuration.removeBackgroundChecksService(); // the last one goes
    QCOMPARE(keysOf(configuration.allServices), QStringList({ "background_checks", "face" }));
    // Both checks have the same key, so only the pointer proves that the front one stayed and the
    // later one was removed.
    QCOMPARE(configuration.allServices.front(), first);
}

void ServicesTest::storeAndComplete()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // A name repeated in the order repeats the service in the list, but both places point to the
    // same object, so completing one completes the other.
    configuration.buildServices(pendingSteps(), { "face", "document", "face" });
    QCOMPARE(configuration.allServices.at(0), configuration.allServices.at(2)); // one shared object

    // The copy is a new object with the same key. storeService() matches by key and replaces every
    // entry that has it, here places 0 and 2; replacing only the first would leave the two places
    // with different data.
    auto replacement = std::make_shared<ServiceModel>(*configuration.allServices.at(0));
    replacement->dataToShow = "replaced";
    configuration.storeService(replacement);
    QCOMPARE(configuration.allServices.at(0), replacement);
    QCOMPARE(configuration.allServices.at(2), replacement);

    configuration.completeCurrentService(); // no current service: nothing
    QVERIFY(!replacement->isVerificationComplete);
    // The current service is taken from the list, so marking it complete also marks the list's
    // entry without a separate store.
    configuration.currentService = configuration.allServices.at(1);
    configuration.completeCurrentService();
    QVERIFY(configuration.allServices.at(1)->isVerificationComplete);
    QCOMPARE(configuration.allServices.at(1), configuration.currentService);
}

// "before" is the flag the service starts with, and "after" is what must remain once "required"
// and "notRequired" are passed in.
void ServicesTest::backside_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("notRequired");
    QTest::addColumn<bool>("after");

    QTest::newRow("required") << "document" << false << true << false << true;
    // With both set, "required" decides, so false becomes true.
    QTest::newRow("required wins") << "document" << false << true << true << true;
    QTest::newRow("not required") << "document" << true << false << true << false;
    // With neither set, the flag keeps its earlier value, here true.
    QTest::newRow("neither") << "document" << true << false << false << true;
    // A face service has no back side to ask for, so "required" leaves its flag at false.
    QTest::newRow("face ignored") << "face" << false << true << false << false;
    // clang-format on
}

void ServicesTest::backside()
{
    QFETCH(QString, key);
    QFETCH(bool, before);
    QFETCH(bool, required);
    QFETCH(bool, notRequired);
    QFETCH(bool, after);
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.buildServices(pendingSteps(), { "face", "document" });
    configuration.currentService = serviceWithKey(key);
    // Written through the current service, which is the same object as the list's entry. The
    // starting value from the fixture is thereby replaced by the row's.
    configuration.currentService->isBacksideRequire = before;
    configuration.setCurrentServiceBackside(required, notRequired);
    QCOMPARE(serviceWithKey(key)->isBacksideRequire, after);
}

// The optional has three states: no value means the file was uploaded, true means auto-capture
// took it, false means it was taken by hand. The last two share the method "Captured" and differ
// only in the auto-capture text.
void ServicesTest::uploadMethodWriters_data()
{
    // clang-format off
    QTest::addColumn<std::optional<bool>>("autoCaptured");
    QTest::addColumn<QString>("autoCapture");
    QTest::addColumn<QString>("method");

    QTest::newRow("uploaded") << std::optional<bool>() << "0" << "Uploaded";
    QTest::newRow("auto captured") << std::optional<bool>(true) << "1" << "Captured";
    QTest::newRow("captured by hand") << std::optional<bool>(false) << "0" << "Captured";
    // clang-format on
}

void ServicesTest::uploadMethodWriters()
{
    QFETCH(std::optional<bool>, autoCaptured);
    QFETCH(QString, autoCapture);
    QFETCH(QString, method);
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.buildServices(pendingSteps(), { "document" });
    configuration.currentService = configuration.allServices.front();
    // The checks up to the writers walk through the states of "proof": absent, empty text, filled
    // text, empty bytes, filled bytes. Only the filled ones count as a proof, so the key being
    // present is not enough.
    QVERIFY(!configuration.currentServiceHasProof());

    configuration.currentService->rawDataObject->insert("proof", "");
    QVERIFY(!configuration.currentServiceHasProof());
    configuration.currentService->rawDataObject->insert("proof", "base64");
    QVERIFY(configuration.currentServiceHasProof());
    configuration.setProof(QByteArray());
    QVERIFY(!configuration.currentServiceHasProof());
    configuration.setProof("data:image/png;base64,AA==");
    QVERIFY(configuration.currentServiceHasProof());

    configuration.setProofUploadMethod(autoCaptured);
    configuration.setAdditionalProof("back");
    configuration.setAdditionalProofUploadMethod(autoCaptured);
    // A copy of the map, so it has to be taken after the writers have run. The flags are stored as
    // the texts "0" and "1", not as Booleans.
    const QVariantMap raw = *configuration.currentService->rawDataObject;
    QCOMPARE(raw.value("auto_capture"), QVariant(autoCapture));
    QCOMPARE(raw.value("proof_upload_method"), QVariant(method));
    QCOMPARE(raw.value("additional_auto_capture"), QVariant(autoCapture));
    QCOMPARE(raw.value("proof_upload_method_additional"), QVariant(method));
    QCOMPARE(raw.value("additional_proof"), QVariant(QByteArray("back")));
    // The entry as it arrived is kept apart.
    QVERIFY(!configuration.currentService->originalDataObject->contains("proof"));
}

// The writers must do nothing when there is nowhere to write: first with no current service at
// all, then with one that has no raw entry.
void ServicesTest::writersWithoutCurrentService()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.setProofUploadMethod(true);
    configuration.setAdditionalProof("x");
    QVERIFY(!configuration.currentServiceHasProof());

    configuration.currentService = std::make_shared<ServiceModel>();
    configuration.setProofUploadMethod(true);
    configuration.setAdditionalProofUploadMethod(true);
    configuration.setAdditionalProof("x");
    // The writers do not create a map on demand; a service without an entry still has none
    // afterwards.
    QVERIFY(!configuration.currentService->rawDataObject.has_value());
    QVERIFY(!configuration.currentServiceHasProof());
}

// Text counts as false only when it is exactly "0", so "false" and the empty text both read as
// true. A number gives no value, even 0, just as a missing key does, which leaves the choice to
// the caller's default.
void ServicesTest::serviceFlag_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<bool>>("flag");

    QTest::newRow("text 0") << QVariant("0") << std::optional<bool>(false);
    QTest::newRow("text false") << QVariant("false") << std::optional<bool>(true);
    QTest::newRow("empty text") << QVariant("") << std::optional<bool>(true);
    QTest::newRow("true") << QVariant(true) << std::optional<bool>(true);
    QTest::newRow("false") << QVariant(false) << std::optional<bool>(false);
    QTest::newRow("number") << QVariant(0) << std::optional<bool>();
    QTest::newRow("missing") << QVariant() << std::optional<bool>();
    // clang-format on
}

void ServicesTest::serviceFlag()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<bool>, flag);
    QVariantMap entry;
    // An invalid value stands for a missing key, so the key is left out altogether rather than
    // inserted with an empty variant.
    if (value.isValid())
        entry.insert("backside_proof_required", value);
    QCOMPARE(readServiceFlag(entry, "backside_proof_required"), flag);
    // The model's own reader must agree with the general one for the same entry.
    QCOMPARE(ServiceModel::backsideProofRequired(entry), flag);
}

void ServicesTest::ocrFieldsOrderAndTypes()
{
    // Each value is the place its field must take in the result, and the text lists them
    // backwards. A parser that followed the input, or the alphabetical key order of a QVariantMap,
    // would not produce 1 to 15.
    const QVariantMap all = jsonMap(R"({
        "company_registration_number": "15", "company_name": "14", "gender": "13", "full_address": "12",
        "business_name": "11", "document_number": "10", "business_incorporation_date": "9", "issue_date": "8",
        "expiry_date": "7", "nationality": "6", "dob": "5",
        "name": {"full_name": "4", "last_name": "3", "middle_name": "2", "first_name": "1"}
    })");
    // The four parts nested under "name" come out first, as ordinary fields beside the top-level
    // ones.
    const QList<QPair<InputTypeOCR, QString>> expected { { InputTypeOCR::firstName, "1" },
        { InputTypeOCR::middleName, "2" }, { InputTypeOCR::lastName, "3" }, { InputTypeOCR::fullName, "4" },
        { InputTypeOCR::dod, "5" }, { InputTypeOCR::nationality, "6" }, { InputTypeOCR::expiryDate, "7" },
        { InputTypeOCR::issueData, "8" }, { InputTypeOCR::incorporationDate, "9" }, { InputTypeOCR::docNumber, "10" },
        { InputTypeOCR::businessName, "11" }, { InputTypeOCR::address, "12" }, { InputTypeOCR::gender, "13" },
        { InputTypeOCR::companyName, "14" }, { InputTypeOCR::companyRegistrationNumber, "15" } };
    QCOMPARE(fieldsOf(parseOCRFields(all)), expected);

    // Present keys add a field whatever their value; "name" must be a dictionary.
    QCOMPARE(fieldsOf(parseOCRFields(jsonMap(R"({"dob": null, "name": "Ada"})"))),
        (QList<QPair<InputTypeOCR, QString>> { { InputTypeOCR::dod, "" } }));
    // Anything but a dictionary, including an invalid variant, gives an empty list, so callers
    // need no check of their own beforehand.
    QVERIFY(parseOCRFields(QVariant("not a dictionary")).empty());
    QVERIFY(parseOCRFields(QVariant()).empty());
}

// Runs with a QCoreApplication only, as these tests open no windows and need no display.
QTEST_GUILESS_MAIN(ServicesTest)
#include "tst_services.moc"
