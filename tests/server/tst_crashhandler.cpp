/*
 * Lets a helper program crash in a forked child and then plays the next start in this process,
 * where CrashHandler::sendStoredReport() finds what the child left and posts it to the simulated
 * server. The two processes share a temporary defaults file and a marker file, whose paths go to
 * the child as arguments. Other tests need no crash and store a report built by handleSignal() or
 * handleException(). The reply decides whether the stored report is removed, and it is handled
 * after the request has arrived, so tests wait again before they look at the store.
 */
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/CrashHandler.h"
#include "NimbraPro/server/DeviceModel.h"
#include "ServerFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Sim::Reply;
using ServiceEndpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// How the child ended: by a signal or by an exit code, not both. The initial values, no signal and
// exit code -1, also stand for a child that could not be started or waited for.
struct ChildOutcome
{
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
};

// Holds a letter outside ASCII, so the reference shows that the text survives the command line,
// the report and the JSON as UTF-8.
const QString crashId = QString::fromUtf8("enc-\xc3\xa9-crash");

} // namespace

// Reports written by a process that really crashes, then posted at the next start and
// removed once the service accepts them.
class CrashHandlerTest : public QObject
{
    Q_OBJECT

    ServerFixture fixture;
    // Made anew for every test and dropped in cleanup(), so that no stored report passes from one
    // test to the next.
    std::unique_ptr<TemporaryDefaults> defaults;
    // Lives as long as the test object, not for one test, which is why init() has to remove the
    // marker.
    QTemporaryDir scratch;

    // Runs the helper program in the given mode and blocks until it has ended. A real process is
    // needed because the signals under test kill it.
    ChildOutcome runChild(const QByteArray &mode)
    {
        // The arguments are prepared before fork(): in the child of a process with several threads
        // just a small set of functions may be called before execl(), and allocating memory is not
        // among them.
        const QByteArray defaultsPath = QFile::encodeName(defaults->path());
        const QByteArray markerPath = QFile::encodeName(scratch.filePath("marker"));
        const QByteArray id = crashId.toUtf8();
        const pid_t pid = fork();
        if (pid == 0) {
            // The list ends in a null pointer with a pointer type, because a bare null constant in
            // a variable argument list may be passed as an int.
            execl(NIMBRA_CRASH_CHILD, "crash_child", defaultsPath.constData(), mode.constData(), id.constData(),
                markerPath.constData(), static_cast<char *>(nullptr));
            // Reached just when execl() failed. _exit() skips the exit handlers copied from the
            // parent, and 127 shows up as an exit code, so a missing helper fails the checks for a
            // signal.
            _exit(127);
        }
        ChildOutcome outcome;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return outcome;
        outcome.signaled = WIFSIGNALED(status);
        // The signal number and the exit code have a meaning only for their own kind of ending, so
        // the other one is set to its neutral value, 0 or -1.
        outcome.signal = outcome.signaled ? WTERMSIG(status) : 0;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    // What the child wrote while it ran. A missing file and an empty one both give an empty text.
    QString marker() const
    {
        QFile file(scratch.filePath("marker"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the kit's part of a start-up and returns the report the service received.
    QJsonObject postedReport()
    {
        // Requests add up within a test, so the wait is for one more than before. Otherwise a
        // second call in the same test would return the first report again.
        const int before = fixture.endpoints->requests(ServiceEndpoint::ErrorReport).size();
        CrashHandler::sendStoredReport();
        if (!waitUntil([&] { return fixture.endpoints->requests(ServiceEndpoint::ErrorReport).size() > before; }))
            return QJsonObject();
        const Sim::Request request = fixture.endpoints->requests(ServiceEndpoint::ErrorReport).last();
        // The report has to be sent as JSON and without credentials. A wrong header gives the same
        // empty object as a report that did not come, and the caller's comparison fails.
        if (request.header("Content-Type") != "application/json" || !request.header("Authorization").isEmpty())
            return QJsonObject();
        return request.json().object();
    }

    // Tells whether a report is waiting in the defaults, which is a different place from the file
    // at pendingReportPath() that a crash writes.
    static bool stored() { return UserDefaults::standard().contains(QLatin1String(CrashHandler::StorageKey)); }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }
    void init()
    {
        fixture.setUp();
        defaults = std::make_unique<TemporaryDefaults>();
        QFile::remove(scratch.filePath("marker"));
    }
    void cleanup()
    {
        QVERIFY(NimbraPro::Testing::waitForQuiet()); // replies of this test's uploads land here, not in the next test
        // A test that stops at a failed check may not have sent its report yet; its file would
        // otherwise be posted by the next test.
        QFile::remove(CrashHandler::pendingReportPath());
        defaults.reset();
    }

    void signalCrashIsReportedAtTheNextStart_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("marker");
        QTest::newRow("segmentation fault")
            << QByteArray("segv") << int(SIGSEGV) << "Segmentation fault - illegal memory access"
            << "";
        QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT) << "Abort signal - app called abort()"
                               << "";
        QTest::newRow("floating point") << QByteArray("fpe") << int(SIGFPE) << "Floating point exception"
                                        << "";
        // The exception's report is replaced by that of the abort that follows it.
        QTest::newRow("exception, then abort")
            << QByteArray("exception") << int(SIGABRT) << "Abort signal - app called abort()"
            << "";
        // The text in the marker shows that the handler installed before the kit's still runs, and
        // the signal shows that the process dies all the same.
        QTest::newRow("earlier handler kept")
            << QByteArray("previous-handler") << int(SIGSEGV) << "Segmentation fault - illegal memory access"
            << "previous handler ran\n";
    }
    void signalCrashIsReportedAtTheNextStart()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, signal);
        QFETCH(QString, reason);
        // This local hides the member function of the same name, hence this->marker() below.
        QFETCH(QString, marker);

