/*
 * Runs the next-service routing through tables of cases and checks which scene opens, with what
 * arguments, on which turn and whether animated. A case builds a fixture, installs a list of
 * services with a current index, calls routeToCurrentService or goToNextService, and reads what
 * the fixture's builders recorded. Some callers post their routing, and then nothing is built
 * until fixture.advance(0) runs the next turn. The current service, the chosen country and the
 * request's mode are shared state outside the routing object, so they must be in place before the
 * call.
 */
#include "RoutingFixture.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// These names are also the keys of the per-caller tables below. A caller added here needs a row in
// the tables of serviceKinds_data and countryReset_data, because a missing row comes back as an
// empty list and at(index) would then read past its end.
const QList<QPair<QString, RoutingCaller>> allCallers {
    { "DataLoading", RoutingCaller::DataLoading },
    { "VerificationRequirements", RoutingCaller::VerificationRequirements },
    { "EKYC", RoutingCaller::EKYC },
    { "PersistentProfiles", RoutingCaller::PersistentProfiles },
    { "Result", RoutingCaller::Result },
    { "RetryService", RoutingCaller::RetryService },
    { "EDDService", RoutingCaller::EDDService },
    { "OCRDataInput", RoutingCaller::OCRDataInput },
    { "VerifyCode", RoutingCaller::VerifyCode },
};

RoutingCaller callerNamed(const QString &name)
{
    for (const auto &caller : allCallers) {
        if (caller.first == name)
            return caller.second;
    }
    // A misspelt caller stops the whole run here, so it can't end up testing some other caller.
    // The return below is not reached.
    qFatal("unknown caller %s", qPrintable(name));
    return RoutingCaller::DataLoading;
}

// Any text other than the three names gives no mode. That is how a row says that the service or
// the request sets none, but a misspelt mode would pass as "none" too.
std::optional<VerificationModeType> modeNamed(const QString &name)
{
    if (name == "videoOnly")
        return VerificationModeType::videoOnly;
    if (name == "imageOnly")
        return VerificationModeType::imageOnly;
    if (name == "any")
        return VerificationModeType::any;
    return std::nullopt;
}

// The proof route as the scenes are named: effective mode "any" or another mode, then who may
// give proofs ("online", "offline", "both", "neither"), then "/address" for address services
// where that matters.
const QHash<QString, QString> proofTable {
    { "any/online", "ProofSubmitOptions" },
    { "any/both", "ProofSubmitOptions" },
    { "any/offline", "UploadProof" },
    { "any/neither", "ProofSubmitOptions" },
    { "other/online", "ProofCapturing" },
    { "other/both", "ProofSubmitOptions" },
    { "other/both/address", "UploadProof" },
    { "other/offline", "UploadProof" },
    { "other/neither", "ProofCapturing" },
};
// The data-loading scene's first step, by the service's own mode.
const QHash<QString, QString> firstStepProofTable {
    { "any/online", "ProofSubmitOptions" },
    { "other/online", "ProofCapturing" },
    { "any/both", "ProofSubmitOptions" },
    { "other/both", "ProofSubmitOptions" },
    { "any/both/address", "ProofSubmitOptions" },
    { "other/both/address", "UploadProof" },
    { "any/offline", "UploadProof" },
    { "other/offline", "UploadProof" },
    { "any/neither", "ProofCapturing" },
    { "other/neither", "ProofCapturing" },
};

QString permission(bool online, bool offline)
{
    if (online && offline)
        return "both";
    if (online)
        return "online";
    return offline ? "offline" : "neither";
}

// An address service prefers the "/address" row and falls back to the plain one: in proofTable
// "other/both" becomes UploadProof for it, while "other/online" has no address row and stays
// ProofCapturing. A key that is missing altogether gives an empty scene name, not an error.
QString lookUp(const QHash<QString, QString> &table, const QString &mode, const QString &who, bool address)
{
    const QString key = mode + "/" + who;
    if (address && table.contains(key + "/address"))
        return table.value(key + "/address");
    return table.value(key);
}

} // namespace

// Which scene the next-service routing opens, with which arguments, for every caller, service
// kind, verification mode and permission to use the camera or uploads.
class RoutingTest : public QObject
{
    Q_OBJECT

private slots:
    void proofRoute_data();
    void proofRoute();
    void serviceKinds_data();
    void serviceKinds();
    void documentLikeServices_data();
    void documentLikeServices();
    void nextServiceStep();
    void nextServiceStepFindsThePositionByKey_data();
    void nextServiceStepFindsThePositionByKey();
    void countryReset_data();
    void countryReset();
    void endOfList_data();
    void endOfList();
    void resultIsPresentedAfterTheAlert();
    void nothingWithoutCurrentServiceOrNavigation();
    void postedStepEndsWithTheNavigation_data();
    void postedStepEndsWithTheNavigation();
};

