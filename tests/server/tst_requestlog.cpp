/*
 * Checks how log records are built, stripped of credentials, queued and handed to a transport,
 * along with the digest, timestamp and pop-up helpers. Many tests install a lambda as the
 * transport, call sendLog and inspect the JSON objects it captured; others call makeLogRecord,
 * makeToken or redacted directly. The log, the settings and globals such as clientId and secretKey
 * are shared by the whole process, so init sets a known state before each test and cleanup resets
 * the log after it. Without a transport, records wait in a bounded queue that drains when one is
 * set. Time-dependent helpers are driven by a VirtualClock.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/server/RequestLog.h"
#include "ServerFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QLocale>
#include <QTest>
#include <QThread>
#include <QUrl>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {
// Gets the expected token straight from Qt's hash, so the token tests do not compare the kit's own
// hashing with itself. The result is 64 lowercase hex digits.
QString hexDigest(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}
} // namespace

// Records, tokens, secrets kept out, the hand-over to the transport and the small helpers
// that live beside the log.
class RequestLogTest : public QObject
{
    Q_OBJECT

private slots:
    // The settings are reset before the token text is written, as the other order would wipe it.
    // With this fixed 16-character text the token for any reference can be worked out in advance.
    void init()
    {
        resetKit();
        ServiceSettings::shared().resetToDefaults();
        ServiceSettings::shared().setValue(
            QLatin1String(ServiceSettings::LogTokenText), QStringLiteral("abcdefgh12345678"));
    }
    // The transports installed below capture locals of their test by reference. One left in place
    // would write to variables that are gone as soon as another record is sent.
    void cleanup() { RequestLog::shared().reset(); }

    // Covers the overload that takes a status code and a map. It is given no reference and no
    // screen name, so the request ID comes from the global requestReference and the screen name
    // stays empty.
    void dictionaryRecord()
    {
        clientId = QStringLiteral("client-7");
        requestReference = QStringLiteral("ref-1");
        initiatedSource = QStringLiteral("ios_ruzido");
        initiatedSourceVersion = QStringLiteral("1.3.14");
        QList<QJsonObject> sent;
        RequestLog::shared().setTransport([&sent](const QJsonObject &record) { sent.append(record); });

        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"), QVariantMap { { "url", "x" } });

        // With a transport set and the call made on the main thread, the record has arrived by the
        // time sendLog returns; no event loop has to run.
        QCOMPARE(sent.size(), 1);
        const QJsonObject record = sent.first();
        // QJsonObject::keys() returns the keys sorted, so the expected list is alphabetical.
        // Comparing the whole list also makes an added or missing key fail the test.
        QCOMPARE(record.keys(),
            QStringList({ "client_id", "data", "initiated_source", "initiated_version", "platform", "request_id",
                "screen_name", "source", "token" }));
        QCOMPARE(record.value("client_id").toString(), QString("client-7"));
        QCOMPARE(record.value("request_id").toString(), QString("ref-1"));
        QCOMPARE(record.value("source").toString(), QString("mobile"));
        QCOMPARE(record.value("platform").toString(), QString("ios"));
        QCOMPARE(record.value("screen_name").toString(), QString());
        QCOMPARE(record.value("initiated_source").toString(), QString("ios_ruzido"));
        QCOMPARE(record.value("initiated_version").toString(), QString("1.3.14"));
        // The caller's map sits two levels down: data holds status_code and info, and info holds
        // the map under its own data key beside the time.
        const QJsonObject data = record.value("data").toObject();
        QCOMPARE(data.value("status_code").toString(), QString("KQMOB46"));
        const QJsonObject info = data.value("info").toObject();
        QCOMPARE(info.value("data").toObject(), QJsonObject({ { "url", "x" } }));
        QVERIFY(!info.value("time").toString().isEmpty());
    }

    // An absent text and an empty one must look alike in the record, so the "no text" row expects
    // an empty string.
    void textRecord_data()
    {
        QTest::addColumn<std::optional<QString>>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no text") << std::optional<QString>() << QString();
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("UI: Face Result Screen"))
                              << QStringLiteral("UI: Face Result Screen");
    }
    // Covers the overload with an explicit reference and screen name. Unlike the map records,
    // these carry no platform key, and the reference passed in is the one that lands in
    // request_id.
    void textRecord()
    {
        QFETCH(std::optional<QString>, info);
        QFETCH(QString, expected);
        QList<QJsonObject> sent;
        RequestLog::shared().setTransport([&sent](const QJsonObject &record) { sent.append(record); });

        RequestLog::shared().sendLog(
            QStringLiteral("ref-2"), QStringLiteral("KQMOB59"), info, QStringLiteral("Result Screen"));

        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().contains("platform"));
        QCOMPARE(sent.first().value("screen_name").toString(), QString("Result Screen"));
        QCOMPARE(sent.first().value("request_id").toString(), QString("ref-2"));
        const QJsonValue details = ServerFixture::details(sent.first());
        // QJsonValue::toString() returns an empty string for null too, so without this type check
        // the "no text" row would pass even if the record held null.
        QVERIFY(details.isString());
        QCOMPARE(details.toString(), expected);
    }

    // The token is the SHA-256 of the token text directly followed by the reference, with no
    // separator: "abcdefgh12345678" and "ref-1" are hashed as "abcdefgh12345678ref-1".
    void tokenDependsOnReferenceOnly()
    {
        const QString token = RequestLog::makeToken(QStringLiteral("ref-1"));
        QCOMPARE(token, hexDigest("abcdefgh12345678ref-1"));
        QCOMPARE(token.size(), 64);
        // An empty reference is accepted and leaves just the token text to be hashed.
        QCOMPARE(RequestLog::makeToken(QString()), hexDigest("abcdefgh12345678"));
        QVERIFY(RequestLog::makeToken(QStringLiteral("ref-2")) != token);

        // Status code, details and screen name all differ between these two records while the
        // reference is the same, so an equal token shows that none of the three goes into it.
        const QJsonObject first
            = RequestLog::shared().makeLogRecord("ref-1", "KQMOB0", QVariantMap { { "a", 1 } }, "One");
        const QJsonObject second = RequestLog::shared().makeLogRecord("ref-1", "KQMOB76", QString("other"), "Two");
        QCOMPARE(first.value("token").toString(), token);
        QCOMPARE(second.value("token").toString(), token);
    }

    // The token text is looked up when a token is made, so a changed setting counts from the next
    // call. Caching it inside makeToken would break this.
    void tokenTextComesFromSettings()
    {
        const QString before = RequestLog::makeToken(QStringLiteral("r"));
        ServiceSettings::shared().setValue(
            QLatin1String(ServiceSettings::LogTokenText), QStringLiteral("ZYXWVUTSRQPONMLK"));
        QCOMPARE(RequestLog::makeToken(QStringLiteral("r")), hexDigest("ZYXWVUTSRQPONMLKr"));
        QVERIFY(RequestLog::makeToken(QStringLiteral("r")) != before);
    }

    // A date or a NaN makes the whole record empty instead of being converted. Qt's own conversion
    // would write the date as text and NaN as null, so the log has to look for such values itself.
    void detailsJsonCannotCarryGiveAnEmptyRecord()
    {
        const QJsonObject record = RequestLog::shared().makeLogRecord(
            "ref", "KQMOB46", QVariantMap { { "when", QDateTime::currentDateTimeUtc() } }, QString());
        QVERIFY(record.isEmpty());
        QList<QJsonObject> sent;
        RequestLog::shared().setTransport([&sent](const QJsonObject &record) { sent.append(record); });
        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"), QVariantMap { { "nan", qQNaN() } });
        // The empty record still reaches the transport, so a transport has to cope with an object
        // that has no keys.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().isEmpty());
    }

    // Masking works in two ways, both covered here. An entry with a sensitive key name loses its
    // whole value, whatever that is, and a known secret is cut out of any text it occurs in,
    // leaving the rest of the text as it was.
    void secretsAreMasked()
    {
        secretKey = QStringLiteral("s3cr3t-key-value");
        accessToken = QStringLiteral("token-abcdef-123");
        QList<QJsonObject> sent;
        RequestLog::shared().setTransport([&sent](const QJsonObject &record) { sent.append(record); });

        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"),
            QVariantMap {
                { "request_id", "enc-1" },
                { "verification_code", "123456" },
                { "headers",
                    QVariantMap {
                        { "Authorization", "Bearer token-abcdef-123" }, { "Content-Type", "application/json" } } },
                { "data", "{\"access_token\":\"token-abcdef-123\"}" },
                { "nested", QVariantList { QVariantMap { { "Secret_Key", "s3cr3t-key-value" } } } },
            });
        RequestLog::shared().sendLog(
            QStringLiteral("ref"), QStringLiteral("KQMOB10"), QStringLiteral("key s3cr3t-key-value used"), QString());

        QCOMPARE(sent.size(), 2);
        const QJsonObject details = ServerFixture::details(sent.at(0)).toObject();
        QCOMPARE(details.value("request_id").toString(), QString("enc-1"));
        QCOMPARE(details.value("verification_code").toString(), QString("***"));
        QCOMPARE(details.value("headers").toObject().value("Authorization").toString(), QString("***"));
        QCOMPARE(details.value("headers").toObject().value("Content-Type").toString(), QString("application/json"));
        // The sensitive name is inside a string here, not a key of the map, so just the token is
        // replaced and the surrounding JSON text survives.
        QCOMPARE(details.value("data").toString(), QString("{\"access_token\":\"***\"}"));
        QCOMPARE(details.value("nested").toArray().first().toObject().value("Secret_Key").toString(), QString("***"));
        QCOMPARE(ServerFixture::details(sent.at(1)).toString(), QString("key *** used"));
        // Searching the serialised record as a whole also finds a secret that ended up in a field
        // not compared above.
        for (const QJsonObject &record : sent) {
            const QByteArray text = QJsonDocument(record).toJson();
            QVERIFY(!text.contains("s3cr3t-key-value"));
            QVERIFY(!text.contains("token-abcdef-123"));
            QVERIFY(!text.contains("123456"));
        }
    }

    // The global's value at the time of sending decides what is masked. Both texts are identical:
    // the first pass masks "first-secret-1" and the second, after the global has changed, masks
    // "second-secret-2" instead.
    void aChangedSecretIsMaskedFromTheNextRecordOn()
    {
        QList<QJsonObject> sent;
        RequestLog::shared().setTransport([&sent](const QJsonObject &record) { sent.append(record); });
        for (const QString key : { "first-secret-1", "second-secret-2" }) {
            secretKey = key;
            RequestLog::shared().sendLog(QStringLiteral("ref"), QStringLiteral("KQMOB10"),
                QStringLiteral("first-secret-1 second-secret-2"), QString());
        }
        QCOMPARE(ServerFixture::details(sent.at(0)).toString(), QString("*** second-secret-2"));
        QCOMPARE(ServerFixture::details(sent.at(1)).toString(), QString("first-secret-1 ***"));
    }

    // The clock starts on a full second, so 0.5 s later the text is unchanged, and at 1.5 s it has
    // moved on to the next second.
    void timeTextFollowsTheClock()
    {
        VirtualClock clock; // 2026-01-01T00:00:00Z
        const QString start = logTimeText();
        QVERIFY(!start.isEmpty());
        clock.advance(0.5);
        QCOMPARE(logTimeText(), start); // seconds are its finest detail
        clock.advance(1);
        QVERIFY(logTimeText() != start);
        clock.advance(86400);
        const QString nextDay = logTimeText();
        // The part before the first ", " is the date. A step of exactly one day leaves the time of
        // day alone, so this part has to differ.
        QVERIFY(nextDay.section(QStringLiteral(", "), 0, 0) != start.section(QStringLiteral(", "), 0, 0));
    }

    // Names are matched without regard to case, hyphens or underscores, so "secretKey",
    // "Secret-Key" and "SECRET_KEY" count as one name.
    void keyNamesAreNormalised_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("masked");
        for (const char *key :
            { "secretKey", "Secret-Key", "SECRET_KEY", "clientSecret", "client-secret", "accessToken", "Access-Token",
                "AUTHORIZATION", "Proxy-Authorization", "verificationCode", "Set-Cookie", "cookie" })
            QTest::newRow(key) << QString(key) << true;
        // The whole name has to match. A name that merely contains a sensitive word, such as
        // "secret_key_hint", or has its words in another order, such as "keySecret", keeps its
        // value.
        for (const char *key : { "secret", "keySecret", "token", "secret_key_hint", "reference" })
            QTest::newRow(key) << QString(key) << false;
    }
    // The value holds nothing secret, so a masked result can come from the key name alone.
    void keyNamesAreNormalised()
    {
        QFETCH(QString, key);
        QFETCH(bool, masked);
        const QVariantMap redacted = RequestLog::redacted(QVariantMap { { key, "plain value" } });
        QCOMPARE(redacted.value(key).toString(), masked ? QString("***") : QString("plain value"));
    }

    void secretFormsInTextsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // "s3cr3t/key+value" percent-encoded is "s3cr3t%2Fkey%2Bvalue"; Base64 of "client-7:s3cr3t/key+value"
        // is the Basic credential.
        const QString basic = QString::fromLatin1(QByteArray("client-7:s3cr3t/key+value").toBase64());
        QTest::newRow("as it is") << "key s3cr3t/key+value used"
                                  << "key *** used";
        QTest::newRow("percent-encoded in a URL") << "https://h.test/p?secret=s3cr3t%2Fkey%2Bvalue&x=1"
                                                  << "https://h.test/p?secret=***&x=1";
        // The scheme word stays and the credential behind it goes, which keeps the log line
        // readable.
        QTest::newRow("Basic credentials") << "Authorization: Basic " + basic << "Authorization: Basic ***";
        // The pair is 25 bytes long, so its Base64 ends in "==", which percent-encoding turns into
        // "%3D%3D". The match has to cover those escapes, or they would be left behind the
        // asterisks, and it has to accept "%20" as the gap after "Basic".
        QTest::newRow("Basic credentials, percent-encoded")
            << "auth=Basic%20" + QString::fromLatin1(QUrl::toPercentEncoding(basic)) << "auth=Basic%20***";
        QTest::newRow("access token in a URL") << "wss://h.test/?token=tok%20en-abcdef"
                                               << "wss://h.test/?token=***";
        // This pair matches no known secret, so it has to be recognised by its form: the word
        // Basic followed by Base64 of a name, a colon and a password.
        const QString unknown = QString::fromLatin1(QByteArray("someone-else:never-handed-over").toBase64());
        QTest::newRow("Basic credentials of a pair the kit never learnt")
            << "crash: header Authorization: Basic " + unknown + " was sent"
            << "crash: header Authorization: Basic *** was sent";
        QTest::newRow("Basic credentials of a pair the kit never learnt, percent-encoded")
            << "h=Basic%20" + QString::fromLatin1(QUrl::toPercentEncoding(unknown)) << "h=Basic%20***";
        // "AAAA" is valid Base64 but decodes to three zero bytes, which is no name and password
        // pair. Looking like Base64 is therefore not enough to have a word masked.
        QTest::newRow("the word Basic before no credential") << "Basic checks passed: Basic AAAA"
                                                             << "Basic checks passed: Basic AAAA";
        // The client ID is not treated as a secret, and a fragment of the secret key is not the
        // key, so both stay.
        QTest::newRow("nothing secret") << "client-7 s3cr3t"
                                        << "client-7 s3cr3t";
    }
    // The three globals are the secrets the log knows of. Each text goes through both overloads,
    // alone and as a map value under "url", a key that is not masked by name, and must come out
    // the same.
    void secretFormsInTextsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        clientId = QStringLiteral("client-7");
        secretKey = QStringLiteral("s3cr3t/key+value");
        accessToken = QStringLiteral("tok en-abcdef");
        QCOMPARE(RequestLog::redacted(text), expected);
        QCOMPARE(RequestLog::redacted(QVariantMap { { "url", text } }).value("url").toString(), expected);
    }

    // Every credential the host handed over is scrubbed, whichever mode it chose and after the
    // verification's state is gone, in every shape a value can take.
    void hostCredentialsOfEveryModeAreMasked_data()
    {
        QTest::addColumn<QVariantMap>("authKeys");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("shape");
        // Each of the first two maps carries a credential that its auth_type does not use. Those
        // have to be masked as well, since the host has handed them over.
        const QVariantMap basic { { "auth_type", "basic_auth" }, { "client_id", "client-7" },
            { "secret_key", "s3cr3t-basic" }, { "access_token", "tok-unused-in-basic" } };
        const QVariantMap token { { "auth_type", "access_token" }, { "access_token", "tok-active-123" },
            { "secret_key", "s3cr3t-unused" }, { "client_id", "client-7" } };
        const QVariantMap bytes { { "auth_type", "access_token" }, { "access_token", QByteArray("tok-in-bytes-9") } };
        // Five shapes times five credentials give 25 rows. A shape names the place in the map
        // where the text is put.
        for (const char *shape : { "note", "nested list", "reason", "bytes", "after teardown" }) {
            QTest::addRow("basic mode, its access token, %s", shape) << basic << "tok-unused-in-basic" << shape;
            QTest::addRow("basic mode, its secret key, %s", shape) << basic << "s3cr3t-basic" << shape;
            QTest::addRow("token mode, its secret key, %s", shape) << token << "s3cr3t-unused" << shape;
            QTest::addRow("token mode, its access token, %s", shape) << token << "tok-active-123" << shape;
            QTest::addRow("token given as bytes, %s", shape) << bytes << "tok-in-bytes-9" << shape;
        }
    }
    void hostCredentialsOfEveryModeAreMasked()
    {
        QFETCH(QVariantMap, authKeys);
        QFETCH(QString, credential);
        QFETCH(QString, shape);
        RequestObjectConfiguration::rememberHostCredentials(authKeys);
        RequestObjectConfiguration::validateAuthKeys(authKeys);
        // Resetting the kit must not make the log forget the host's credentials, as a late record,
        // for instance about a failure, can still quote them.
        if (shape == "after teardown")
            resetKit();
        const QString text
            = "host says " + credential + " and " + QString::fromLatin1(QUrl::toPercentEncoding(credential));
        // None of the keys used here is masked by name, so the credential must be found by its
        // value at whatever depth it lies. "note" and "after teardown" share the last branch.
        QVariantMap data;
        if (shape == "nested list")
            data.insert("notes", QVariantList { QVariantList { QVariantMap { { "text", text } } } });
        else if (shape == "bytes")
            data.insert("note", text.toUtf8());
        else if (shape == "reason")
            data.insert("exception", QVariantMap { { "reason", text }, { "stack", QStringList { text } } });
        else
            data.insert("note", text);
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(RequestLog::redacted(data))).toJson();
        QVERIFY2(!json.contains(credential.toUtf8()), json.constData());
        QVERIFY2(!json.contains(QUrl::toPercentEncoding(credential)), json.constData());
        // Rules out that the text was simply dropped, which would satisfy the two checks above as
        // well.
        QVERIFY2(json.contains("***"), json.constData());
        // Remembered credentials outlive resetKit, so they are replaced by an empty set here to
        // keep them out of the following tests.
        RequestObjectConfiguration::rememberHostCredentials({});
    }

    // With no transport set, records 0 to MaxPendingRecords + 4 are sent into a queue that holds
    // MaxPendingRecords. The oldest five make room for the newest.
    void pendingRecordsDrainInOrderAndAreBounded()
    {
        for (int index = 0; index < RequestLog::MaxPendingRecords + 5; ++index)
            RequestLog::shared().sendLog(
                QStringLiteral("ref"), QStringLiteral("KQMOB%1").arg(index), QString(), QString());
        QCOMPARE(RequestLog::shared().pendingRecords().size(), RequestLog::MaxPendingRecords);

        QStringList codes;
        // Setting a transport drains the queue before setTransport returns. The record logged from
        // within the first delivery is appended behind those already waiting, hence one more code
        // than the queue held.
        RequestLog::shared().setTransport([&codes](const QJsonObject &record) {
            codes.append(record.value("data").toObject().value("status_code").toString());
            // Logging from inside the transport must not jump the queue.
            if (codes.size() == 1)
                RequestLog::shared().sendLog(QStringLiteral("ref"), QStringLiteral("KQMOB-late"), QString(), QString());
        });
        QCOMPARE(codes.size(), RequestLog::MaxPendingRecords + 1);
        QCOMPARE(codes.first(), QString("KQMOB5")); // the five oldest were dropped
        // Five records were dropped, so each index is five behind its number: position
        // MaxPendingRecords - 1 holds code MaxPendingRecords + 4.
        QCOMPARE(codes.at(RequestLog::MaxPendingRecords - 1),
            QStringLiteral("KQMOB%1").arg(RequestLog::MaxPendingRecords + 4));
        QCOMPARE(codes.last(), QString("KQMOB-late"));
        QVERIFY(RequestLog::shared().pendingRecords().isEmpty());

        // Taking the transport away returns the log to queueing, so the next record waits instead
        // of being lost.
        RequestLog::shared().setTransport(nullptr);
        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"), QVariantMap());
        QCOMPARE(RequestLog::shared().pendingRecords().size(), 1);
    }

    // No transport is set, so being queued counts as handed over. The completion finds the record
    // already in the queue, which fixes the order: store first, then call back.
    void completionRunsOnceAfterHandOver()
    {
        int completions = 0;
        bool recordWaiting = false;
        RequestLog::shared().sendLog(
            QStringLiteral("ref"), QStringLiteral("KQMOB10"), QStringLiteral("UI: Face "), [&] {
                ++completions;
                recordWaiting = RequestLog::shared().pendingRecords().size() == 1;
            });
        // The completion has run by the time sendLog returns. The second count, after the event
        // loop has gone quiet, rules out a further call posted for later.
        QCOMPARE(completions, 1);
        QVERIFY(recordWaiting);
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(completions, 1);
    }

    // Records sent from a worker thread must reach the transport on the main thread, in the order
    // they were sent.
    void recordsFromAnotherThreadKeepTheirOrder()
    {
        QStringList codes;
        RequestLog::shared().setTransport([&codes](const QJsonObject &record) {
            // Inside a lambda QVERIFY returns from the lambda alone. On the wrong thread the
            // failure is recorded and no code is appended, so the wait for 51 codes fails too.
            QVERIFY(QThread::currentThread() == qApp->thread());
            codes.append(record.value("data").toObject().value("status_code").toString());
        });
        int completions = 0;
        std::unique_ptr<QThread> thread(QThread::create([&completions] {
            for (int index = 0; index < 50; ++index)
                RequestLog::shared().sendLog(QStringLiteral("KQMOB%1").arg(index), QVariantMap());
            RequestLog::shared().sendLog(
                QStringLiteral("ref"), QStringLiteral("KQMOB50"), QString(), [&completions] { ++completions; });
        }));
        thread->start();
        // The main thread is blocked here, so the completion must have run without its event loop.
        // Joining the worker also makes the plain int safe to read and lets the QThread be
        // destroyed.
        QVERIFY(thread->wait(5000));
        QCOMPARE(completions, 1);
        // The 51 records, codes 0 to 50, can arrive now that the main event loop runs again.
        QVERIFY(waitUntil([&codes] { return codes.size() == 51; }));
        for (int index = 0; index < 51; ++index)
            QCOMPARE(codes.at(index), QStringLiteral("KQMOB%1").arg(index));
    }

    // The length 3 is needed because the literal starts with a zero byte, at which a plain C
    // string would end. The leading zeros must also survive in the hex text.
    void digests()
    {
        QCOMPARE(hexString(QByteArray("\x00\x0f\xff", 3)), QString("000fff"));
        QCOMPARE(hexString(QByteArray()), QString());
        QCOMPARE(
            sha256(QByteArray("abc")), QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // sha256Digest returns the raw 32 bytes, whereas sha256 returns them as 64 hex digits.
        QCOMPARE(sha256Digest(QByteArray("abc")).size(), 32);
        QCOMPARE(sha256(QByteArray()), QString("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    // 3723.045 s after midnight is 1 h, 2 min and 3.045 s. Local time in Kolkata, at UTC+5:30,
    // would read 06:32 instead, and an Egyptian Arabic locale could bring in other digits.
    void utcTimestampIgnoresLocaleAndZone()
    {
        VirtualClock clock; // 2026-01-01T00:00:00Z
        clock.advance(3723.045);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Asia/Kolkata");
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const QString stamp = currentUTCTimestamp();
        // Locale and zone are put back before the comparison, because a failing QCOMPARE leaves
        // the function at once and later tests would run with the changed ones.
        QLocale::setDefault(QLocale::c());
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        QCOMPARE(stamp, QString("2026-01-01 01:02:03.045"));
    }

    // A request made with true looks at the connection 0.3 s later and posts if the network is up
    // at that moment. It looks once: a connection that returns at 0.4 s no longer counts.
    void internetCheckingPopUp()
    {
        VirtualClock clock;
        isInternetConnected = false;
        int posted = 0;
        const auto id = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("InternetCheckingPopUp"), [&posted](const Notification &) { ++posted; });
        requestInternetCheckingPopUp(false);
        requestInternetCheckingPopUp(true); // the network is still down 0.3 s later
        clock.advance(0.4);
        isInternetConnected = true; // back, but too late for that request
        clock.advance(1.0);
        QCOMPARE(posted, 0);

        requestInternetCheckingPopUp(true);
        // 0.29 s is just short of the delay, and 0.02 s more brings the total to 0.31 s, just past
        // it.
        clock.advance(0.29);
        QCOMPARE(posted, 0);
        clock.advance(0.02);
        QCOMPARE(posted, 1);
        // The observer writes to a local by reference, so it has to go before the function ends.
        NotificationCenter::defaultCenter().removeObserver(id);
        isInternetConnected = false;
    }
};

// The application object made here owns the event loop that delivers the worker thread's records,
// and the thread test compares against its thread.
QTEST_MAIN(RequestLogTest)
#include "tst_requestlog.moc"