        const ChildOutcome outcome = runChild(mode);
        // The crash goes on to the system: the process dies of the signal itself.
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, signal);
        QCOMPARE(this->marker(), marker);
        // The crash leaves a file; the next start takes it over. After postedReport() the file has
        // to be gone.
        QVERIFY(QFile::exists(CrashHandler::pendingReportPath()));

        const QJsonObject report = postedReport();
        // The complete set of entries, in the order in which QJsonObject sorts them: capital
        // letters before small ones.
        QCOMPARE(report.keys(),
            QStringList({ "Crash Reason", "Device Model", "Filtered Stack Trace", "OS Version", "Signal",
                "initiated_source", "initiated_source_version", "reference" }));
        QCOMPARE(report.value("Signal").toInt(), signal);
        QCOMPARE(report.value("Crash Reason").toString(), reason);
        QCOMPARE(report.value("reference").toString(), crashId);
        // The machine and its system as they are, not as a phone's.
        QCOMPARE(report.value("Device Model").toString(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(report.value("OS Version").toString(), QSysInfo::prettyProductName());
        QCOMPARE(report.value("initiated_source").toString(), QString("ios_ruzido"));
        QCOMPARE(report.value("initiated_source_version").toString(), QString("1.3.14"));
        // The one frame of the kit's code where it crashed; the handler's own frames, in the
        // same library, are not listed.
        const QJsonArray stack = report.value("Filtered Stack Trace").toArray();
        QCOMPARE(stack.size(), 1);
        QVERIFY2(stack.first().toString().contains("NimbraPro"), qPrintable(stack.first().toString()));

        QVERIFY(!QFile::exists(CrashHandler::pendingReportPath()));
        // postedReport() returns once the request has arrived, which can be before the reply is
        // handled, so the removal is waited for.
        QVERIFY(waitUntil([] { return !stored(); })); // accepted with 201: removed
    }

    // In these modes the report of the exception is the one that remains. A thrown int carries no
    // message, so its reason is the fixed text "No reason".
    void exceptionReport_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("exception");
        QTest::addColumn<QString>("reason");
        QTest::newRow("with a reason") << QByteArray("exception-only") << "std::runtime_error"
                                       << "the flux capacitor broke";
        QTest::newRow("no reason") << QByteArray("exception-no-reason") << "int"
                                   << "No reason";
    }
    void exceptionReport()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, exception);
        QFETCH(QString, reason);
        const ChildOutcome outcome = runChild(mode);
        // An exception that nobody catches ends in abort(), so the signal is SIGABRT although the
        // report speaks of an exception.
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, int(SIGABRT));
        const QJsonObject report = postedReport();
        // Exception, Reason and User Info take the place of Signal and Crash Reason. A report has
        // one set or the other.
        QCOMPARE(report.keys(),
            QStringList({ "Device Model", "Exception", "Filtered Stack Trace", "OS Version", "Reason", "User Info",
                "initiated_source", "initiated_source_version", "reference" }));
        QCOMPARE(report.value("Exception").toString(), exception);
        QCOMPARE(report.value("Reason").toString(), reason);
        QCOMPARE(report.value("User Info").toObject(), QJsonObject());
        QCOMPARE(report.value("reference").toString(), crashId);
        QCOMPARE(report.value("Filtered Stack Trace").toArray().size(), 1); // the throw, not the handler
    }

    // A crash in the host's own code is reported (the handlers are the process's) without a
    // line of the kit's: nothing in it points at the kit.
    void crashOutsideTheKitListsNoKitFrame_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("kind");
        QTest::newRow("segmentation fault") << QByteArray("host-segv") << int(SIGSEGV) << "Signal";
        QTest::newRow("abort") << QByteArray("host-abort") << int(SIGABRT) << "Signal";
        QTest::newRow("exception, then abort") << QByteArray("host-exception") << int(SIGABRT) << "Signal";
        QTest::newRow("exception") << QByteArray("host-exception-only") << int(SIGABRT) << "Exception";
    }
    void crashOutsideTheKitListsNoKitFrame()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, signal);
        QFETCH(QString, kind);
        const ChildOutcome outcome = runChild(mode);
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, signal);
        const QJsonObject report = postedReport();
        QVERIFY2(report.contains(kind), qPrintable(QJsonDocument(report).toJson()));
        QCOMPARE(report.value("reference").toString(), crashId);
        // Checked first because toArray() gives an empty array for a missing entry too. The list
        // has to be there and be empty.
        QVERIFY2(report.value("Filtered Stack Trace").isArray(), qPrintable(QJsonDocument(report).toJson()));
        QCOMPARE(report.value("Filtered Stack Trace").toArray(), QJsonArray());
    }

    // A write on a broken pipe must leave the process to the host's own choice and produce no
    // report. The marker shows how far the child got: "alive" is missing when the signal ended it.
    void brokenPipeIsNoCrash_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("marker");
        QTest::newRow("host ignores it") << QByteArray("sigpipe-ignored") << 0 << "alive\n";
        QTest::newRow("host handles it") << QByteArray("sigpipe-handled") << 0
                                         << "host handler ran\nhost handler ran\nalive\n";
        // Without a handler of the host's the process ends as it would without the kit.
        QTest::newRow("default action") << QByteArray("sigpipe-default") << int(SIGPIPE) << "";
        // Qt's network layer ignores SIGPIPE for the whole process when it opens its first socket:
        // from then on neither the host's handler nor the kit's runs on a broken pipe.
        QTest::newRow("host handles it, Qt's network started")
            << QByteArray("sigpipe-handled-network") << 0 << "alive\n";
    }
    void brokenPipeIsNoCrash()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, signal);
        QFETCH(QString, marker);
        const ChildOutcome outcome = runChild(mode);
        QCOMPARE(outcome.signal, signal);
        // A process that survives exits with 0; one killed by the signal has no exit code and
        // keeps -1.
        QCOMPARE(outcome.exitCode, signal ? -1 : 0);
        QCOMPARE(this->marker(), marker);
        QVERIFY(!QFile::exists(CrashHandler::pendingReportPath()));
        // A start is played although there is no file, to show that nothing is posted from the
        // defaults either.
        CrashHandler::sendStoredReport();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(fixture.endpoints->requests(ServiceEndpoint::ErrorReport).isEmpty());
    }

    // Two crashes without a start between them: there is room for one waiting report, and the
    // second crash replaces the first.
    void twoCrashesLeaveTheLaterReport()
    {
        QCOMPARE(runChild("segv").signal, int(SIGSEGV));
        QCOMPARE(runChild("fpe").signal, int(SIGFPE));
        QCOMPARE(postedReport().value("Signal").toInt(), int(SIGFPE));
    }

    void reportNotAcceptedIsKeptAndSentAgain_data()
    {
        QTest::addColumn<Reply>("reply");
        // Three ways of not being accepted: an error status, a status that is neither success nor
        // error, and no reply at all. A report is kept in all of them.
        QTest::newRow("server error") << Sim::ServiceEndpoints::errorReply("busy", 500);
        QTest::newRow("redirect status") << Reply::text(304, "");
        QTest::newRow("dropped") << Reply::dropped();
    }
    void reportNotAcceptedIsKeptAndSentAgain()
    {
        QFETCH(Reply, reply);
        QVERIFY(
            CrashHandler::storeReport(CrashHandler::handleSignal(SIGBUS, QStringList { "libNimbraPro.so(x) [0x1]" })));
        // Every try of this start gets the reply (the network stack may resend a dropped request).
        fixture.endpoints->script(ServiceEndpoint::ErrorReport, reply, 0);
        // The warning is written just for a failed transfer. Registering it for the other rows
        // would fail them, because Qt Test insists that an expected message comes.
        if (reply.drop)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error sending crash log: "));
        QCOMPARE(postedReport().value("Signal").toInt(), int(SIGBUS));
        // The report has arrived but its reply may not have; the store is looked at after the
        // reply has had its effect.
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(stored());
        // The next start sends it again; this time it is accepted.
        fixture.endpoints->clearScripts();
        const QJsonObject again = postedReport();
        QCOMPARE(again.value("Crash Reason").toString(), QString("Bus error - invalid memory access"));
        QCOMPARE(again.value("Filtered Stack Trace").toArray(), QJsonArray { "libNimbraPro.so(x) [0x1]" });
        QVERIFY(waitUntil([] { return !stored(); }));
    }

    // An acceptance may remove just the report that was sent. The order matters: the first report
    // is on its way, a second is stored while the server holds back its reply, and then the
    // acceptance of the first comes in.
    void acceptanceOfAnOlderReportKeepsANewerOne()
    {
        QVERIFY(CrashHandler::storeReport(CrashHandler::handleSignal(SIGBUS, QStringList())));
        Reply slowAcceptance = Reply::json(201, QJsonDocument(QJsonObject { { "error", false } }));
        // The delay leaves time to store the second report before the reply arrives.
        slowAcceptance.delayMs = 150;
        fixture.endpoints->script(ServiceEndpoint::ErrorReport, slowAcceptance, 1);
        CrashHandler::sendStoredReport();
        // Without this wait the second report could replace the first before it was sent, and
        // there would be no older one to accept.
        QVERIFY(waitUntil([this] { return fixture.endpoints->requests(ServiceEndpoint::ErrorReport).size() == 1; }));
        QVERIFY(CrashHandler::storeReport(CrashHandler::handleSignal(SIGILL, QStringList())));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(stored());
        QCOMPARE(CrashHandler::storedReport()->value("Signal").toInt(), int(SIGILL));
    }

    // The credentials are masked wherever they occur: in the reason, the user info and the stack
    // lines. The globals have to be set before storeReport(), since their values are what is
    // searched for.
    void reportsAreRedacted()
    {
        clientId = QStringLiteral("client-7");
        secretKey = QStringLiteral("s3cr3t-key-value");
        // The Base64 form that a Basic header carries. It does not contain the secret as readable
        // text, so it needs masking of its own.
        const QString basic = QString::fromLatin1(QByteArray("client-7:s3cr3t-key-value").toBase64());
        const QVariantMap report
            = CrashHandler::handleException("std::runtime_error", QStringLiteral("login with s3cr3t-key-value failed"),
                QVariantMap { { "Secret-Key", "anything" }, { "header", "Basic " + basic } },
                { "libNimbraPro.so key=s3cr3t-key-value" });
        QVERIFY(CrashHandler::storeReport(report));
        // Looks at the stored text itself: the masking has to happen before the report is written,
        // not just when it is posted.
        const QByteArray storedText
            = UserDefaults::standard().value(QLatin1String(CrashHandler::StorageKey)).toByteArray();
        QVERIFY(!storedText.isEmpty());
        QVERIFY(!storedText.contains("s3cr3t-key-value"));
        QVERIFY(!storedText.contains(basic.toLatin1()));

        const QJsonObject posted = postedReport();
        QCOMPARE(posted.value("Reason").toString(), QString("login with *** failed"));
        // Masked because of its name, as the value "anything" is no known secret. The header entry
        // keeps the word Basic and loses what follows.
        QCOMPARE(posted.value("User Info").toObject().value("Secret-Key").toString(), QString("***"));
        QCOMPARE(posted.value("User Info").toObject().value("header").toString(), QString("Basic ***"));
        QCOMPARE(posted.value("Filtered Stack Trace").toArray(), QJsonArray { "libNimbraPro.so key=***" });
        QVERIFY(waitUntil([] { return !stored(); })); // the redacted report is the one accepted
        // Cleared because they are globals and would go on being masked in later reports.
        clientId.clear();
        secretKey.clear();
    }

    // A stored value that is not JSON gives a warning, is not posted and stays where it is.
    void unreadableStoredReportIsLeftAlone()
    {
        UserDefaults::standard().set(QLatin1String(CrashHandler::StorageKey), QByteArray("{not json"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to retrieve crash log from UserDefaults: "));
        CrashHandler::sendStoredReport();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(fixture.endpoints->requests(ServiceEndpoint::ErrorReport).isEmpty());
        QVERIFY(stored());
    }

    void reportsInOrdinaryContext()
    {
        // Of these four lines just the second passes the filter, which looks for NimbraPro in
        // exactly this spelling: the last one has it in small letters and is dropped.
        const QStringList stack { "0 host 0x1 main", "1 libNimbraPro.so.1 0x2 NimbraPro::Result::show",
            "2 libc.so.6 0x3", "3 libnimbrapro 0x4 lower case" };
        // Building a report has no side effect on the process, so the functions can be called here
        // with a stack made up for the purpose.
        const QVariantMap signalReport = CrashHandler::handleSignal(SIGPIPE, stack);
        QVERIFY(!signalReport.contains("Exception") && !signalReport.contains("Reason")
            && !signalReport.contains("User Info"));
        QCOMPARE(
            signalReport.value("Crash Reason").toString(), QString("Broken pipe - write on a pipe with no readers"));
        QCOMPARE(signalReport.value("Filtered Stack Trace").toStringList(), QStringList { stack.at(1) });
        const QVariantMap exceptionReport
            = CrashHandler::handleException("E", QString(), QVariantMap { { "k", "v" } }, { stack.at(0) });
        QVERIFY(!exceptionReport.contains("Signal") && !exceptionReport.contains("Crash Reason"));
        QCOMPARE(exceptionReport.value("Reason").toString(), QString()); // an empty reason stays empty
        QCOMPARE(exceptionReport.value("User Info").toMap(), QVariantMap({ { "k", "v" } }));
        QVERIFY(exceptionReport.value("Filtered Stack Trace").toStringList().isEmpty());
        QCOMPARE(CrashHandler::crashReason(SIGILL), QString("Illegal instruction - illegal hardware instruction"));
        // A signal without a text of its own gives an empty reason.
        QCOMPARE(CrashHandler::crashReason(SIGTERM), QString());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(CrashHandlerTest)
#include "tst_crashhandler.moc"