// Crosses 2 callers, 4 kinds, 6 mode pairs and 4 permissions into 192 rows. The expected scene is
// derived from the two tables above, so a changed rule is edited there and not row by row.
void RoutingTest::proofRoute_data()
{
    // clang-format off
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("ownMode");
    QTest::addColumn<QString>("requestMode");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("captureMode");

    const QList<QPair<QString, QString>> modes { { "videoOnly", "" }, { "imageOnly", "" }, { "any", "" }, { "", "" },
        { "", "videoOnly" }, { "", "any" } };
    const QList<ServiceType> kinds { ServiceType::face, ServiceType::consent, ServiceType::document,
        ServiceType::address };
    for (const QString &caller : { QString("DataLoading"), QString("VerificationRequirements") }) {
        for (ServiceType kind : kinds) {
            for (const auto &[ownMode, requestMode] : modes) {
                for (int permissions = 0; permissions < 4; ++permissions) {
                    // The two low bits of the counter are the two flags: 0 is neither, 1 online, 2
                    // offline and 3 both.
                    const bool online = permissions & 1;
                    const bool offline = permissions & 2;
                    const bool firstStep = caller == "DataLoading";
                    // The service's own mode wins over the request's. The first step picks its
                    // scene by the own mode alone but still hands on the effective one. With no
                    // own mode, a request for "any" and online only, DataLoading therefore opens
                    // ProofCapturing with mode "any", while VerificationRequirements opens
                    // ProofSubmitOptions.
                    const QString effective = ownMode.isEmpty() ? requestMode : ownMode;
                    const QString decidingMode = firstStep ? ownMode : effective;
                    const QString scene
                        = lookUp(firstStep ? firstStepProofTable : proofTable, decidingMode == "any" ? "any" : "other",
                            permission(online, offline), kind == ServiceType::address);
                    // Capturing falls back to imageOnly when neither side sets a mode. For the
                    // other scenes the value stays empty, which makes proofRoute skip the mode
                    // check.
                    const QString captureMode = scene == "ProofCapturing"
                        ? (effective.isEmpty() ? QString("imageOnly") : effective)
                        : QString();
                    QTest::addRow("%s %s own=%s request=%s %s", qPrintable(caller), qPrintable(serviceKey(kind)),
                        qPrintable(ownMode.isEmpty() ? "none" : ownMode),
                        qPrintable(requestMode.isEmpty() ? "none" : requestMode),
                        qPrintable(permission(online, offline)))
                        << caller << int(kind) << ownMode << requestMode << online << offline << scene << captureMode;
                }
            }
        }
    }
    // clang-format on
}

void RoutingTest::proofRoute()
{
    QFETCH(QString, caller);
    QFETCH(int, kind);
    QFETCH(QString, ownMode);
    QFETCH(QString, requestMode);
    QFETCH(bool, online);
    QFETCH(bool, offline);
    QFETCH(QString, scene);
    QFETCH(QString, captureMode);

    RoutingFixture fixture;
    ServiceModelPtr service = RoutingFixture::service(ServiceType(kind));
    // One supported type, together with the country chosen below, takes document-like kinds
    // straight to the proof scene. With no types or two they would stop at the documents list, and
    // without a country at the country choice.
    RoutingFixture::setSupportedTypes(*service, 1);
    service->verificationMode = modeNamed(ownMode);
    service->isOnline = online;
    service->isOffline = offline;
    RoutingFixture::setServices({ service }, 0);
    requestVerificationMode = modeNamed(requestMode);
    selectedCountryCode = "gb";

    const RoutingCaller routingCaller = callerNamed(caller);
    NextServiceRouting(routingCaller, fixture.navigation, &fixture.delegate).routeToCurrentService();

    QCOMPARE(fixture.builders.scenes(), QStringList { scene });
    const BuiltScene &built = fixture.builders.built.first();
    QCOMPARE(built.navigationController, fixture.navigation);
    if (!captureMode.isEmpty())
        QCOMPARE(built.arguments.value("mode").toString(), captureMode);
    const bool firstStep = routingCaller == RoutingCaller::DataLoading;
    // Only the data-loading scene hands itself on as the language delegate.
    QCOMPARE(built.delegate, firstStep ? &fixture.delegate : nullptr);
    // Pushed at once; the first step without animation.
    QCOMPARE(fixture.navigation->topViewController(), built.controller.data());
    // The clock is not moved after the call, so an animated push is still under way here and only
    // an unanimated one can have appeared already.
    QCOMPARE(built.controller->appearanceState() == ViewController::AppearanceState::Appeared, firstStep);
    QCOMPARE(built.animated(), std::optional<bool>(!firstStep));
}

