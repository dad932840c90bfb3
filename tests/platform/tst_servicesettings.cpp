/*
 * Exercises the process-wide ServiceSettings: which values a key takes, and how a JSON file and
 * environment variables feed it. The tests share that one object and the process environment, so
 * init() and cleanup() put both back around every test. One rule runs through the loading tests: a
 * refused entry is named in the error and keeps its old value, while good entries beside it still
 * take effect.
 */
#include "NimbraPro/platform/ServiceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;

namespace {
ServiceSettings &settings()
{
    return ServiceSettings::shared();
}

// Writes to a fixed name, so a second call with the same dir replaces the earlier file, and a test
// has to load one before it writes the next. Leaving the function closes the QFile, which flushes
// the content before the caller sees the path. The file goes when dir does, so dir must live until
// the load is over.
QString settingsWriteFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("settings.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}
} // namespace

class TestServiceSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addresses_data();
    void addresses();
    void optionalAddressesMayBeEmptied();
    void textsTakeAnyValue();
    void unknownKeyRefused();
    void defaultsResolveNowhere();
    void fileWithOneBadEntry();
    void unreadableFiles_data();
    void unreadableFiles();
    void environmentNames_data();
    void environmentNames();
    void environmentOverrides();
    // First: the placeholders are reported once per process.
    void placeholderReportedOnce();
    // Has to stay below placeholderReportedOnce(): Qt Test runs slots in the order of their
    // declaration, and these rows call readForVerification() too, which would use up the single
    // report.
    void verificationReadNamesEachProblem_data();
    void verificationReadNamesEachProblem();
    void publicHeaderListsEveryKey();
};

// Qt Test calls this before every data row as well, so one row's accepted address is not the next
// row's starting value.
void TestServiceSettings::init()
{
    settings().resetToDefaults();
}

// Runs after a failed check too, which a line at the end of a test would not. A test that sets a
// further variable must have it removed here, or later tests read it.
void TestServiceSettings::cleanup()
{
    qunsetenv("NIMBRA_API_HOST");
    qunsetenv("NIMBRA_APP_HOST");
    qunsetenv("NIMBRA_LOG_TOKEN_TEXT");
    qunsetenv("NIMBRA_SETTINGS_FILE");
    settings().resetToDefaults();
}

// An empty variable or fileContent leaves that source unset for the row. The first text in named
// picks out the message, and that same message must then contain the whole list, so a key and its
// variable have to be reported together.
void TestServiceSettings::verificationReadNamesEachProblem_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("plain http off loopback") << QByteArray("NIMBRA_APP_HOST") << QByteArray("http://app.example.com")
        << QByteArray() << QStringList { "appHost", "NIMBRA_APP_HOST" };
    QTest::newRow("not an address") << QByteArray("NIMBRA_API_HOST") << QByteArray("api")
        << QByteArray() << QStringList { "apiHost", "NIMBRA_API_HOST" };
    QTest::newRow("file not JSON") << QByteArray() << QByteArray() << QByteArray("apiHost=https://x")
        << QStringList { "NIMBRA_SETTINGS_FILE" };
    QTest::newRow("unknown key in file") << QByteArray() << QByteArray() << QByteArray(R"({"apiHots": "https://x.example"})")
        << QStringList { "NIMBRA_SETTINGS_FILE", "apiHots" };
    // clang-format on
}

void TestServiceSettings::verificationReadNamesEachProblem()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, fileContent);
    QFETCH(QStringList, named);
    QTemporaryDir dir;
    if (!variable.isEmpty())
        qputenv(variable.constData(), value);
    if (!fileContent.isEmpty())
        qputenv("NIMBRA_SETTINGS_FILE", settingsWriteFile(dir, fileContent).toUtf8());
    const QString before = settings().value(ServiceSettings::ApiHost);

    const QStringList messages = settings().readForVerification();
    const QStringList matching = messages.filter(named.first());
    QVERIFY2(!matching.isEmpty(), qPrintable(messages.join('\n')));
    for (const QString &name : named)
        QVERIFY2(matching.first().contains(name), qPrintable(matching.first()));
    // Matters most in the row that sets NIMBRA_API_HOST to "api": the bad value is reported, yet
    // the setting stays as it was.
    QCOMPARE(settings().value(ServiceSettings::ApiHost), before);
    qunsetenv("NIMBRA_API_HOST");
}

