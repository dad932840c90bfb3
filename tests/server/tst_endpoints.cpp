/*
 * Drives the ServiceEndpoints senders against a simulated service and checks what leaves the
 * device: method, target, headers, body and log entries. The tables store each call as a closure
 * that the matching test function runs, and collect() turns the completions into strings that can
 * be compared. The senders read their inputs from global settings, so init() sets these, and the
 * simulator's matching credentials, before each row. Later tests swap in a fake client, withhold
 * consent, change the base addresses or make the simulator fail, delay or script its replies.
 * Requests are asynchronous, so tests wait for a condition, then for quiet to show that nothing
 * more follows.
 */
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/outcome/FinalUpload.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceURLs.h"
#include "ServerFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::Reply;
using SimEndpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

using Action = std::function<void(QStringList &replies)>;

// An identifier with every kind of character that must not leak into a URL unescaped.
const QString encrypted = QString::fromUtf8("enc/1 \xc3\xbc?x=&#");
// The same identifier as one path segment: the slash becomes %2F, the space %20, the two UTF-8
// bytes of the umlaut %C3%BC, and ?, =, & and # become %3F, %3D, %26 and %23. An unescaped slash
// would split the segment, and an unescaped ? or # would end the path.
const QString encryptedInPath = QStringLiteral("enc%2F1%20%C3%BC%3Fx%3D%26%23");

// The leaf values are strings, so the map compares equal to itself after a trip through JSON; a
// number could come back as another QVariant type. The sealed row depends on this when it compares
// maps.
const QVariantMap verificationRequest {
    { "reference", "ref-9" },
    { "country", "gb" },
    { "show_feedback_form", "0" },
    { "face", QVariantMap { { "allow_offline", "1" } } },
};

// Makes a completion that appends one string per call, so the list shows both how often a reply
// came and what it held. Compact JSON from QJsonObject has its keys sorted, which is why expected
// texts list them alphabetically. The list is captured by reference and must outlive any reply
// still to come.
ServiceEndpoints::Completion collect(QStringList &replies)
{
    return [&replies](const QVariant &reply) {
        // An invalid QVariant means the sender ended the wait without a value. It gets its own
        // text, because toMap() would turn it into an empty map and it would look like a reply of
        // {}.
        if (!reply.isValid()) {
            replies.append(QStringLiteral("no value"));
            return;
        }
        replies.append(QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(reply.toMap())).toJson(QJsonDocument::Compact)));
    };
}

// Installs a new service holding just its type and key. The type decides the address of the code
// and decline requests and the shape of the contact body, so an action must call this before the
// sender.
void setCurrentService(ServiceType type)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->key = serviceKey(type);
    ServicesConfiguration::shared().currentService = service;
}

// Expected request-log entry: code and details (a JSON text; "" for the text form).
using LogEntries = QList<QPair<QString, QString>>;

} // namespace

// The catalogue of requests: what each one puts on the wire and logs.
class EndpointsTest : public QObject
{
    Q_OBJECT

    ServerFixture fixture;

private slots:
    // When initTestCase() fails, Qt Test does not run the test functions, so a simulator that
    // could not start is reported once, with its error, instead of as a series of timeouts.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }
    void init()
    {
        fixture.setUp();
        isConsentGiven = true; // what is sent here goes after the person's consent
        clientId = QStringLiteral("client-1");
        secretKey = QStringLiteral("secret-1");
        accessToken = QStringLiteral("token-1");
        requestReference = QStringLiteral("ref-9");
        languageCode = QStringLiteral("en");
        encryptedId = encrypted;
        // The simulator is given the same three values the senders use, so normal requests are
        // accepted. wrongCredentialsAreRefusedByTheService() later changes the client's secret
        // alone to make the two sides disagree.
        fixture.endpoints->setCredentials(clientId, secretKey, accessToken);
    }

    // Qt Test calls this once, before init() runs for the first row. Global settings a row needs,
    // such as isVideoKYC or the current service, are therefore changed inside its action, which
    // runs after init(); set here, they would not belong to one row. The expected texts use the
    // constants above rather than the globals.
    void catalogue_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("authorization"); // "basic", "bearer" or "none"
        QTest::addColumn<QString>("body"); // compact JSON; "" for no body; "sealed" for an envelope
        QTest::addColumn<LogEntries>("logs");