void RoutingTest::serviceKinds_data()
{
    // clang-format off
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("scene"); // "" nothing, "same" the caller's own scene
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("animated");

    // One line per caller: the scene for each service, as "scene[,posted][,animated]".
    const QStringList services { "phone", "phone+data", "email_verify+data", "questionnaire", "kyb", "kyb+null",
        "kyb+country", "ekyc", "background_checks", "aml_for_businesses" };
    // Cells are matched to the services list by index, ten to a row. A service inserted in the
    // middle of that list needs a cell at the same place in all nine rows, or the later cells
    // describe the wrong service.
    const QHash<QString, QStringList> table {
        { "DataLoading",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,posted,animated",
                "KYBCountry,posted,animated", "KYBCountry,posted,animated", "OCRDataInput,posted",
                "EKYC,posted,animated", "OCRDataInput", "OCRDataInput" } },
        { "VerificationRequirements",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,animated",
                "KYBCountry,animated", "KYBCountry,animated", "OCRDataInput", "EKYC", "OCRDataInput",
                "OCRDataInput" } },
        { "EKYC",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,posted,animated",
                "KYBCountry,posted,animated", "KYBCountry,posted,animated", "OCRDataInput,posted", "", "OCRDataInput",
                "OCRDataInput" } },
        { "PersistentProfiles",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,animated",
                "KYBCountry,animated", "KYBCountry,animated", "OCRDataInput", "EKYC", "OCRDataInput",
                "OCRDataInput" } },
        { "Result",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,posted,animated",
                "KYBCountry,posted,animated", "KYBCountry,posted,animated", "OCRDataInput,posted",
                "EKYC,posted,animated", "OCRDataInput", "OCRDataInput" } },
        { "RetryService",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,posted,animated",
                "KYBCountry,animated", "KYBCountry,animated", "OCRDataInput", "EKYC", "OCRDataInput", "OCRDataInput" } },
        { "EDDService",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,animated", "KYBCountry,animated",
                "KYBCountry,animated", "OCRDataInput", "EKYC", "OCRDataInput", "OCRDataInput" } },
        { "OCRDataInput",
            { "PhoneEmailInput", "VerifyCode,animated", "VerifyCode,animated", "EDDService,posted,animated",
                "KYBCountry,animated", "KYBCountry,animated", "same", "EKYC,posted,animated", "same", "same" } },
        { "VerifyCode",
            { "PhoneEmailInput", "same", "same", "EDDService,posted,animated", "KYBCountry,animated",
                "KYBCountry,animated", "OCRDataInput", "EKYC,animated", "OCRDataInput", "OCRDataInput" } },
    };
    for (const auto &caller : allCallers) {
        const QStringList row = table.value(caller.first);
        for (int index = 0; index < services.size(); ++index) {
            // The first part is the scene and the rest are flags, so "OCRDataInput,posted" means
            // posted and not animated. An empty cell still splits into one empty part, which keeps
            // first() valid; it is used where the EKYC caller meets an ekyc service and nothing
            // may open.
            const QStringList parts = row.at(index).split(',');
            QTest::addRow("%s %s", qPrintable(caller.first), qPrintable(services.at(index)))
                << caller.first << services.at(index) << parts.first() << parts.contains("posted")
                << parts.contains("animated");
        }
    }
    // clang-format on
}

