/*
 * Sends CallApi requests to a simulated server and checks what the caller's completion gets back,
 * what reached the server and what was logged. A data row names an Operation, run() turns it into
 * the matching call, and endpointOf() tells which server endpoint has to be scripted for it.
 * Deliveries collects the completion's values as text so that rows can state them as plain
 * strings. init() sets the global credentials that run() reads, so a test that needs others
 * changes them afterwards. Replies come through the event loop: a test scripts the endpoint first,
 * then calls, then waits, and expects silence only after waitForQuiet().
 */
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/ServiceURLs.h"
#include "ServerFixture.h"
#include "simulator/ReplyFaults.h"

#include <QJsonArray>
#include <QTest>
#include <QThread>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::Reply;
using ServiceEndpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// What a completion received, one text per call: "none" for no value, else compact JSON
// (a top-level text or number as JSON too). Completions that arrive after the test that
// made them has ended write into storage they share, never into a dead object.
struct Deliveries
{
    struct State
    {
        // One entry per completion call, in order of arrival. An empty list means the completion
        // was not called at all, which is a different result from one call without a value,
        // recorded as "none".
        QStringList values;
        // Starts true and is and-ed at every call, so one delivery on another thread turns it
        // false for good. It is also true when nothing was delivered.
        bool onMainThread = true;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // The references let tests write deliveries.values although the data lives in the shared
    // state. They must stay declared after state, because members are initialised in order of
    // declaration.
    QStringList &values = state->values;
    bool &onMainThread = state->onMainThread;

    // May be taken more than once: completions of one Deliveries add to the same list, which lets
    // a test check two calls together.
    CallApi::Completion completion()
    {
        // Copies the shared pointer and not this. A test that fails early leaves its Deliveries
        // behind on the stack while the request may still be running.
        return [state = state](const QVariant &reply) {
            state->onMainThread = state->onMainThread && QThread::currentThread() == qApp->thread();
            state->values.append(describe(reply));
        };
    }
    // Turns a reply into comparable text. QJsonObject keeps its keys sorted, so expected strings
    // in this class list keys alphabetically: a reply of {"error":false,"data":{}} is compared as
    // {"data":{},"error":false}.
    static QString describe(const QVariant &reply)
    {
        if (!reply.isValid())
            return QStringLiteral("none");
        const QJsonValue value = QJsonValue::fromVariant(reply);
        // QJsonDocument takes just an object or an array at the top level, so the value is wrapped
        // in an array and the two brackets are cut off again. The number 42 becomes [42] and then
        // 42; the text bad becomes ["bad"] and then "bad" with its quotes.
        const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }
};

// The CallApi calls under test, as a value that a data row can hold. A new entry needs a case in
// both run() and endpointOf(), and the rows of offline_data() and timeouts_data() go through the
// list as well.
enum class Operation {
    Post,
    Cancellation,
    Decline,
    RequestStatus,
    QuestionnaireData,
    QuestionnaireAnswers,
    Encrypted,
    RealTime,
    Feedback,
    SdkUrl,
    Get,
};

} // namespace

// The test functions come in pairs: a _data function fills the rows and the function of the same
// name runs once per row, with init() before every run.
class CallApiTest : public QObject
{
    Q_OBJECT

    ServerFixture fixture;

    QString url(const QString &path) const { return fixture.simulator.url(path).toString(); }

    // Makes the one call that belongs to the operation. The CallApi is a local and is gone when
    // this returns, while the tests wait for the reply afterwards, so a call must not depend on
    // its object living on. The short timeout reaches just the calls that take one; from
    // QuestionnaireAnswers on, the cases ignore it.
    void run(Operation operation, bool shortTimeout, Deliveries &deliveries)
    {
        const QVariantMap body { { "request_id", "enc-1" }, { "source", "user" } };
        CallApi api;
        switch (operation) {
        case Operation::Post:
            api.postRequest(
                clientId, secretKey, url("api/v2/user_consent"), shortTimeout, body, deliveries.completion());
            break;
        case Operation::Cancellation:
            // Takes no completion, as the decline does not either, so deliveries stays empty for
            // both whatever the server answers. The empty client id and secret key make the call
            // use the Bearer form with accessToken.
            api.postConsentCancellation(QString(), QString(), url("api/v2/user_consent"), shortTimeout, body);
            break;
        case Operation::Decline:
            api.postDeclineRequest(QString(), QString(), url("api/v2/phone_decline/"), shortTimeout, body);
            break;
        case Operation::RequestStatus:
            api.postRequestStatus(
                clientId, secretKey, url("sdk/request/status"), shortTimeout, body, deliveries.completion());
            break;
        case Operation::QuestionnaireData:
            api.postQuestionnaireRequest(
                QString(), QString(), url("questionnaire-api/get-data"), shortTimeout, body, deliveries.completion());
            break;
        case Operation::QuestionnaireAnswers:
            api.postQuestionnaireAnswers(
                QString(), QString(), url("questionnaire-api/v3/set-data"), body, deliveries.completion());
            break;
        case Operation::Encrypted:
            // No address is passed here, nor for the real-time and feedback calls: CallApi picks
            // it. endpointOf() states where these requests have to arrive.
            api.postEncryptedRequest(clientId, secretKey, secretKey, body, deliveries.completion());
            break;
        case Operation::RealTime:
            api.postRealTimeVerification(clientId, secretKey, body, deliveries.completion());
            break;
        case Operation::Feedback:
            api.postFeedback(body, deliveries.completion());
            break;
        case Operation::SdkUrl:
            api.fetchSDKURL(url("api/sdk/get/sdk/url"), body, deliveries.completion());
            break;
        case Operation::Get:
            api.getRequest(url("api/v2/verification/status/enc-1?version=sdk"), "GET", deliveries.completion());
            break;
        }
    }