void TestServiceSettings::placeholderReportedOnce()
{
    qputenv("NIMBRA_API_HOST", "https://api.example.com");
    // The search for "apiHost " below ends in a space because a report writes the key, a space and
    // then the variable in brackets. Without the space a longer key such as apiHostUS would match
    // as well.
    const QStringList first = settings().readForVerification();
    QCOMPARE(settings().value(ServiceSettings::ApiHost), QStringLiteral("https://api.example.com"));
    // A key that was given is not reported; those left at their placeholders are, each with its
    // variable, on one line.
    QVERIFY(first.filter("apiHost ").isEmpty());
    const QStringList unset = first.filter("not set");
    QCOMPARE(unset.size(), 1);
    QVERIFY(unset.first().contains("appHost (NIMBRA_APP_HOST)"));
    QVERIFY(unset.first().contains("mainSocketHost (NIMBRA_MAIN_SOCKET_HOST)"));
    QVERIFY(unset.first().contains(".invalid"));
    // appHost is still unset at this point, so its absence shows that the report is not repeated,
    // not that the value has changed.
    QVERIFY(settings().readForVerification().filter("appHost").isEmpty());
}

// The rows spell out one rule: https and wss may go to any host, http and ws only to the loopback
// of the same machine, and other schemes nowhere.
void TestServiceSettings::addresses_data()
{
    // clang-format off
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://api.example.com" << true;
    QTest::newRow("https with port and path") << "https://api.example.com:8443/v2" << true;
    QTest::newRow("wss") << "wss://socket.example.com" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http to another loopback address") << "http://127.8.9.10" << true;
    QTest::newRow("http to localhost") << "http://localhost:3000" << true;
    QTest::newRow("http to ::1") << "http://[::1]:9000" << true;
    QTest::newRow("ws to loopback") << "ws://127.0.0.1:9001" << true;
    QTest::newRow("http to a public host") << "http://api.example.com" << false;
    QTest::newRow("ws to a public host") << "ws://socket.example.com" << false;
    QTest::newRow("http to a private address") << "http://10.0.0.1" << false;
    QTest::newRow("http to any address") << "http://0.0.0.0:8080" << false;
    QTest::newRow("http to a look-alike of localhost") << "http://localhost.example.com" << false;
    // The text before the @ is a user name and the host is example.com. The rule must therefore
    // look at the parsed host, not at how the address begins.
    QTest::newRow("http with loopback as user name") << "http://127.0.0.1@example.com" << false;
    QTest::newRow("ftp") << "ftp://files.example.com" << false;
    QTest::newRow("file") << "file:///etc/hosts" << false;
    QTest::newRow("no scheme") << "api.example.com" << false;
    QTest::newRow("no host") << "https://" << false;
    // Refused because apiHost is a required address; optionalAddressesMayBeEmptied() covers a key
    // that may be empty.
    QTest::newRow("empty") << "" << false;
    // clang-format on
}

void TestServiceSettings::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    const QString before = settings().value(ServiceSettings::ApiHost);
    QString error;
    QCOMPARE(settings().setValue(ServiceSettings::ApiHost, address, &error), allowed);
    QCOMPARE(error.isEmpty(), allowed);
    QCOMPARE(settings().value(ServiceSettings::ApiHost), allowed ? address : before);
    if (allowed)
        QCOMPARE(settings().url(ServiceSettings::ApiHost), QUrl(address));
}

// Optional means that an empty text is accepted, not that the address rule is relaxed: plain http
// to a public host is still refused. A real address is stored first so that emptying it is a
// visible change.
void TestServiceSettings::optionalAddressesMayBeEmptied()
{
    QVERIFY(settings().setValue(ServiceSettings::ClientPrivacyPolicyEnglishUrl, "https://client.example.com/privacy"));
    QVERIFY(settings().setValue(ServiceSettings::ClientPrivacyPolicyEnglishUrl, ""));
    QVERIFY(settings().value(ServiceSettings::ClientPrivacyPolicyEnglishUrl).isEmpty());
    QVERIFY(!settings().setValue(ServiceSettings::ClientPrivacyPolicyEnglishUrl, "http://client.example.com/privacy"));
}