void RoutingTest::serviceKinds()
{
    QFETCH(QString, caller);
    QFETCH(QString, service);
    QFETCH(QString, scene);
    QFETCH(bool, posted);
    QFETCH(bool, animated);

    RoutingFixture fixture;
    // The text before the plus is the service key and the text after it picks the extra data, so
    // "kyb+country" is a kyb service with a country object. A name without a plus is taken whole.
    const QString key = service.section('+', 0, 0);
    ServiceModelPtr model = RoutingFixture::service(*serviceTypeFromKey(key), key);
    if (service.endsWith("+data"))
        model->dataToShow = "+44 7700 900123";
    // The key is present but its value is null. This must route like a service with no country at
    // all, to KYBCountry, whereas a country with an iso code skips that scene and leads to
    // OCRDataInput.
    if (service.endsWith("+null"))
        model->rawDataObject = QVariantMap { { "kyb_country", QVariant::fromValue(nullptr) } };
    if (service.endsWith("+country"))
        model->rawDataObject = QVariantMap { { "kyb_country", QVariantMap { { "iso", "gb" } } } };
    RoutingFixture::setServices({ model }, 0);

    int sameScene = 0;
    NextServiceRouting routing(callerNamed(caller), fixture.navigation, &fixture.delegate);
    routing.setSameSceneHandler([&sameScene] { ++sameScene; });
    routing.routeToCurrentService();

    // A posted row must have built nothing by the time the call returns; advancing by zero then
    // runs the waiting step. The other rows get no advance before the checks below, so a scene
    // that came a turn late would fail them.
    if (posted) {
        QVERIFY(fixture.builders.built.isEmpty());
        fixture.advance(0);
    }
    if (scene == "same") {
        QCOMPARE(sameScene, 1);
        QVERIFY(fixture.builders.built.isEmpty());
        return;
    }
    QCOMPARE(sameScene, 0);
    // The extra turn makes sure that nothing was posted either, since an empty list right after
    // the call would not show that.
    if (scene.isEmpty()) {
        fixture.advance(0);
        QVERIFY(fixture.builders.built.isEmpty());
        return;
    }
    QCOMPARE(fixture.builders.scenes(), QStringList { scene });
    const BuiltScene &built = fixture.builders.built.first();
    QCOMPARE(fixture.navigation->topViewController(), built.controller.data());
    QCOMPARE(built.controller->appearanceState() == ViewController::AppearanceState::Appearing, animated);
    QCOMPARE(built.animated(), std::optional<bool>(animated));
    if (scene == "VerifyCode")
        QCOMPARE(built.arguments.value("inputData").toString(), QString());
    if (scene == "OCRDataInput")
        QCOMPARE(built.arguments, (QVariantMap { { "fields", 0 }, { "isCreditDebitDoc", false } }));
    // Every caller is given the same delegate, but only DataLoading may pass it on; the others
    // must build their scene with null. The EKYC scene is left out of this comparison.
    if (scene != "EKYC")
        QCOMPARE(built.delegate, caller == "DataLoading" ? &fixture.delegate : nullptr);
}

void RoutingTest::documentLikeServices_data()
{
    // clang-format off
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("supportedTypes");
    QTest::addColumn<QString>("countryCode"); // the selected country code
    QTest::addColumn<QStringList>("allowed"); // allowed countries
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("preselected");

    const QStringList allowed { "fr", "gb" };
    // The rows show the order of the decisions. The number of types comes first: zero or two open
    // the documents list, with or without a country. With exactly one type the country decides,
    // and once it is known the proof scene opens.
    for (const QString &caller : { QString("DataLoading"), QString("Result") }) {
        for (ServiceType kind : { ServiceType::document, ServiceType::documentTwo, ServiceType::address }) {
            const QString name = caller + QString(" ") + serviceKey(kind);
            QTest::addRow("%s no types", qPrintable(name))
                << caller << int(kind) << 0 << "gb" << allowed << "SupportedDocumentsList"
                << "";
            QTest::addRow("%s two types", qPrintable(name))
                << caller << int(kind) << 2 << "" << allowed << "SupportedDocumentsList"
                << "";
            QTest::addRow("%s one type, country chosen", qPrintable(name))
                << caller << int(kind) << 1 << "fr" << allowed << "ProofCapturing"
                << "";
            // With fr and gb allowed the choice starts on gb, although fr comes first in the list.
            // With no allowed countries, in the row below, the expected argument is "none".
            QTest::addRow("%s one type, no country", qPrintable(name))
                << caller << int(kind) << 1 << "" << allowed << "SelectCountry"
                << "gb";
            QTest::addRow("%s one type, no country, no allowed countries", qPrintable(name))
                << caller << int(kind) << 1 << "" << QStringList() << "SelectCountry"
                << "none";
        }
        // Consent does not need a country: the same state that sends the three kinds above to
        // SelectCountry goes straight to capturing here. Two types still open the documents list.
        QTest::addRow("%s consent one type, no country", qPrintable(caller))
            << caller << int(ServiceType::consent) << 1 << "" << QStringList() << "ProofCapturing"
            << "";
        QTest::addRow("%s consent two types", qPrintable(caller))
            << caller << int(ServiceType::consent) << 2 << "" << allowed << "SupportedDocumentsList"
            << "";
    }
    // clang-format on
}