    // Must agree with the addresses in run(). If the two differ, the scripted reply waits on an
    // endpoint that is not asked, and the test sees the simulator's ordinary answer. Post and
    // Cancellation share one address, and so do Encrypted and RealTime.
    ServiceEndpoint endpointOf(Operation operation) const
    {
        switch (operation) {
        case Operation::Post:
        case Operation::Cancellation:
            return ServiceEndpoint::UserConsent;
        case Operation::Decline:
            return ServiceEndpoint::DeclinePhone;
        case Operation::RequestStatus:
            return ServiceEndpoint::RequestStatus;
        case Operation::QuestionnaireData:
            return ServiceEndpoint::QuestionnaireData;
        case Operation::QuestionnaireAnswers:
            return ServiceEndpoint::QuestionnaireAnswers;
        case Operation::Encrypted:
        case Operation::RealTime:
            return ServiceEndpoint::ApiRoot;
        case Operation::Feedback:
            return ServiceEndpoint::Feedback;
        case Operation::SdkUrl:
            return ServiceEndpoint::SdkUrl;
        case Operation::Get:
            return ServiceEndpoint::VerificationStatus;
        }
        // Reached just for a value outside the enumeration. It gives the function a result on
        // every path, while the switch without a default still lets a compiler point out a missing
        // case.
        return ServiceEndpoint::ApiRoot;
    }

private slots:
    // A failed check in initTestCase() makes Qt Test skip the test functions, so a server that did
    // not start is reported once with its reason instead of as a row of timeouts.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }
    void init()
    {
        // These are globals that CallApi reads or run() passes on. Setting them before every row
        // undoes what authorizationRule() does to accessToken.
        fixture.setUp();
        clientId = QStringLiteral("client-1");
        secretKey = QStringLiteral("secret-1");
        accessToken = QStringLiteral("token-1");
    }