// Neither text would pass as an address, so both calls show that the address rule applies by the
// kind of the key. kind() needs only the key, not its value.
void TestServiceSettings::textsTakeAnyValue()
{
    QVERIFY(settings().setValue(ServiceSettings::LogTokenText, "abcdefghijklmnop"));
    QCOMPARE(settings().value(ServiceSettings::LogTokenText), QStringLiteral("abcdefghijklmnop"));
    QVERIFY(settings().setValue(ServiceSettings::SupportEmail, "help@example.com"));
    QCOMPARE(ServiceSettings::kind(ServiceSettings::SupportEmail), ServiceSettings::Kind::Text);
    QCOMPARE(ServiceSettings::kind(ServiceSettings::FrameServerHost), ServiceSettings::Kind::Address);
}

void TestServiceSettings::unknownKeyRefused()
{
    QString error;
    QVERIFY(!settings().setValue("apiHots", "https://api.example.com", &error));
    QVERIFY(error.contains("apiHots"));
    // Reading an unknown key gives an empty text and no error, so a mistyped name comes to light
    // when it is set, not when it is read.
    QVERIFY(settings().value("apiHots").isEmpty());
    QVERIFY(!settings().keys().contains("apiHots"));
}

void TestServiceSettings::defaultsResolveNowhere()
{
    // An unconfigured kit must not reach anybody's real host.
    for (const QString &key : settings().keys()) {
        if (ServiceSettings::kind(key) != ServiceSettings::Kind::Address)
            continue;
        const QUrl url = settings().url(key);
        if (url.isEmpty())
            continue; // an optional address nobody configured
        QVERIFY2(ServiceSettings::isAllowedAddress(url), qPrintable(key));
        // The top-level domain .invalid is reserved and never resolves, so a request made with a
        // default fails at the name lookup. A new address key needs such a default or an empty
        // one.
        QVERIFY2(url.host().endsWith(".invalid"), qPrintable(key + ": " + url.toString()));
    }
    // These defaults are pinned by length alone; another text of the same length would pass.
    QCOMPARE(settings().value(ServiceSettings::LogTokenText).size(), 16);
    QCOMPARE(settings().value(ServiceSettings::IntegrityConstant).size(), 25);
}

