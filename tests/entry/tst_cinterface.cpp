/*
 * Drives the C entry points as a C host would: JSON texts go in, a result code comes back at once,
 * and the outcome of an accepted call arrives later as a JSON text through a callback with a user
 * pointer. The verification tests run on an EntryFixture, so a callback waiting in the event loop
 * is seen once the fixture advances or the application loop runs. Several of them destroy the
 * handle right after the start, which shows that neither a pending refusal nor a running kit
 * depends on it.
 */
#include "EntryFixture.h"

#include "NimbraPro/NimbraC.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace NimbraPro;

namespace {

// Collects the delivered payloads; its address travels through the C interface as the user
// pointer.
struct Received
{
    QList<QJsonObject> payloads;

    // Static, so that it converts to a plain function pointer. A text that is no JSON object is
    // stored as an empty object and still counts as a call.
    static void callback(const char *payloadJson, void *userData)
    {
        static_cast<Received *>(userData)->payloads.append(QJsonDocument::fromJson(payloadJson).object());
    }
};

} // namespace

// The C interface: JSON texts in, the outcome as a JSON text out, clear errors for bad input.
class CInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void badInput_data();
    void badInput();
    void refusalComesBackAsJson();
    void quitFromTheCallbackOfARefusalEndsTheRun();
    void startShowsTheKit();
    void uniqueReference();
};

// Code 1 stands for a missing request, 2 for a text that does not parse or holds the wrong kind of
// JSON value.
void CInterfaceTest::badInput_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("authKeys");
    QTest::addColumn<QByteArray>("configs");
    QTest::addColumn<int>("result");

    QTest::newRow("request not JSON") << QByteArray("{reference") << QByteArray("{}") << QByteArray() << 2;
    QTest::newRow("request an array") << QByteArray("[1]") << QByteArray("{}") << QByteArray() << 2;
    // A default-constructed QByteArray is null, and badInput() passes it on as a null pointer;
    // QByteArray("") would arrive as an empty text instead.
    QTest::newRow("request missing") << QByteArray() << QByteArray("{}") << QByteArray() << 1;
    QTest::newRow("keys not JSON") << QByteArray("{}") << QByteArray("nope") << QByteArray() << 2;
    QTest::newRow("configs a text") << QByteArray("{}") << QByteArray("{}") << QByteArray("\"dark\"") << 2;
    // clang-format on
}

void CInterfaceTest::badInput()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, authKeys);
    QFETCH(QByteArray, configs);
    QFETCH(int, result);

    EntryFixture fixture;
    NimbraHandle *handle = nimbra_create();
    Received received;
    const NimbraResult outcome
        = nimbra_verification(handle, request.isNull() ? nullptr : request.constData(), authKeys.constData(), nullptr,
            configs.isNull() ? nullptr : configs.constData(), &Received::callback, &received);
    // Bad input is reported by the return value alone: no callback, no window and no socket
    // follow.
    QCOMPARE(int(outcome), result);
    QVERIFY(QByteArray(nimbra_result_text(outcome)).size() > 2);
    QVERIFY(received.payloads.isEmpty());
    QVERIFY(!ViewController::kitWindowRootViewController());
    QCOMPARE(fixture.sockets.createdCount(), 0);
    nimbra_destroy(handle);

    // The texts are well-formed here, so the 1 comes from the null handle.
    QCOMPARE(int(nimbra_verification(nullptr, "{}", "{}", nullptr, nullptr, &Received::callback, &received)), 1);
    QCOMPARE(int(nimbra_register(nullptr, "c", "u", nullptr, &Received::callback, &received)), 1);
    QCOMPARE(int(nimbra_unregister(nullptr)), 1);
}

void CInterfaceTest::refusalComesBackAsJson()
{
    EntryFixture fixture;
    QWidget host;
    NimbraHandle *handle = nimbra_create();
    Received received;
    const char *request = R"({"reference":"ref-c","country":"GBR"})";
    const char *keys = R"({"auth_type":"basic_auth","client_id":"c","secret_key":"s"})";
    // Both texts parse, so the call is accepted with 0; the three-letter country is refused
    // afterwards, through the callback.
    QCOMPARE(int(nimbra_verification(handle, request, keys, &host, nullptr, &Received::callback, &received)), 0);
    nimbra_destroy(handle);
    // From the event loop, where a host that quits from its callback is heard.
    QVERIFY(received.payloads.isEmpty());
    // No virtual time passes, but advance() still runs the posted events, and the refusal is among
    // them.
    fixture.advance(0);

    QCOMPARE(received.payloads.size(), 1);
    // The whole object is compared, so an additional key fails too. The refused "GBR" comes back
    // as an empty country.
    QCOMPARE(received.payloads.first(),
        (QJsonObject { { "reference", "ref-c" }, { "event", "request.invalid" },
            { "error", "Please make sure that provided country code is valid." }, { "proofs", "" },
            { "country", "" } }));
}

void CInterfaceTest::quitFromTheCallbackOfARefusalEndsTheRun()
{
    EntryFixture fixture;
    NimbraHandle *handle = nimbra_create();
    struct Quit
    {
        static void callback(const char *, void *userData)
        {
            ++*static_cast<int *>(userData);
            nimbra_application_quit(4);
        }
    };
    int calls = 0;
    QCOMPARE(int(nimbra_verification(handle, R"({"reference":""})",
                 R"({"auth_type":"basic_auth","client_id":"c","secret_key":"s"})", nullptr, nullptr, &Quit::callback,
                 &calls)),
        0);
    nimbra_destroy(handle);
    QTimer guard;
    guard.setSingleShot(true);
    // A real-time guard: if the callback never quits the loop, this ends it after five seconds
    // with 7, and the comparison with 4 fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { nimbra_application_quit(7); });
    guard.start(5000);
    QCOMPARE(nimbra_application_run(), 4);
    QCOMPARE(calls, 1);
}

void CInterfaceTest::startShowsTheKit()
{
    EntryFixture fixture;
    NimbraHandle *handle = nimbra_create();
    Received received;
    // A request with only an encrypted_id is accepted without any keys.
    QCOMPARE(int(nimbra_verification(handle, R"({"encrypted_id":"enc-c"})", nullptr, nullptr,
                 R"({"loading_text":"Please wait"})", &Received::callback, &received)),
        0);
    nimbra_destroy(handle); // the kit goes on without its entry object
    QVERIFY(EntryFixture::dataLoadingScreen());
    QCOMPARE(encryptedId, QStringLiteral("enc-c"));
    QVERIFY(received.payloads.isEmpty());
}

void CInterfaceTest::uniqueReference()
{
    NimbraHandle *handle = nimbra_create();
    char *reference = nimbra_unique_reference(handle);
    QVERIFY(reference);
    QVERIFY(QByteArray(reference).startsWith("1.3.14:ios_ruzido:SDK-iOS-"));
    // The prefix has 26 characters, so 10 more follow it.
    QCOMPARE(qstrlen(reference), 36u);
    // The text belongs to the caller and goes back through the interface's own release function.
    nimbra_free_string(reference);
    nimbra_destroy(handle);
    QVERIFY(!nimbra_unique_reference(nullptr));
}

QTEST_MAIN(CInterfaceTest)
#include "tst_cinterface.moc"