    // Basic needs both a client id and a secret key; if either is empty the access token is sent
    // as Bearer, even when the token is empty too. The Basic value is the Base64 form of the id, a
    // colon and the secret.
    void authorizationRule_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("both given") << "client"
                                    << "secret"
                                    << "token" << QByteArray("Basic Y2xpZW50OnNlY3JldA==");
        QTest::newRow("no client id") << ""
                                      << "secret"
                                      << "token" << QByteArray("Bearer token");
        QTest::newRow("no secret key") << "client"
                                       << ""
                                       << "token" << QByteArray("Bearer token");
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "" << QByteArray("Bearer ");
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // e of "ent" is one. The row shows that the text is encoded as UTF-8 before Base64 and
        // that a colon inside the secret is kept as it is.
        QTest::newRow("utf-8") << QString::fromUtf8("cl\xc3\xaf"
                                                    "ent")
                               << "s:1"
                               << "" << QByteArray("Basic Y2zDr2VudDpzOjE=");
    }
    void authorizationRule()
    {
        QFETCH(QString, client);
        QFETCH(QString, secret);
        QFETCH(QString, token);
        QFETCH(QByteArray, expected);
        // Set before both checks: the Bearer form takes the token from this global and not from an
        // argument.
        accessToken = token;
        // The rule is checked twice, first on the function's own result and then on the header
        // that the server received, which shows that postRequest() really applies it.
        QCOMPARE(CallApi::authorizationHeader(client, secret), expected);

        Deliveries deliveries;
        CallApi().postRequest(
            client, secret, url("api/v2/user_consent"), false, QVariantMap { { "a", 1 } }, deliveries.completion());
        // The delivery is waited for before lastRequest() is read, since until then the simulator
        // may not have seen the request.
        QVERIFY(waitUntil([&] { return deliveries.values.size() == 1; }));
        // Servers drop the white space that ends a field value, so "Bearer " arrives as "Bearer".
        QCOMPARE(fixture.simulator.lastRequest().header("Authorization"), expected.trimmed());
        QCOMPARE(fixture.simulator.lastRequest().header("Content-Type"), QByteArray("application/json"));
        QVERIFY(deliveries.onMainThread);
    }

    // Without a connection the calls answer in three ways: a Failed object for the general post, a
    // completion without a value for the status and questionnaire calls, and no completion for the
    // others that send nothing. An empty expected list stands for the last.
    void offline_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("sends");
        QTest::newRow("post") << Operation::Post << QStringList { R"({"Failed":"Internet not connected"})" } << false;
        QTest::newRow("cancellation") << Operation::Cancellation << QStringList() << false;
        QTest::newRow("decline") << Operation::Decline << QStringList() << false;
        QTest::newRow("request status") << Operation::RequestStatus << QStringList { "none" } << false;
        QTest::newRow("questionnaire data") << Operation::QuestionnaireData << QStringList { "none" } << false;
        QTest::newRow("questionnaire answers") << Operation::QuestionnaireAnswers << QStringList { "none" } << false;
        QTest::newRow("encrypted") << Operation::Encrypted << QStringList() << false;
        QTest::newRow("real time") << Operation::RealTime << QStringList() << false;
        QTest::newRow("feedback") << Operation::Feedback << QStringList() << false;
        QTest::newRow("sdk url") << Operation::SdkUrl << QStringList() << false;
        // The GET makes no reachability check and still goes out.
        QTest::newRow("get") << Operation::Get << QStringList { R"({"data":{},"error":false})" } << true;
    }
    void offline()
    {
        QFETCH(Operation, operation);
        QFETCH(QStringList, expected);
        QFETCH(bool, sends);
        // Has to come before run(), because the calls look at reachability when they are made.
        fixture.reachability.setReachable(false);
        Deliveries deliveries;
        run(operation, false, deliveries);
        // A row that sends nothing has no event to wait for. The quiet period below serves both
        // kinds: it shows that nothing comes, or that nothing comes after the expected delivery.
        if (sends)
            QVERIFY(waitUntil([&] { return deliveries.values.size() == expected.size(); }));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(deliveries.values, expected);
        QCOMPARE(fixture.simulator.requestCount(), sends ? 1 : 0);
        // The status call writes its log record even when no request goes out, with the reason as
        // the single entry. The other operations must not leave a record under this code.
        const QList<QJsonObject> statusRecords = fixture.recordsWithCode("KQMOB71");
        if (operation == Operation::RequestStatus) {
            QCOMPARE(statusRecords.size(), 1);
            QCOMPARE(ServerFixture::details(statusRecords.first()).toObject(),
                QJsonObject({ { "error", "No Internet Connection" } }));
        } else {
            QVERIFY(statusRecords.isEmpty());
        }
    }

    // The part of a row name before the colon is the reply rule being tested, and several
    // operations can share one. Rules differ in what they do with a 200 that is not an object,
    // with a body that is not JSON and with a transport failure. An empty list expects that the
    // completion is not called.
    void replyRules_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("expected");
        const auto json
            = [](int status, const QByteArray &body) { return Reply::text(status, body, "application/json"); };
        const Reply html = Sim::ServiceEndpoints::nonJsonReply();
        const Reply dropped = Reply::dropped();

        QTest::newRow("general: 200 object")
            << Operation::Post << json(200, R"({"error":false})") << QStringList { R"({"error":false})" };
        // Under the general rule a 200 is delivered only as an object, so this array is dropped
        // without a word to the caller. With an error status any JSON value goes through, as the
        // next rows show with an array, a text and a number.
        QTest::newRow("general: 200 array") << Operation::Post << json(200, "[1,2]") << QStringList();
        QTest::newRow("general: 400 array") << Operation::Post << json(400, "[1,2]") << QStringList { "[1,2]" };
        QTest::newRow("general: 422 text") << Operation::Post << json(422, "\"bad\"") << QStringList { "\"bad\"" };
        QTest::newRow("general: 500 number") << Operation::Post << json(500, "42") << QStringList { "42" };
        QTest::newRow("general: 400 object") << Operation::Post << json(400, R"({"error":true,"message":"m"})")
                                             << QStringList { R"({"error":true,"message":"m"})" };
        QTest::newRow("general: 200 html") << Operation::Post << html << QStringList();
        QTest::newRow("general: 503 html")
            << Operation::Post << Sim::ServiceEndpoints::nonJsonReply(503) << QStringList();
        QTest::newRow("general: 204 empty") << Operation::Post << Reply::text(204, "") << QStringList();
        // The text of a transport error depends on the network stack, so the star makes
        // replyRules() compare just the start, {"Failed":.
        QTest::newRow("general: dropped") << Operation::Post << dropped << QStringList { "Failed:*" };
        QTest::newRow("get: 404 object") << Operation::Get << json(404, R"({"error":true})")
                                         << QStringList { R"({"error":true})" };
        QTest::newRow("get: dropped") << Operation::Get << dropped << QStringList { "Failed:*" };

        // The verification rule answers a transport failure with this fixed object, even when the
        // connection was dropped and no time ran out. Its keys are in sorted order because
        // describe() yields them so.
        const QString timeoutReply = R"({"error":"Request timeout","event":"","reference":""})";
        QTest::newRow("verification: dropped") << Operation::RealTime << dropped << QStringList { timeoutReply };
        QTest::newRow("verification: 200 object")
            << Operation::RealTime << json(200, R"({"event":"x"})") << QStringList { R"({"event":"x"})" };
        QTest::newRow("verification: 200 array") << Operation::RealTime << json(200, "[]") << QStringList();
        // The error statuses deliver any JSON value here too: the same empty array is dropped at
        // 200 and passed on at 400.
        QTest::newRow("verification: 400 array") << Operation::Feedback << json(400, "[]") << QStringList { "[]" };
        QTest::newRow("verification: 200 html") << Operation::SdkUrl << html << QStringList();
        QTest::newRow("verification: sdk dropped") << Operation::SdkUrl << dropped << QStringList { timeoutReply };
        QTest::newRow("verification: feedback dropped")
            << Operation::Feedback << dropped << QStringList { timeoutReply };

        // The status rule keeps two silent-looking cases apart: a 200 array does not call the
        // completion, while a body that is not JSON calls it without a value, at 200 and at 500
        // alike.
        QTest::newRow("status: 200 object")
            << Operation::RequestStatus << json(200, R"({"event":"e"})") << QStringList { R"({"event":"e"})" };
        QTest::newRow("status: 200 array") << Operation::RequestStatus << json(200, "[1]") << QStringList();
        QTest::newRow("status: 200 html") << Operation::RequestStatus << html << QStringList { "none" };
        QTest::newRow("status: 500 object")
            << Operation::RequestStatus << json(500, R"({"error":true})") << QStringList { R"({"error":true})" };
        QTest::newRow("status: 500 html")
            << Operation::RequestStatus << Sim::ServiceEndpoints::nonJsonReply(500) << QStringList { "none" };
        QTest::newRow("status: dropped") << Operation::RequestStatus << dropped << QStringList { "none" };

        // The answers rule takes an array at 200, where the general, verification, status and
        // questionnaire rules drop it.
        QTest::newRow("answers: 200 array")
            << Operation::QuestionnaireAnswers << json(200, "[3]") << QStringList { "[3]" };
        QTest::newRow("answers: 200 html") << Operation::QuestionnaireAnswers << html << QStringList { "none" };
        QTest::newRow("answers: 400 object")
            << Operation::QuestionnaireAnswers << json(400, R"({"error":true})") << QStringList { R"({"error":true})" };
        QTest::newRow("answers: dropped") << Operation::QuestionnaireAnswers << dropped << QStringList { "none" };

        // Sent with error before data and expected the other way round, because the compared text
        // has sorted keys.
        QTest::newRow("questionnaire: 200 object")
            << Operation::QuestionnaireData << json(200, R"({"error":false,"data":{}})")
            << QStringList { R"({"data":{},"error":false})" };
        QTest::newRow("questionnaire: 200 array") << Operation::QuestionnaireData << json(200, "[]") << QStringList();
        QTest::newRow("questionnaire: 400 array")
            << Operation::QuestionnaireData << json(400, "[]") << QStringList { "[]" };
        // A body that cannot be read is dropped here without a call, unlike in the status and
        // answers rules. A transport failure does call the completion, without a value.
        QTest::newRow("questionnaire: 400 html")
            << Operation::QuestionnaireData << Sim::ServiceEndpoints::nonJsonReply(400) << QStringList();
        QTest::newRow("questionnaire: dropped") << Operation::QuestionnaireData << dropped << QStringList { "none" };

        // Replies that break after their headers, or grow past what a JSON reply may be, fail as
        // transport failures: every rule answers them.
        const Reply cut = Reply::cut(200, R"({"error":fal)", 4000);
        // For these rows to mean anything the size has to stay above
        // HttpClient::JsonReplyMaxBytes, the limit that hugeReplyIsLoggedBySize() finds named in
        // the error.
        const Reply huge = Reply::huge(Sim::HugeReplyBytes);
        QTest::newRow("general: cut") << Operation::Post << cut << QStringList { "Failed:*" };
        QTest::newRow("general: huge") << Operation::Post << huge << QStringList { "Failed:*" };
        QTest::newRow("get: huge") << Operation::Get << huge << QStringList { "Failed:*" };
        QTest::newRow("verification: cut") << Operation::RealTime << cut << QStringList { timeoutReply };
        QTest::newRow("verification: huge") << Operation::Encrypted << huge << QStringList { timeoutReply };
        QTest::newRow("verification: sdk huge") << Operation::SdkUrl << huge << QStringList { timeoutReply };
        QTest::newRow("status: cut") << Operation::RequestStatus << cut << QStringList { "none" };
        QTest::newRow("status: huge") << Operation::RequestStatus << huge << QStringList { "none" };
        QTest::newRow("answers: cut") << Operation::QuestionnaireAnswers << cut << QStringList { "none" };
        QTest::newRow("answers: huge") << Operation::QuestionnaireAnswers << huge << QStringList { "none" };
        QTest::newRow("questionnaire: cut") << Operation::QuestionnaireData << cut << QStringList { "none" };
        QTest::newRow("questionnaire: huge") << Operation::QuestionnaireData << huge << QStringList { "none" };
    }
    void replyRules()
    {
        QFETCH(Operation, operation);
        QFETCH(Reply, reply);
        QFETCH(QStringList, expected);
        // Scripted before the call, so the first request already meets it. The count 0 keeps the
        // reply in place for repeated requests, which a resent GET needs; a count of 1 covers a
        // single request.
        fixture.endpoints->script(endpointOf(operation), reply, 0);
        Deliveries deliveries;
        run(operation, false, deliveries);
        // A dropped GET may be tried once more by the network stack: it is idempotent.
        QVERIFY(waitUntil([&] { return fixture.simulator.requestCount() >= 1; }));
        // Waits for at least the expected number and not for exactly that number, so that surplus
        // deliveries reach the size check below. With nothing expected, the quiet period alone has
        // to show the silence.
        if (!expected.isEmpty())
            QVERIFY(waitUntil([&] { return deliveries.values.size() >= expected.size(); }));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // Compared before the loop: a failed QCOMPARE leaves the function, so at(index) cannot run
        // past the end of the delivered values.
        QCOMPARE(deliveries.values.size(), expected.size());
        for (int index = 0; index < expected.size(); ++index) {
            // An expected text that ends in a star stands for any Failed object. The other texts
            // have to match completely.
            if (expected.at(index).endsWith('*'))
                QVERIFY2(deliveries.values.at(index).startsWith(QStringLiteral("{\"Failed\":")),
                    qPrintable(deliveries.values.at(index)));
            else
                QCOMPARE(deliveries.values.at(index), expected.at(index));
        }
        QVERIFY(deliveries.onMainThread);
        // Only the request-status and answers exchanges are logged by the client itself.
        const int logged = fixture.recordsWithCode("KQMOB71").size() + fixture.recordsWithCode("KQMOB46").size();
        const bool logs = operation == Operation::RequestStatus || operation == Operation::QuestionnaireAnswers;
        QCOMPARE(logged, logs ? 1 : 0);
    }

    // A sealed reply's text reaches the caller as bytes; the plain reply's stays text.
    void sealedReplyTextStaysBytes_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("status");
        // Held as int because QVariant::typeId() returns an int.
        QTest::addColumn<int>("expectedType");
        QTest::newRow("sealed 200") << Operation::Encrypted << 200 << int(QMetaType::QByteArray);
        QTest::newRow("sealed 400") << Operation::Encrypted << 400 << int(QMetaType::QByteArray);
        QTest::newRow("plain 200") << Operation::RealTime << 200 << int(QMetaType::QString);
    }
    void sealedReplyTextStaysBytes()
    {
        QFETCH(Operation, operation);
        QFETCH(int, status);
        QFETCH(int, expectedType);
        // The reply carries the slash escaped as JSON allows, so what arrives is QUJD\/+09 and
        // what the caller must see is QUJD/+09. Both paths have to undo the escape, including the
        // one that hands over bytes.
        fixture.endpoints->script(endpointOf(operation),
            Reply::text(status, "{\"e_data\":\"QUJD\\/+09\",\"e_method\":\"sha256\"}", "application/json"), 0);
        const QVariantMap body { { "request_id", "enc-1" } };
        // Keeps the QVariant itself. Deliveries would turn it into text, and the difference
        // between bytes and a string, which is the point here, would be lost. It is shared for the
        // same reason as there: the completion may outlive the test.
        auto received = std::make_shared<QList<QVariant>>();
        const CallApi::Completion completion = [received](const QVariant &reply) { received->append(reply); };
        if (operation == Operation::Encrypted)
            CallApi().postEncryptedRequest(clientId, secretKey, secretKey, body, completion);
        else
            CallApi().postRealTimeVerification(clientId, secretKey, body, completion);
        QVERIFY(waitUntil([&] { return !received->isEmpty(); }));
        const QVariant eData = received->first().toMap().value("e_data");
        QCOMPARE(eData.typeId(), expectedType);
        // toByteArray() works for a string as well as for bytes, so one comparison serves the
        // sealed and the plain rows.
        QCOMPARE(eData.toByteArray(), QByteArray("QUJD/+09"));
        QCOMPARE(received->first().toMap().value("e_method"), QVariant(QString("sha256")));
    }

    // A decoder given as the last argument decides what the completion gets. When it returns a
    // value, that value is delivered in place of the parsed reply; when it returns nothing, its
    // error text goes into a warning and the completion is not called.
    void questionnaireDecoder()
    {
        fixture.endpoints->script(
            ServiceEndpoint::QuestionnaireData, Reply::text(200, R"({"data":{"v":3}})", "application/json"), 1);
        Deliveries decoded;
        const CallApi::QuestionnaireDecoder decoder
            = [](const QByteArray &body, QString *error) -> std::optional<QVariant> {
            const QJsonObject object = QJsonDocument::fromJson(body).object();
            // The first reply has just the key v, so this branch is taken and the error names the
            // missing key. The second has version 7, and the decoder returns 7.
            if (!object.value("data").toObject().contains("version")) {
                *error = QStringLiteral("keyNotFound(version)");
                return std::nullopt;
            }
            return QVariant(object.value("data").toObject().value("version").toInt());
        };
        // Has to be registered before the message is written. It also makes the warning a
        // requirement: Qt Test fails the function if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, "Error converting NSDictionary to model: keyNotFound(version)");
        CallApi().postQuestionnaireRequest(QString(), QString(), url("questionnaire-api/get-data"), false,
            QVariantMap(), decoded.completion(), decoder);
        QVERIFY(waitUntil([&] { return fixture.simulator.requestCount() == 1; }));
        // The request having arrived says nothing about its reply, so the quiet period is needed
        // before the empty list proves anything.
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(decoded.values.isEmpty());

        fixture.endpoints->script(
            ServiceEndpoint::QuestionnaireData, Reply::text(200, R"({"data":{"version":7}})", "application/json"), 1);
        CallApi().postQuestionnaireRequest(QString(), QString(), url("questionnaire-api/get-data"), false,
            QVariantMap(), decoded.completion(), decoder);
        // Both calls report into the same list, so a single entry also shows that the refused
        // reply was not delivered late.
        QVERIFY(waitUntil([&] { return decoded.values.size() == 1; }));
        QCOMPARE(decoded.values, QStringList { "7" });
    }

    // The short timeout is 5 seconds wherever it is offered. Without it the status call waits 10
    // seconds, the verification, feedback and SDK address calls 500, and the rest 60. In the last
    // six rows the flag has no effect, as run() does not pass it on.
    void timeouts_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("shortTimeout");
        QTest::addColumn<double>("seconds");
        QTest::newRow("post long") << Operation::Post << false << 60.0;
        QTest::newRow("post short") << Operation::Post << true << 5.0;
        QTest::newRow("cancellation long") << Operation::Cancellation << false << 60.0;
        QTest::newRow("decline short") << Operation::Decline << true << 5.0;
        QTest::newRow("status long") << Operation::RequestStatus << false << 10.0;
        QTest::newRow("status short") << Operation::RequestStatus << true << 5.0;
        QTest::newRow("questionnaire long") << Operation::QuestionnaireData << false << 60.0;
        QTest::newRow("answers") << Operation::QuestionnaireAnswers << false << 60.0;
        QTest::newRow("encrypted") << Operation::Encrypted << false << 500.0;
        QTest::newRow("real time") << Operation::RealTime << false << 500.0;
        QTest::newRow("feedback") << Operation::Feedback << false << 500.0;
        QTest::newRow("sdk url") << Operation::SdkUrl << false << 500.0;
        QTest::newRow("get") << Operation::Get << false << 60.0;
    }
    void timeouts()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, shortTimeout);
        QFETCH(double, seconds);
        // Stands in for the real client, so that the request can be examined without any waiting.
        // It is declared before the installer because locals are destroyed in reverse order: the
        // installation has to end while the client still exists.
        FakeHttpClient client;
        ScopedInstall<HttpClient> installHttpClient(&client);
        Deliveries deliveries;
        run(operation, shortTimeout, deliveries);
        // Checked right after run() with no wait, so the request has to be handed to the client
        // within the call itself.
        QCOMPARE(client.requestCount(), 1);
        QCOMPARE(client.lastRequest().timeoutSeconds, seconds);
        const bool get = operation == Operation::Get;
        QCOMPARE(client.lastRequest().method, get ? QByteArray("GET") : QByteArray("POST"));
        QCOMPARE(client.lastRequest().hasHeader("Content-Type"), !get);
        // Three operations go out without credentials: the GET, the feedback and the SDK address.
        // The GET has no body either, hence no content type.
        QCOMPARE(client.lastRequest().hasHeader("Authorization"),
            !get && operation != Operation::Feedback && operation != Operation::SdkUrl);
        // Feedback is the one operation that states what it accepts. For the others the header is
        // absent, which reads as empty bytes.
        QCOMPARE(client.lastRequest().header("Accept"),
            operation == Operation::Feedback ? QByteArray("application/json") : QByteArray());
        client.clear();
        QVERIFY(NimbraPro::Testing::waitForQuiet()); // the cancelled request ends here, not in a later test
    }

    // Uses a clock moved by hand to reach both sides of the 5 second short timeout without waiting
    // for it: at 4.9 seconds the call is still open, at 4.9 + 0.2 = 5.1 it has failed.
    void requestWithoutAnyReplyTimesOut()
    {
        VirtualClock clock;
        fixture.endpoints->script(ServiceEndpoint::RequestStatus, Reply::never(), 0);
        Deliveries deliveries;
        run(Operation::RequestStatus, true, deliveries);
        // The clock is moved once the server has the request, so that what runs out is the wait
        // for a reply.
        QVERIFY(waitUntil([&] { return fixture.simulator.requestCount() == 1; }));
        clock.advance(4.9);
        QVERIFY(NimbraPro::Testing::drainEvents()); // the request stays unanswered
        QVERIFY(deliveries.values.isEmpty());
        clock.advance(0.2);
        QVERIFY(waitUntil([&] { return deliveries.values.size() == 1; }));
        QCOMPARE(deliveries.values, QStringList { "none" });
        const QList<QJsonObject> records = fixture.recordsWithCode("KQMOB71");
        QCOMPARE(records.size(), 1);
        const QJsonObject logged = ServerFixture::details(records.first()).toObject();
        // No response came, so the record has no status, headers or data, just the error. The
        // error's wording is left open.
        QCOMPARE(logged.keys(), QStringList { "error" });
    }

    // A reply that arrived is logged with exactly these four entries and no error. The data entry
    // is the body as text, not as parsed JSON, so it is compared as a string.
    void responseLogRecord()
    {
        fixture.endpoints->script(
            ServiceEndpoint::RequestStatus, Reply::text(200, R"({"event":"e"})", "application/json"), 1);
        Deliveries deliveries;
        run(Operation::RequestStatus, false, deliveries);
        QVERIFY(waitUntil([&] { return fixture.recordsWithCode("KQMOB71").size() == 1; }));
        const QJsonObject record = ServerFixture::details(fixture.recordsWithCode("KQMOB71").first()).toObject();
        QCOMPARE(record.keys(), QStringList({ "data", "headers", "statusCode", "url" }));
        QCOMPARE(record.value("data").toString(), QString(R"({"event":"e"})"));
        QCOMPARE(record.value("statusCode").toInt(), 200);
        QCOMPARE(record.value("headers").toObject().value("Content-Type").toString(), QString("application/json"));
        QCOMPARE(record.value("url").toString(), url("sdk/request/status"));
        // Compared without a wait of its own: the completion has to have been called by the time
        // the log record is seen.
        QCOMPARE(deliveries.values, QStringList { R"({"event":"e"})" });
    }

    // A reply over the limit leaves none of its body in the log. The error names the limit in
    // bytes instead, and the caller gets a completion without a value, as for any transport
    // failure of this call.
    void hugeReplyIsLoggedBySize()
    {
        fixture.endpoints->script(ServiceEndpoint::QuestionnaireAnswers, Reply::huge(Sim::HugeReplyBytes), 1);
        Deliveries deliveries;
        run(Operation::QuestionnaireAnswers, false, deliveries);
        QVERIFY(waitUntil([&] { return fixture.recordsWithCode("KQMOB46").size() == 1; }));
        const QJsonObject record = ServerFixture::details(fixture.recordsWithCode("KQMOB46").first()).toObject();
        QVERIFY(!record.contains("data"));
        QVERIFY2(record.value("error").toString().contains(QString::number(HttpClient::JsonReplyMaxBytes)),
            qPrintable(record.value("error").toString()));
        QCOMPARE(deliveries.values, QStringList { "none" });
    }

    // Calls the record builder directly with body, response and error. What is absent leaves no
    // entry behind, so the three empty arguments at the end give an empty record.
    void responseLogRecordEntries()
    {
        // The length is given because the bytes end in a zero, where a plain C string would stop.
        // The byte 0xff cannot occur in UTF-8, so the body is logged as a fixed note. The header
        // sent twice under the same spelling becomes one entry, "1, 2".
        HttpResponse binary
            = HttpResponse::reply(500, QByteArray("\xff\xfe\x00", 3), { { "X-A", "1" }, { "X-A", "2" } });
        binary.url = QUrl("https://host/path?q=1");
        QVariantMap record = CallApi::responseLogRecord(binary.body, &binary, std::nullopt);
        QCOMPARE(record.value("data").toString(), QString("<non-UTF8 data>"));
        QCOMPARE(record.value("statusCode").toInt(), 500);
        QCOMPARE(record.value("headers").toMap().value("X-A").toString(), QString("1, 2"));
        QCOMPARE(record.value("url").toString(), QString("https://host/path?q=1"));

        // Headers that hand out or carry credentials keep their name only.
        const HttpResponse withCredentials = HttpResponse::reply(200, "{}",
            { { "Set-Cookie", "session=abc" }, { "set-cookie", "other=def" }, { "Authorization", "Bearer t" },
                { "X-Request-Id", "r-1" } });
        const QVariantMap headers
            = CallApi::responseLogRecord(std::nullopt, &withCredentials, std::nullopt).value("headers").toMap();
        // The two spellings stay separate entries, and both are masked, so the match of header
        // names ignores case while the record keeps the name as it was sent.
        QCOMPARE(headers.value("Set-Cookie").toString(), QString("***"));
        QCOMPARE(headers.value("set-cookie").toString(), QString("***"));
        QCOMPARE(headers.value("Authorization").toString(), QString("***"));
        QCOMPARE(headers.value("X-Request-Id").toString(), QString("r-1"));

        // The response pointer may be null: that is how a request that got no response is logged.
        record = CallApi::responseLogRecord(std::nullopt, nullptr, QStringLiteral("Connection refused"));
        QCOMPARE(record, QVariantMap({ { "error", "Connection refused" } }));
        QVERIFY(CallApi::responseLogRecord(std::nullopt, nullptr, std::nullopt).isEmpty());
    }

    // Rows for an address that cannot be used and for a body that cannot be written as JSON. A
    // QDateTime has no JSON type of its own, and the call has to give up instead of sending some
    // text for it.
    void postsThatCannotBeMadeSendNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QVariantMap>("body");
        QTest::newRow("no URL") << QString("not a url with spaces") << QVariantMap { { "a", 1 } };
        QTest::newRow("empty URL") << QString() << QVariantMap { { "a", 1 } };
        QTest::newRow("body not JSON") << QString("valid")
                                       << QVariantMap { { "when", QDateTime::currentDateTimeUtc() } };
    }
    void postsThatCannotBeMadeSendNothing()
    {
        QFETCH(QString, address);
        QFETCH(QVariantMap, body);
        // The row holds just a marker word; the simulator's address is filled in here, so that the
        // body is the one thing wrong with that row.
        if (address == "valid")
            address = url("api/v2/user_consent");
        Deliveries deliveries;
        CallApi().postRequest(clientId, secretKey, address, false, body, deliveries.completion());
        CallApi().postRequestStatus(clientId, secretKey, address, false, body, deliveries.completion());
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // Neither call tells its caller anything, not even with the empty value or the Failed
        // object that they give without a connection.
        QVERIFY(deliveries.values.isEmpty());
        QCOMPARE(fixture.simulator.requestCount(), 0);
    }

    // Unlike the posts, a GET with an unusable address does answer its caller, in the same form as
    // a connection that failed.
    void getOfNoUrlFailsLikeATransportError()
    {
        Deliveries deliveries;
        CallApi().getRequest(QStringLiteral("::: no url"), "GET", deliveries.completion());
        QVERIFY(waitUntil([&] { return deliveries.values.size() == 1; }));
        QVERIFY(deliveries.values.first().startsWith(R"({"Failed":)"));
    }

    // A plain http address outside the simulator is answered once with a Failed object. The host's
    // top-level name is reserved and does not resolve, so no real server is involved.
    void plainHttpToOtherHostsIsRefused()
    {
        Deliveries deliveries;
        CallApi().postRequest(clientId, secretKey, QStringLiteral("http://example.invalid/api"), false, QVariantMap(),
            deliveries.completion());
        QVERIFY(waitUntil([&] { return deliveries.values.size() == 1; }));
        QVERIFY(deliveries.values.first().startsWith(R"({"Failed":)"));
    }
};

// Creates the application object whose thread the completions are compared with. The class with
// Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(CallApiTest)
#include "tst_callapi.moc"