void RoutingTest::documentLikeServices()
{
    QFETCH(QString, caller);
    QFETCH(int, kind);
    QFETCH(int, supportedTypes);
    QFETCH(QString, countryCode);
    QFETCH(QStringList, allowed);
    QFETCH(QString, scene);
    QFETCH(QString, preselected);

    RoutingFixture fixture;
    RoutingFixture::allowCountries(allowed);
    ServiceModelPtr model = RoutingFixture::service(ServiceType(kind));
    RoutingFixture::setSupportedTypes(*model, supportedTypes);
    // Online only, with no own mode, means ProofCapturing in both proof tables, so the rows can
    // expect the same proof scene for the first step and for the later one.
    model->isOnline = true;
    RoutingFixture::setServices({ model }, 0);
    selectedCountryCode = countryCode;

    NextServiceRouting(callerNamed(caller), fixture.navigation, &fixture.delegate).routeToCurrentService();

    QCOMPARE(fixture.builders.scenes(), scene.isEmpty() ? QStringList() : QStringList { scene });
    if (scene.isEmpty())
        return;
    const BuiltScene &built = fixture.builders.built.first();
    const bool firstStep = caller == "DataLoading";
    QCOMPARE(built.controller->appearanceState() == ViewController::AppearanceState::Appearing, !firstStep);
    QCOMPARE(built.animated(), std::optional<bool>(!firstStep));
    QCOMPARE(built.delegate, firstStep ? &fixture.delegate : nullptr);
    if (scene == "SelectCountry") {
        QCOMPARE(built.arguments,
            (QVariantMap {
                { "countryDelegate", false }, { "currentCountry", preselected }, { "isForNationality", false } }));
    }
}

void RoutingTest::nextServiceStep()
{
    RoutingFixture fixture;
    ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
    ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
    ServiceModelPtr phone = RoutingFixture::service(ServiceType::phone);
    // Two types lead to the documents list, so this test needs no country and no permissions for
    // the document step.
    RoutingFixture::setSupportedTypes(*document, 2);
    RoutingFixture::setServices({ face, document, phone }, 0);

    // One step marks the service being left as complete, makes the following one current, logs one
    // KQMOB62 record and opens the new service's scene. The new current service must stay
    // incomplete.
    NextServiceRouting(RoutingCaller::EDDService, fixture.navigation).goToNextService();

    QVERIFY(face->isVerificationComplete);
    QCOMPARE(ServicesConfiguration::shared().currentService, document);
    QVERIFY(!document->isVerificationComplete);
    const QList<QJsonObject> records = RoutingFixture::logRecords("KQMOB62");
    QCOMPARE(records.size(), 1);
    const QJsonObject details = records.first()["data"].toObject()["info"].toObject()["data"].toObject();
    // The record lists the keys from the new current service to the end of the list, so the face
    // service just left is absent.
    QCOMPARE(details["data"].toArray(), (QJsonArray { "document", "phone" }));
    QVERIFY(!details["time"].toString().isEmpty());
    QCOMPARE(fixture.builders.scenes(), QStringList { "SupportedDocumentsList" });

    // The callers that post their routing open the scene on the next turn, after the step.
    fixture.builders.built.clear();
    NextServiceRouting(RoutingCaller::VerifyCode, fixture.navigation).goToNextService();
    // The step itself is done at once and only the scene waits for the next turn. The routing
    // object was a temporary that is already gone here, so the posted work must not depend on it.
    QCOMPARE(ServicesConfiguration::shared().currentService, phone);
    QVERIFY(fixture.builders.built.isEmpty());
    fixture.advance(0);
    QCOMPARE(fixture.builders.scenes(), QStringList { "PhoneEmailInput" });
    QCOMPARE(RoutingFixture::logRecords("KQMOB62").size(), 2);
}