        // The identifier is put between the quotes without JSON escaping, which works because it
        // has no quote or backslash. The keys are in alphabetical order because the same text is
        // compared character by character with the log.
        const QString consentBody = QStringLiteral(R"({"consent_status":"1","request_id":"%1","source":"user"})");
        const auto jsonText = [](const QVariantMap &map) {
            return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
        };
        // Gives the identifier as a JSON string literal: it is wrapped in an array, written as
        // ["..."], and the two brackets are cut off. The quotes stay, so templates that take
        // idJson have a bare %1 where consentBody has a quoted one.
        const QString idJson = QString::fromUtf8(QJsonDocument(QJsonArray { encrypted }).toJson(QJsonDocument::Compact))
                                   .mid(1)
                                   .chopped(1);
        const QString requestIdBody = QStringLiteral(R"({"request_id":%1,"source":"user"})").arg(idJson);
        const QString retryBody = R"({"current_retry_service":"document","source":"user"})";

        // An envelope cannot be compared as text, so the word "sealed" tells catalogue() to open
        // it and compare the content. This form of creation writes no log entry, while the plain
        // form logs its whole body.
        QTest::newRow("create, sealed") << Action([](QStringList &r) {
            ServiceEndpoints::createVerificationSealed(verificationRequest, collect(r));
        }) << QByteArray("POST") << "/"
                                        << "basic"
                                        << "sealed" << LogEntries();
        QTest::newRow("create, plain") << Action([](QStringList &r) {
            ServiceEndpoints::createVerificationPlain(verificationRequest, collect(r));
        }) << QByteArray("POST") << "/"
                                       << "basic" << jsonText(verificationRequest)
                                       << LogEntries { { "KQMOB42", jsonText(verificationRequest) } };
        // The flag changes the address alone: body, authorization and log entry are those of the
        // plain creation in the row above.
        QTest::newRow("create, video KYC") << Action([](QStringList &r) {
            isVideoKYC = true;
            ServiceEndpoints::createVerificationPlain(verificationRequest, collect(r));
        }) << QByteArray("POST") << "/service/real_time/verification"
                                           << "basic" << jsonText(verificationRequest)
                                           << LogEntries { { "KQMOB42", jsonText(verificationRequest) } };
        QTest::newRow("verification data")
            << Action([](QStringList &r) { ServiceEndpoints::fetchVerificationData(true, collect(r)); })
            << QByteArray("GET") << "/api/v2/verify/data/" + encryptedInPath + "/en?version=sdk"
            << "none"
            << "" << LogEntries { { "KQMOB44", QStringLiteral(R"({"Request_Refrence":%1})").arg(idJson) } };
        // An empty language drops its whole path segment, slash included, so the query follows the
        // identifier directly. This row also passes false where the one above passes true, and
        // expects no log entry.
        QTest::newRow("verification data, no language") << Action([](QStringList &r) {
            languageCode.clear();
            ServiceEndpoints::fetchVerificationData(false, collect(r));
        }) << QByteArray("GET") << "/api/v2/verify/data/" + encryptedInPath + "?version=sdk"
                                                        << "none"
                                                        << "" << LogEntries();
        QTest::newRow("verification status")
            << Action([](QStringList &r) { ServiceEndpoints::fetchVerificationStatus(collect(r)); })
            << QByteArray("GET") << "/api/v2/verification/status/" + encryptedInPath + "?version=sdk"
            << "none"
            << "" << LogEntries { { "KQMOB59", "" } };
        QTest::newRow("request status") << Action([](QStringList &r) {
            ServiceEndpoints::requestStatus(true, collect(r));
        }) << QByteArray("POST") << "/sdk/request/status"
                                        << "basic"
                                        << R"({"reference":"ref-9"})"
                                        << LogEntries { { "KQMOB71", R"({"reference":"ref-9"})" } };
        QTest::newRow("consent given") << Action([](QStringList &r) { ServiceEndpoints::consentGiven(collect(r)); })
                                       << QByteArray("POST") << "/api/v2/user_consent"
                                       << "bearer" << consentBody.arg(encrypted)
                                       << LogEntries { { "KQMOB69", consentBody.arg(encrypted) } };
        QTest::newRow("cancelled")
            << Action([](QStringList &) { ServiceEndpoints::verificationCancelled(); }) << QByteArray("POST")
            << "/api/v2/user_consent"
            << "bearer" << QStringLiteral(R"({"consent_status":"0","request_id":"%1","source":"user"})").arg(encrypted)
            << LogEntries { { "KQMOB65", "" } };
        QTest::newRow("end persistent wait")
            << Action([](QStringList &r) { ServiceEndpoints::endPersistentWait(collect(r)); }) << QByteArray("POST")
            << "/api/v2/set_end_persistent_wait_time"
            << "bearer" << QStringLiteral(R"({"encrypted_id":%1,"source":"user"})").arg(idJson) << LogEntries();
        QTest::newRow("persistent profile")
            << Action([](QStringList &r) { ServiceEndpoints::persistentProfileChosen("p-7", collect(r)); })
            << QByteArray("POST") << "/api/v2/set_persistent_profile"
            << "bearer" << QStringLiteral(R"({"encrypted_id":%1,"profile_id":"p-7","source":"user"})").arg(idJson)
            << LogEntries();
        // The identifier travels in the path here, so the body names just the service. Unlike the
        // plain service status below, this address has no version query and the call leaves no log
        // entry.
        QTest::newRow("persistent service status")
            << Action([](QStringList &r) { ServiceEndpoints::persistentServiceStatus("document", collect(r)); })
            << QByteArray("POST") << "/api/v2/persistent/service/status/" + encryptedInPath << "bearer" << retryBody
            << LogEntries();
        QTest::newRow("service status") << Action([](QStringList &r) {
            ServiceEndpoints::serviceStatus("document", collect(r));
        }) << QByteArray("POST") << "/api/v2/service/status/" + encryptedInPath + "?version=sdk"
                                        << "bearer" << retryBody << LogEntries { { "KQMOB48", retryBody } };
        QTest::newRow("OCR status") << Action([](QStringList &r) {
            ServiceEndpoints::ocrStatus("document", collect(r));
        }) << QByteArray("POST") << "/api/v2/service/ocr/status/" + encryptedInPath
                                    << "bearer" << retryBody << LogEntries { { "KQMOB51", retryBody } };
        const QVariantMap ocrFields { { "first_name", "Ada" }, { "dob", "1990-01-02" } };
        // The fields are captured by copy because the action runs after this function has
        // returned; a reference to the local map would dangle. The map is sent as it is, without a
        // request_id or source added.
        QTest::newRow("OCR data") << Action([ocrFields](QStringList &r) {
            ServiceEndpoints::ocrData(ocrFields, collect(r));
        }) << QByteArray("POST") << "/"
                                  << "bearer" << jsonText(ocrFields)
                                  << LogEntries { { "KQMOB54", jsonText(ocrFields) } };
        // The current service decides both the outer key and the field inside it: a phone gives
        // phone and phone_number, an e-mail address gives email_verify and email. The identifier
        // stays beside that object, at the top level.
        const QString phoneBody
            = QStringLiteral(R"({"phone":{"phone_number":"+441234"},"request_id":%1,"source":"user"})").arg(idJson);
        QTest::newRow("phone number") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::contactInput("+441234", collect(r));
        }) << QByteArray("POST") << "/"
                                      << "bearer" << phoneBody << LogEntries { { "KQMOB46", phoneBody } };
        const QString emailBody
            = QStringLiteral(R"({"email_verify":{"email":"a@b.c"},"request_id":%1,"source":"user"})").arg(idJson);
        QTest::newRow("e-mail address") << Action([](QStringList &r) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::contactInput("a@b.c", collect(r));
        }) << QByteArray("POST") << "/"
                                        << "bearer" << emailBody << LogEntries { { "KQMOB46", emailBody } };
        QTest::newRow("send code, phone") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::sendCode(true, collect(r));
        }) << QByteArray("POST") << "/api/v2/sms/"
                                          << "bearer" << requestIdBody << LogEntries { { "KQMOB46", requestIdBody } };
        // The target is compared as exact text, so the trailing slash counts: the SMS address ends
        // in one and the e-mail address does not.
        QTest::newRow("send code, e-mail") << Action([](QStringList &r) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::sendCode(false, collect(r));
        }) << QByteArray("POST") << "/api/v2/email"
                                           << "bearer" << requestIdBody << LogEntries();
        // arg() replaces the lowest-numbered marker left, so this call fills %1 with the
        // identifier and leaves %2 for the code. Each row then fills it twice, once for the wire
        // and once for the log.
        const QString codeBody
            = QStringLiteral(R"({"request_id":%1,"source":"user","verification_code":"%2"})").arg(idJson);
        // The typed code goes out in the body, but the log must show *** in its place. Sending
        // 123456 and finding 123456 in the log fails the row.
        QTest::newRow("verify code, phone") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::verifyCode("123456", collect(r));
        }) << QByteArray("POST") << "/verify/verify_code/"
                                            << "bearer" << codeBody.arg("123456")
                                            << LogEntries { { "KQMOB46", codeBody.arg("***") } };
        QTest::newRow("verify code, e-mail") << Action([](QStringList &r) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::verifyCode("654321", collect(r));
        }) << QByteArray("POST") << "/verify/verify_email_code/"
                                             << "bearer" << codeBody.arg("654321")
                                             << LogEntries { { "KQMOB46", codeBody.arg("***") } };
        // declineContact() takes no completion, so the action ignores the reply list and the row
        // rests on the request alone.
        QTest::newRow("decline, phone") << Action([](QStringList &) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::declineContact();
        }) << QByteArray("POST") << "/api/v2/phone_decline/"
                                        << "bearer" << requestIdBody << LogEntries();
        QTest::newRow("decline, e-mail") << Action([](QStringList &) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::declineContact();
        }) << QByteArray("POST") << "/api/v2/email_decline/"
                                         << "bearer" << requestIdBody << LogEntries();
        const QString retryServiceBody
            = QStringLiteral(R"({"request_id":%1,"service_name":"face","source":"user"})").arg(idJson);
        QTest::newRow("retry a service") << Action([](QStringList &r) {
            ServiceEndpoints::retryService("face", collect(r));
        }) << QByteArray("POST") << "/verify/service_retry"
                                         << "bearer" << retryServiceBody
                                         << LogEntries { { "KQMOB57", retryServiceBody } };
        // The arguments k, r and d arrive as key, reason and detail. This request goes out without
        // an Authorization header, so the identifier in the body is what ties it to the
        // verification.
        const QString feedbackBody
            = QStringLiteral(R"({"detail":"d","key":"k","reason":"r","request_id":%1})").arg(idJson);
        QTest::newRow("feedback") << Action([](QStringList &r) {
            ServiceEndpoints::feedback("k", "r", "d", collect(r));
        }) << QByteArray("POST") << "/api/v2/save/timeout/reasons"
                                  << "none" << feedbackBody << LogEntries { { "KQMOB76", feedbackBody } };
        QTest::newRow("questionnaire data")
            << Action([](QStringList &r) { ServiceEndpoints::questionnaireData(collect(r)); }) << QByteArray("POST")
            << "/questionnaire-api/get-data"
            << "bearer" << QStringLiteral(R"({"encrypted_id":%1})").arg(idJson) << LogEntries();
        const QString answersBody = QStringLiteral(R"({"encrypted_id":%1,"questionnaire":[{"id":1}]})").arg(idJson);
        // The answers are handed over as JSON text but must arrive as a real array under
        // questionnaire, not as a quoted string. Two log entries are expected in this order, the
        // first with text details and the second with an empty object.
        QTest::newRow("questionnaire answers") << Action([](QStringList &r) {
            ServiceEndpoints::questionnaireAnswers({ QByteArray(R"([{"id":1}])") }, collect(r));
        }) << QByteArray("POST") << "/questionnaire-api/v3/set-data"
                                               << "bearer" << answersBody
                                               << LogEntries { { "KQMOB65", "" }, { "KQMOB46", "{}" } };
        const QVariantMap sdkBody { { "client_id", "c" }, { "customer_id", "u" }, { "initiated_source", "ios_ruzido" },
            { "initiated_source_version", "1.3.14" } };
        QTest::newRow("SDK URL") << Action([sdkBody](QStringList &r) { ServiceEndpoints::sdkURL(sdkBody, collect(r)); })
                                 << QByteArray("POST") << "/api/sdk/get/sdk/url"
                                 << "none" << jsonText(sdkBody) << LogEntries();
    }

    // Runs one action and checks its log entries first, then the request the simulator received.
    // The log is read straight after the call, without waiting, so a sender that logged later, for
    // example from its reply handler, would fail here.
    void catalogue()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QString, authorization);
        QFETCH(QString, body);
        QFETCH(LogEntries, logs);

        const QString apiBaseBefore = apiBaseURL;
        QStringList replies;
        action(replies);

        // The sender's log entries come first, before anything goes out.
        LogEntries logged;
        for (const QJsonObject &record : fixture.records) {
            // Details may be a plain string or an object. A string is taken as it stands and an
            // object is written as compact JSON, so both can be compared with the one text column
            // of the table.
            const QJsonValue details = ServerFixture::details(record);
            logged.append({ record.value("data").toObject().value("status_code").toString(),
                details.isString()
                    ? details.toString()
                    : QString::fromUtf8(QJsonDocument(details.toObject()).toJson(QJsonDocument::Compact)) });
        }
        QCOMPARE(logged, logs);

        QVERIFY(waitUntil([this] { return fixture.simulator.requestCount() == 1; }));
        const Sim::Request request = fixture.simulator.lastRequest();
        QCOMPARE(request.method, method);
        // The target is the raw request line text, path and query still percent-encoded, so a
        // missing escape shows up, and so does a double one such as %252F.
        QCOMPARE(QString::fromLatin1(request.target), target);
        if (authorization == "basic")
            QCOMPARE(
                request.header("Authorization"), QByteArray("Basic ") + QByteArray("client-1:secret-1").toBase64());
        else if (authorization == "bearer")
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-1"));
        else
            QVERIFY(request.header("Authorization").isEmpty());

        // A request without a body must not announce a content type either.
        if (body.isEmpty()) {
            QVERIFY(request.body.isEmpty());
            QVERIFY(request.header("Content-Type").isEmpty());
        } else {
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // The feedback address is the one target in the table that ends in "reasons", and the
            // one expected to send an Accept header. For the others the header must read as empty.
            QCOMPARE(
                request.header("Accept"), target.endsWith("reasons") ? QByteArray("application/json") : QByteArray());
            const QJsonObject sent = request.json().object();
            if (body == "sealed") {
                QCOMPARE(sent.keys(), QStringList({ "e_data", "e_method" }));
                QCOMPARE(sent.value("e_method").toString(), QString("sha256"));
                // The envelope is opened with the client's secret, which shows that the sender
                // sealed it with that key and that the service can recover the original request
                // from it.
                const std::optional<QByteArray> plain
                    = Sim::ServiceEndpoints::open(sent.value("e_data").toString(), "secret-1");
                QVERIFY(plain);
                QCOMPARE(QJsonDocument::fromJson(*plain).object().toVariantMap(), verificationRequest);
            } else {
                // Both sides are compared as parsed objects, so key order and spacing on the wire
                // do not matter, unlike in the log comparison above.
                QCOMPARE(sent, QJsonDocument::fromJson(body.toUtf8()).object());
            }
        }
        QCOMPARE(apiBaseURL, apiBaseBefore); // the real-time address is used for its one request only
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // The count is checked again after the quiet period, so a second request sent late, such
        // as a repeat, fails the row.
        QCOMPARE(fixture.simulator.requestCount(), 1);
    }

    void requestKinds_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("kind");
        // The API root takes four kinds of request; each names its own.
        QTest::newRow("create, sealed") << Action([](QStringList &r) {
            ServiceEndpoints::createVerificationSealed(verificationRequest, collect(r));
        }) << QByteArray(ServiceEndpoints::CreationKind);
        QTest::newRow("create, plain") << Action([](QStringList &r) {
            ServiceEndpoints::createVerificationPlain(verificationRequest, collect(r));
        }) << QByteArray(ServiceEndpoints::CreationKind);
        QTest::newRow("final upload") << Action([](QStringList &) {
            // The request is built by FinalUpload and sent directly, since no ServiceEndpoints
            // sender makes it. If it cannot be built, nothing is sent and the wait in
            // requestKinds() fails the row.
            const std::optional<HttpRequest> upload
                = FinalUpload::request(ServiceURLs::apiRootURL(), "Bearer token-1", "{}");
            if (upload)
                HttpClient::shared().send(*upload, [](const HttpResponse &) {});
        }) << QByteArray(ServiceEndpoints::FinalUploadKind);
        QTest::newRow("OCR values") << Action([](QStringList &r) {
            ServiceEndpoints::ocrData({ { "first_name", "Ada" } }, collect(r));
        }) << QByteArray(ServiceEndpoints::OCRValuesKind);
        // Phone and e-mail share one kind, because the kind says what is asked of the root and not
        // which service asks.
        QTest::newRow("contact input, phone") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::contactInput("+441234", collect(r));
        }) << QByteArray(ServiceEndpoints::ContactInputKind);
        QTest::newRow("contact input, e-mail") << Action([](QStringList &r) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::contactInput("a@b.c", collect(r));
        }) << QByteArray(ServiceEndpoints::ContactInputKind);
        // An address of its own says what is asked.
        QTest::newRow("OCR status") << Action([](QStringList &r) {
            ServiceEndpoints::ocrStatus("document", collect(r));
        }) << QByteArray();
    }

    // Which of the API root's requests each sender makes: the kind keeps a refused reply to
    // one from pausing another at the same address.
    void requestKinds()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, kind);
        // The fake is declared before the ScopedInstall that points to it. Locals are destroyed in
        // reverse order, so the installer goes first and the fake is still alive at that moment.
        FakeHttpClient client;
        ScopedInstall<HttpClient> installClient(&client);
        QStringList replies;
        action(replies);
        // Waits for at least one request and then compares the count with one, so a sender that
        // makes two fails with the actual number instead of a timeout.
        QVERIFY(waitUntil([&client] { return client.requestCount() > 0; }));
        QCOMPARE(client.requestCount(), 1);
        QCOMPARE(client.lastRequest().kind, kind);
        client.clear();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
    }

    // Without a current service there is no telling which address or body to use, so these calls
    // must do nothing at all: no request, no log entry and no completion. That differs from a call
    // held back for consent, which does complete, with no value.
    void contactRequestsNeedACurrentService()
    {
        QStringList replies;
        ServiceEndpoints::contactInput("+44", collect(replies));
        ServiceEndpoints::sendCode(true, collect(replies));
        ServiceEndpoints::verifyCode("1", collect(replies));
        ServiceEndpoints::declineContact();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(fixture.simulator.requestCount(), 0);
        QVERIFY(fixture.records.isEmpty());
        QVERIFY(replies.isEmpty());
    }

    void personalDataWaitsForConsent_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("held");
        // clang-format off
        QTest::newRow("OCR data") << Action([](QStringList &r) {
            ServiceEndpoints::ocrData({ { "first_name", "Ada" } }, collect(r)); }) << true;
        QTest::newRow("phone number") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::contactInput("+441234", collect(r)); }) << true;
        QTest::newRow("e-mail address") << Action([](QStringList &r) {
            setCurrentService(ServiceType::emailVerify);
            ServiceEndpoints::contactInput("a@b.c", collect(r)); }) << true;
        QTest::newRow("code") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::verifyCode("123456", collect(r)); }) << true;
        QTest::newRow("questionnaire answers") << Action([](QStringList &r) {
            ServiceEndpoints::questionnaireAnswers({ QByteArray(R"([{"id":1}])") }, collect(r)); }) << true;
        QTest::newRow("help feedback") << Action([](QStringList &r) {
            ServiceEndpoints::feedback("other", "Other", "my card is torn", collect(r)); }) << true;
        // A code sent to the contact the host gave still reaches the person.
        QTest::newRow("send code") << Action([](QStringList &r) {
            setCurrentService(ServiceType::phone);
            ServiceEndpoints::sendCode(true, collect(r)); }) << true;
        // The consent itself goes.
        QTest::newRow("consent") << Action([](QStringList &r) { ServiceEndpoints::consentGiven(collect(r)); }) << false;
        // clang-format on
    }

    // While the person's consent is due, what they typed or chose stays on the device: no
    // request and no log entry; a screen waiting on the reply hears once, with no value.
    void personalDataWaitsForConsent()
    {
        QFETCH(Action, action);
        QFETCH(bool, held);
        // Overrides the consent that init() grants for each row.
        isConsentGiven = false;
        QStringList replies;
        action(replies);
        // The consent request has to pass while consent is still missing, or it could never be
        // given. It must also bring its reply.
        if (!held) {
            QVERIFY(waitUntil([&] { return fixture.simulator.requestCount() == 1 && replies.size() == 1; }));
            return;
        }
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(replies, QStringList { QStringLiteral("no value") });
        QCOMPARE(fixture.simulator.requestCount(), 0);
        QVERIFY(fixture.records.isEmpty());

        // The same action now goes through, which shows that the missing consent was what held it
        // back. The list still has the "no value" from the first call, so the real reply makes it
        // two, while the simulator has seen a single request.
        isConsentGiven = true;
        action(replies);
        QVERIFY(waitUntil([&] { return fixture.simulator.requestCount() == 1 && replies.size() == 2; }));
    }

    void fixedAddressesIgnoreTheRegion()
    {
        // The region check moves only the two bases; code and questionnaire addresses stay.
        apiBaseURL = fixture.simulator.url("us/").toString();
        // Both bases now lie under us/. The request status address follows the first and becomes
        // /us/sdk/request/status, and the consent address follows the second and becomes
        // /us/api/v2/user_consent. The e-mail code address stays /api/v2/email although it looks
        // like part of the second base, so it must not be built from it.
        appApiV2BaseURL = fixture.simulator.url("us/api/v2/").toString();
        setCurrentService(ServiceType::phone);
        QCOMPARE(QUrl(ServiceURLs::verifyCodeURL(true)).path(), QString("/verify/verify_code/"));
        QCOMPARE(QUrl(ServiceURLs::sendCodeURL(false)).path(), QString("/api/v2/email"));
        QCOMPARE(QUrl(ServiceURLs::questionnaireDataURL()).path(), QString("/questionnaire-api/get-data"));
        QCOMPARE(QUrl(ServiceURLs::requestStatusURL()).path(), QString("/us/sdk/request/status"));
        QCOMPARE(QUrl(ServiceURLs::userConsentURL()).path(), QString("/us/api/v2/user_consent"));
        isVideoKYC = true;
        QCOMPARE(QUrl(ServiceURLs::realTimeVerificationURL()).path(), QString("/service/real_time/verification"));
    }

    void addressesThatCannotBeMadeSendNothing()
    {
        // With this base no valid address can be made, so each call has to stop before sending.
        // The log must stay empty too, although two of these calls log in the catalogue and
        // fetchVerificationData() is asked to, so an address has to be made before its entry is
        // written.
        appApiV2BaseURL = QStringLiteral("not a base");
        QStringList replies;
        ServiceEndpoints::fetchVerificationData(true, collect(replies));
        ServiceEndpoints::fetchVerificationStatus(collect(replies));
        ServiceEndpoints::serviceStatus("face", collect(replies));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(fixture.simulator.requestCount(), 0);
        QVERIFY(fixture.records.isEmpty());
    }

    // Covers the way back: the completion receives the envelope still sealed, and the caller opens
    // it with EncryptionHelper. The identifier given to the simulator must come out at the end of
    // the verification address, which shows that the content survived.
    void sealedCreationReplyOpens()
    {
        fixture.endpoints->setEncryptedId(QStringLiteral("abc123"));
        QStringList replies;
        QVariantMap received;
        ServiceEndpoints::createVerificationSealed(
            verificationRequest, [&received](const QVariant &reply) { received = reply.toMap(); });
        // An invalid reply would leave the map empty, so it ends in a timeout here and not in a
        // misleading decryption failure.
        QVERIFY(waitUntil([&received] { return !received.isEmpty(); }));
        QVERIFY(received.contains("e_data"));
        const std::optional<QVariantMap> opened = EncryptionHelper::decrypt(received.value("e_data").toString());
        QVERIFY(opened);
        QCOMPARE(opened->value("event").toString(), QString("request.pending"));
        QVERIFY(opened->value("verification_url").toString().endsWith("/verify/abc123"));
    }

    void scenarios_data()
    {
        using Scenario = Sim::ServiceEndpoints::Scenario;
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("expected"); // what the consent request delivers; "" for nothing
        QTest::addColumn<int>("minimumMs");
        QTest::newRow("success") << Scenario::Success << R"({"error":false,"message":"Consent saved"})" << 0;
        QTest::newRow("error replies") << Scenario::ErrorReplies << R"({"error":true,"message":"Something went wrong"})"
                                       << 0;
        QTest::newRow("server errors") << Scenario::ServerErrors
                                       << R"({"error":true,"message":"Internal server error"})" << 0;
        // The consent is awaited by its screen: a body that is no JSON still ends the wait.
        QTest::newRow("not JSON") << Scenario::NonJsonBodies << "no value" << 0;
        // The 250 ms must match the delay set in scenarios(): a larger value here would fail even
        // when the reply is correctly delayed.
        QTest::newRow("slow") << Scenario::SlowReplies << R"({"error":false,"message":"Consent saved"})" << 250;
        // "Failed" is a marker, not the whole reply: the completion gets an object with a Failed
        // key, and scenarios() checks just its beginning because the rest is not fixed.
        QTest::newRow("dropped") << Scenario::DroppedConnections << "Failed" << 0;
        QTest::newRow("no response") << Scenario::NoResponse << "" << 0;
    }
    // Sends the same consent request under each scenario and checks that the completion is called
    // once with the expected reply or, when the service does not answer, not at all during the
    // wait.
    void scenarios()
    {
        QFETCH(Sim::ServiceEndpoints::Scenario, scenario);
        QFETCH(QString, expected);
        QFETCH(int, minimumMs);
        fixture.endpoints->setSlowReplyMs(250);
        fixture.endpoints->setScenario(scenario);
        QStringList replies;
        QElapsedTimer timer;
        // The clock starts before the request is made, so the whole delay is counted. Only a lower
        // bound is checked, so a slow machine cannot fail the row.
        timer.start();
        ServiceEndpoints::consentGiven(collect(replies));
        if (!expected.isEmpty())
            QVERIFY(waitUntil([&replies] { return !replies.isEmpty(); }));
        // Nothing more comes; a request left unanswered stays open on the network thread.
        QVERIFY(expected.isEmpty() ? NimbraPro::Testing::drainEvents() : NimbraPro::Testing::waitForQuiet());
        if (expected.isEmpty()) {
            QVERIFY(replies.isEmpty());
        } else {
            QCOMPARE(replies.size(), 1);
            QVERIFY2(
                replies.first() == expected || (expected == "Failed" && replies.first().startsWith("{\"Failed\":")),
                qPrintable(replies.first()));
        }
        QVERIFY(timer.elapsed() >= minimumMs);
        // Confirms that the request did reach the service, which matters most for dropped and
        // unanswered connections, where the reply alone cannot show it.
        QVERIFY(!fixture.endpoints->requests(Sim::ServiceEndpoints::Endpoint::UserConsent).isEmpty());
    }

    void scriptsAnswerInTurn()
    {
        using SimEndpoints = Sim::ServiceEndpoints;
        // Each script is good for one reply and they are used in the order given. The three
        // requests therefore get "first", "second" and then the normal "Consent saved".
        fixture.endpoints->script(SimEndpoint::UserConsent, SimEndpoints::errorReply("first", 409), 1);
        fixture.endpoints->script(SimEndpoint::UserConsent, SimEndpoints::errorReply("second"), 1);
        QStringList replies;
        for (int index = 0; index < 3; ++index) {
            ServiceEndpoints::consentGiven(collect(replies));
            // The next request waits for the reply to the last one. Sent together, they could be
            // answered in another order and the comparison below would not be stable.
            QVERIFY(waitUntil([&replies, index] { return replies.size() == index + 1; }));
        }
        QCOMPARE(replies,
            QStringList({ R"({"error":true,"message":"first"})", R"({"error":true,"message":"second"})",
                R"({"error":false,"message":"Consent saved"})" }));
    }

    void statusPollFindsTheStatusFromTheScriptedPoll()
    {
        fixture.endpoints->setVerificationStatus(QJsonObject { { "status", "accepted" } });
        // Polls count from one: the first still gets empty data and the second is the first to
        // carry the status. Neither is an error, so a caller has to look for the status itself to
        // know whether to go on polling.
        fixture.endpoints->setStatusFromPoll(2);
        QStringList replies;
        ServiceEndpoints::fetchVerificationStatus(collect(replies));
        QVERIFY(waitUntil([&replies] { return replies.size() == 1; }));
        ServiceEndpoints::fetchVerificationStatus(collect(replies));
        QVERIFY(waitUntil([&replies] { return replies.size() == 2; }));
        QCOMPARE(replies,
            QStringList({ R"({"data":{},"error":false})", R"({"data":{"status":"accepted"},"error":false})" }));
    }

    void wrongCredentialsAreRefusedByTheService()
    {
        // init() has already given the simulator the right secret, so changing the global here
        // makes the Basic header wrong. The refusal still reaches the completion as a map with
        // error and message, not as a missing value.
        secretKey = QStringLiteral("wrong");
        QVariant received;
        ServiceEndpoints::requestStatus(false, [&received](const QVariant &reply) { received = reply; });
        QVERIFY(waitUntil([&received] { return received.isValid(); }));
        QCOMPARE(received.toMap().value("error"), QVariant(true));
        QCOMPARE(received.toMap().value("message").toString(), QString("Unauthorized"));
    }
};

QTEST_MAIN(EndpointsTest)
#include "tst_endpoints.moc"