// Loading works entry by entry, not all or nothing. Of the four entries one is refused, so
// loadFile() returns false although the other three are already stored. A caller must not read
// false as "nothing changed".
void TestServiceSettings::fileWithOneBadEntry()
{
    QTemporaryDir dir;
    const QString defaultAppHost = settings().value(ServiceSettings::AppHost);
    const QJsonObject object {
        { "apiHost", "https://api.example.com" },
        { "appHost", "http://app.example.com" }, // plain http to a public host
        { "logTokenText", "0123456789abcdef" },
        { "mainSocketHost", "ws://127.0.0.1:7001" },
    };
    const QString path = settingsWriteFile(dir, QJsonDocument(object).toJson());

    QString error;
    QVERIFY(!settings().loadFile(path, &error));
    QVERIFY2(error.contains("appHost"), qPrintable(error));
    QVERIFY(!error.contains("apiHost"));
    QCOMPARE(settings().value(ServiceSettings::ApiHost), QStringLiteral("https://api.example.com"));
    QCOMPARE(settings().value(ServiceSettings::AppHost), defaultAppHost);
    QCOMPARE(settings().value(ServiceSettings::LogTokenText), QStringLiteral("0123456789abcdef"));
    QCOMPARE(settings().value(ServiceSettings::MainSocketHost), QStringLiteral("ws://127.0.0.1:7001"));

    // Unknown keys and values that are no text are reported one by one too.
    const QString second
        = settingsWriteFile(dir, R"({"supportEmail": "a@example.com", "nope": "x", "stagingApiHost": 5})");
    // "nope" is no known key and 5 is a JSON number, not a text. Both names must be in the one
    // error, so reading goes on after the first problem.
    QVERIFY(!settings().loadFile(second, &error));
    QVERIFY2(error.contains("nope") && error.contains("stagingApiHost"), qPrintable(error));
    QCOMPARE(settings().value(ServiceSettings::SupportEmail), QStringLiteral("a@example.com"));

    const QString good = settingsWriteFile(dir, R"({"backOfficeUrl": "https://office.example.com"})");
    // Still holds the text of the load before, which would make the check for an empty error
    // meaningless.
    error.clear();
    QVERIFY(settings().loadFile(good, &error));
    QVERIFY(error.isEmpty());
}

// Here the file as a whole is unusable, so no entry is applied. The array is valid JSON, but
// without an object at the top there are no keys to read.
void TestServiceSettings::unreadableFiles_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not JSON") << QByteArray("apiHost = https://x") << true;
    QTest::newRow("array") << QByteArray(R"(["https://api.example.com"])") << true;
    // clang-format on
}

void TestServiceSettings::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = exists ? settingsWriteFile(dir, content) : dir.filePath("missing.json");
    const QString before = settings().value(ServiceSettings::ApiHost);
    QString error;
    QVERIFY(!settings().loadFile(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(settings().value(ServiceSettings::ApiHost), before);
}

// An underscore goes before each new word, and a run of capitals counts as one word: apiHostUS
// ends in HOST_US, where splitting at every capital would give HOST_U_S.
void TestServiceSettings::environmentNames_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("two words") << "apiHost" << "NIMBRA_API_HOST";
    QTest::newRow("trailing capitals") << "apiHostUS" << "NIMBRA_API_HOST_US";
    QTest::newRow("three words") << "logTokenText" << "NIMBRA_LOG_TOKEN_TEXT";
    QTest::newRow("url") << "backOfficeUrl" << "NIMBRA_BACK_OFFICE_URL";
    // clang-format on
}

void TestServiceSettings::environmentNames()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(ServiceSettings::environmentName(key), name);
}

// The file sets two keys and a variable sets one of them again, so apiHost shows which source wins
// and logTokenText shows that the file was read at all.
void TestServiceSettings::environmentOverrides()
{
    QTemporaryDir dir;
    const QString path
        = settingsWriteFile(dir, R"({"apiHost": "https://from-file.example.com", "logTokenText": "fromfile12345678"})");
    qputenv("NIMBRA_SETTINGS_FILE", path.toUtf8());
    qputenv("NIMBRA_API_HOST", "http://127.0.0.1:4567");

    QString error;
    QVERIFY2(settings().loadEnvironment(&error), qPrintable(error));
    // The variable of a key wins over the file.
    QCOMPARE(settings().value(ServiceSettings::ApiHost), QStringLiteral("http://127.0.0.1:4567"));
    QCOMPARE(settings().value(ServiceSettings::LogTokenText), QStringLiteral("fromfile12345678"));

    const QString appHostBefore = settings().value(ServiceSettings::AppHost);
    qputenv("NIMBRA_APP_HOST", "http://app.example.com");
    // The file and NIMBRA_API_HOST are still set and are read again. Only appHost is refused, and
    // the result is false even though the rest loads.
    QVERIFY(!settings().loadEnvironment(&error));
    QVERIFY2(error.contains("appHost"), qPrintable(error));
    QCOMPARE(settings().value(ServiceSettings::AppHost), appHostBefore);
    QCOMPARE(settings().value(ServiceSettings::ApiHost), QStringLiteral("http://127.0.0.1:4567"));
}

// Searches the header's source text, so a key added to ServiceSettings without being listed there,
// together with its variable, fails here. The header is found through the source directory
// compiled into the test.
void TestServiceSettings::publicHeaderListsEveryKey()
{
    // A host sees the settings only through the installed entry header.
    QFile header(QStringLiteral(NIMBRA_SOURCE_DIR "/NimbraPro/Nimbra.h"));
    QVERIFY(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    for (const QString &key : settings().keys()) {
        // The word boundaries keep a longer name from standing in for a shorter one: apiHostUS
        // does not count as a mention of apiHost.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(key))), qPrintable(key));
        QVERIFY2(text.contains(ServiceSettings::environmentName(key)), qPrintable(key));
    }
}

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "tst_servicesettings.moc"