void RoutingTest::nextServiceStepFindsThePositionByKey_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("currentKey");
    QTest::addColumn<int>("expectedIndex"); // -1: the end of the flow
    QTest::addColumn<QStringList>("logged");

    // A current key that is not in the list counts as standing before its start: the step goes to
    // index 0 and the whole list is logged.
    QTest::newRow("key gone from the list")
        << QStringList { "face", "document" } << "address" << 0 << QStringList { "face", "document" };
    // The last match counts. The key face stands at 0 and 2, so the step goes to index 3 and not
    // to 1, and phone alone is logged.
    QTest::newRow("shared key") << QStringList { "face", "document", "face", "phone" } << "face" << 3
                                << QStringList { "phone" };
    QTest::newRow("last service") << QStringList { "face", "document" } << "document" << -1 << QStringList();
    // The entry marked with "?" gets no service kind. Stepping onto it ends the flow with the
    // result, even though a document follows it, and no step is logged.
    QTest::newRow("unknown kind ends the flow")
        << QStringList { "face", "?mystery", "document" } << "face" << -1 << QStringList();
    // clang-format on
}

void RoutingTest::nextServiceStepFindsThePositionByKey()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, currentKey);
    QFETCH(int, expectedIndex);
    QFETCH(QStringList, logged);

    RoutingFixture fixture;
    std::vector<ServiceModelPtr> services;
    for (const QString &key : keys) {
        // Every model has the kind face whatever its key says, and is online, so any next service
        // opens ProofCapturing. The rows can then differ in their keys alone.
        ServiceModelPtr model = RoutingFixture::service(ServiceType::face, key);
        if (key.startsWith('?'))
            model->service.reset();
        model->isOnline = true;
        services.push_back(model);
    }
    // The current service is a separate object that is not an element of the list. A search by
    // pointer would not find it, so a match can come only from the key.
    ServiceModelPtr current = RoutingFixture::service(ServiceType::face, currentKey);
    RoutingFixture::setServices(services, -1);
    ServicesConfiguration::shared().currentService = current;

    NextServiceRouting(RoutingCaller::EDDService, fixture.navigation).goToNextService();
    // The EDDService caller posts the result at the end of the list, so the rows that end there
    // need this turn before the scene exists.
    fixture.advance(0);

    const QList<QJsonObject> records = RoutingFixture::logRecords("KQMOB62");
    if (expectedIndex < 0) {
        QVERIFY(records.isEmpty());
        QCOMPARE(fixture.builders.scenes(), QStringList { "Result" });
        return;
    }
    QCOMPARE(ServicesConfiguration::shared().currentService, services.at(size_t(expectedIndex)));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first()["data"].toObject()["info"].toObject()["data"].toObject()["data"].toArray(),
        QJsonArray::fromStringList(logged));
    QCOMPARE(fixture.builders.scenes(), QStringList { "ProofCapturing" });
}

void RoutingTest::countryReset_data()
{
    // clang-format off
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("reset");

    // The flags in each table row follow this order. For OCRDataInput, true comes three times and
    // then false three times: document, phone and email_verify forget the country, while
    // background_checks, aml_for_businesses and kyb keep it.
    const QStringList nextKinds { "document", "phone", "email_verify", "background_checks", "aml_for_businesses",
        "kyb" };
    // Whether each next kind forgets the chosen country, per caller.
    const QHash<QString, QList<bool>> table {
        { "DataLoading", { false, false, false, false, false, false } },
        { "VerificationRequirements", { false, false, false, false, false, false } },
        { "EKYC", { true, false, true, false, false, true } },
        { "PersistentProfiles", { false, false, false, false, false, false } },
        { "Result", { true, true, true, true, true, true } },
        { "RetryService", { false, false, false, false, false, false } },
        { "EDDService", { true, true, true, true, true, true } },
        { "OCRDataInput", { true, true, true, false, false, false } },
        { "VerifyCode", { true, false, true, false, false, true } },
    };
    for (const auto &caller : allCallers) {
        for (int index = 0; index < nextKinds.size(); ++index) {
            QTest::addRow("%s to %s", qPrintable(caller.first), qPrintable(nextKinds.at(index)))
                << caller.first << nextKinds.at(index) << table.value(caller.first).at(index);
        }
    }
    // clang-format on
}

void RoutingTest::countryReset()
{
    QFETCH(QString, caller);
    QFETCH(QString, next);
    QFETCH(bool, reset);

    RoutingFixture fixture;
    RoutingFixture::allowCountries({ "fr" });
    // The code and the country object are two separate variables that must be forgotten or kept
    // together, so both are set here and both are compared with the same flag below.
    selectedCountryCode = "fr";
    selectedCountry = findCountry("fr");
    storedRequestObject = QVariantMap { { "reference", "ref-1" } };

    ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
    ServiceModelPtr following = RoutingFixture::service(*serviceTypeFromKey(next));
    RoutingFixture::setServices({ face, following }, 0);
    // No turn is run after this call. The country must already be forgotten when it returns, even
    // for callers such as VerifyCode that post the scene itself.
    NextServiceRouting(callerNamed(caller), fixture.navigation).goToNextService();

    QCOMPARE(selectedCountryCode.isEmpty(), reset);
    QCOMPARE(!selectedCountry.has_value(), reset);
}

void RoutingTest::endOfList_data()
{
    // clang-format off
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("onlyWebVerification");
    QTest::addColumn<bool>("resultPosted"); // the result opens on the next turn
    QTest::addColumn<bool>("handler"); // the caller's own end runs instead of the result
    QTest::addColumn<bool>("outcomeLogs"); // "KQMOB63" and "KQMOB64"

    QTest::newRow("questionnaire") << "EDDService" << false << true << false << false;
    QTest::newRow("OCR form") << "OCRDataInput" << false << false << false << false;
    QTest::newRow("code entry") << "VerifyCode" << false << true << false << false;
    // The EKYC caller takes two rows because its own ending runs only when the web verification is
    // the sole service; with another service in the list the result opens. The Result caller below
    // uses its own ending with two services as well.
    QTest::newRow("web verification among others") << "EKYC" << false << true << false << false;
    QTest::newRow("web verification alone") << "EKYC" << true << true << true << false;
    QTest::newRow("result") << "Result" << false << true << true << true;
    // clang-format on
}

void RoutingTest::endOfList()
{
    QFETCH(QString, caller);
    QFETCH(bool, onlyWebVerification);
    QFETCH(bool, resultPosted);
    QFETCH(bool, handler);
    QFETCH(bool, outcomeLogs);

    RoutingFixture fixture;
    ServiceModelPtr last = RoutingFixture::service(onlyWebVerification ? ServiceType::EKYC : ServiceType::phone);
    if (onlyWebVerification)
        RoutingFixture::setServices({ last }, 0);
    else
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face), last }, 1);

    // A handler is set for every caller, also for those that must ignore it. The count then shows
    // that they went to the result scene instead.
    int ends = 0;
    NextServiceRouting routing(callerNamed(caller), fixture.navigation);
    routing.setEndOfListHandler([&ends] { ++ends; });
    routing.goToNextService();
    QVERIFY(last->isVerificationComplete);
    // The sum covers both possible endings, a handler call and a built scene, so neither may
    // happen before the next turn. The OCRDataInput row skips the check because its result is not
    // posted.
    if (resultPosted)
        QCOMPARE(ends + fixture.builders.built.size(), 0);
    fixture.advance(0);

    QCOMPARE(ends, handler ? 1 : 0);
    QCOMPARE(RoutingFixture::logRecords("KQMOB63").size(), outcomeLogs ? 1 : 0);
    QCOMPARE(RoutingFixture::logRecords("KQMOB64").size(), outcomeLogs ? 1 : 0);
    // Reaching the end is not a step to another service, so the step record must be missing in all
    // the rows.
    QCOMPARE(RoutingFixture::logRecords("KQMOB62").size(), 0);
    // Both outcome records are of the text kind: empty info, empty screen name, no platform.
    for (const QString &code : { QStringLiteral("KQMOB63"), QStringLiteral("KQMOB64") }) {
        for (const QJsonObject &record : RoutingFixture::logRecords(code)) {
            const QJsonValue info = record["data"].toObject()["info"].toObject()["data"];
            // The type is checked first because toString() gives an empty string for any value
            // that isn't a string, so a missing info or an object would pass the comparison below.
            QVERIFY(info.isString());
            QCOMPARE(info.toString(), QString());
            QCOMPARE(record["screen_name"].toString(), QString());
            QVERIFY(!record.contains("platform"));
            QCOMPARE(record["request_id"].toString(), requestReference);
        }
    }
    if (handler) {
        QVERIFY(fixture.builders.built.isEmpty());
        return;
    }
    QCOMPARE(fixture.builders.scenes(), QStringList { "Result" });
    const BuiltScene &built = fixture.builders.built.first();
    // The step hands the result no outcome: status is false, and isWaitForStatus tells the scene
    // that one is still to come.
    QCOMPARE(built.arguments,
        (QVariantMap { { "message", "" }, { "status", false }, { "isWaitForStatus", true }, { "resultDict", false },
            { "profile", false } }));
    QCOMPARE(built.delegate, nullptr);
    // Presented over the stack, without animation.
    QCOMPARE(built.controller->presentingViewController(), fixture.navigation);
    QCOMPARE(built.controller->appearanceState(), ViewController::AppearanceState::Appeared);
    QCOMPARE(built.animated(), std::optional<bool>(false));
}

void RoutingTest::resultIsPresentedAfterTheAlert()
{
    RoutingFixture fixture;
    RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face) }, 0);
    auto *alert = new AlertController("Hold on", "Something is shown");
    fixture.navigation->present(alert, false);
    // The guard turns null if the alert is deleted on its way out. The check below accepts that as
    // well as an alert that still exists but has disappeared; what matters is that the result
    // takes its place on the navigation.
    QPointer<AlertController> guard = alert;

    NextServiceRouting(RoutingCaller::OCRDataInput, fixture.navigation).goToNextService();
    fixture.advance(0);
    QCOMPARE(fixture.builders.scenes(), QStringList { "Result" });
    QVERIFY(!guard || guard->appearanceState() == ViewController::AppearanceState::Disappeared);
    QCOMPARE(fixture.navigation->presentedViewController(), fixture.builders.built.first().controller.data());
    QCOMPARE(fixture.builders.built.first().animated(), std::optional<bool>(false));
}

void RoutingTest::nothingWithoutCurrentServiceOrNavigation()
{
    RoutingFixture fixture;
    // The list is filled but index -1 leaves no current service. All three entry points must then
    // do nothing, at once or on the next turn, and log no step.
    RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face) }, -1);
    NextServiceRouting routing(RoutingCaller::Result, fixture.navigation);
    routing.goToNextService();
    routing.routeToCurrentService();
    routing.routeToProofScene();
    fixture.advance(0);
    QVERIFY(fixture.builders.built.isEmpty());
    QVERIFY(RoutingFixture::logRecords("KQMOB62").isEmpty());

    // The kit already gone: the scene is built but nothing is pushed, and nothing leaks.
    RoutingFixture::setServices({ RoutingFixture::service(ServiceType::face) }, 0);
    // Online is enough to take the face service to ProofCapturing, so a scene is really built for
    // the null navigation below.
    ServicesConfiguration::shared().currentService->isOnline = true;
    NextServiceRouting(RoutingCaller::EDDService, nullptr).routeToCurrentService();
    QCOMPARE(fixture.builders.scenes(), QStringList { "ProofCapturing" });
    QVERIFY(fixture.builders.built.first().controller);
    // Objects given to deleteLater() go when their DeferredDelete event is delivered. No event
    // loop does that here, so the events are sent by hand. The controller must exist before this
    // and be gone after it, which shows that the unpushed scene was released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!fixture.builders.built.first().controller);
}

// A step posted to the next turn belongs to the navigation it routes on: gone with it (the
// verification's teardown), nothing is opened and the caller's own handler is not called.
void RoutingTest::postedStepEndsWithTheNavigation_data()
{
    QTest::addColumn<bool>("inSameScene");
    QTest::newRow("next scene") << false;
    QTest::newRow("same scene") << true;
}

void RoutingTest::postedStepEndsWithTheNavigation()
{
    QFETCH(bool, inSameScene);
    RoutingFixture fixture;
    ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
    ServiceModelPtr email = RoutingFixture::service(ServiceType::emailVerify);
    // With data to show, the VerifyCode caller stays in its own scene, so the waiting step would
    // call the handler. Without data it would open another scene. Each row covers one of the two.
    if (inSameScene)
        email->dataToShow = QStringLiteral("jane@example.io");
    RoutingFixture::setServices({ face, email }, 0);
    int sameScene = 0;
    NextServiceRouting routing(RoutingCaller::VerifyCode, fixture.navigation);
    routing.setSameSceneHandler([&sameScene] { ++sameScene; });
    routing.goToNextService();
    // The service has already moved on, so it is only the scene or the handler call that is still
    // waiting when the windows are closed.
    QCOMPARE(ServicesConfiguration::shared().currentService, email);
    // The guarded pointer turns null when the controller is destroyed. That proves the navigation
    // is gone before the next turn runs; otherwise the test could pass without a teardown.
    QPointer<NavigationController> navigation = fixture.navigation;
    Testing::closeKitWindows();
    QVERIFY(!navigation);
    // This is the turn on which the posted step would have run, so the checks below mean something
    // only after it.
    fixture.advance(0);
    QCOMPARE(sameScene, 0);
    QVERIFY(fixture.builders.built.isEmpty());
}

QTEST_MAIN(RoutingTest)
#include "tst_routing.moc"
