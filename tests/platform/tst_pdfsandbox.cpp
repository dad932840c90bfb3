// The PDF helper reaches nothing it does not need. Started by the kit either way, it runs with no
// new privileges, no capability and a system-call filter; and a stand-in confined by the same
// code is refused each call the filter is for, with an error rather than its end, while it still
// reads files, starts threads, uses a CPU-time timer, maps memory and writes its output.
#include "support/PictureBombs.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfOneShotHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <linux/capability.h>

using namespace NimbraPro;

namespace {

// The fields of /proc/<process>/status.
QHash<QByteArray, QByteArray> processStatus(const QString &process)
{
    QHash<QByteArray, QByteArray> fields;
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// What the stand-in reported: each call's result (0 or errno), its exit, and its last line.
struct ProbeRun
{
    QHash<QByteArray, int> results;
    QByteArray lastLine;
    bool endedNormally = false;
    int exitCode = -1;
    QByteArray output;
};

ProbeRun runProbe(const QString &mode)
{
    ProbeRun run;
    QTemporaryDir folder;
    if (!folder.isValid())
        return run;
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sandbox-probe"), { mode, folder.path() });
    if (!probe.waitForFinished(20000))
        return run;
    run.output = probe.readAllStandardOutput();
    run.endedNormally = probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    for (const QByteArray &line : run.output.split('\n')) {
        if (line.isEmpty())
            continue;
        run.lastLine = line;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            run.results.insert(parts.at(0), parts.at(1).toInt());
    }
    return run;
}

// Each call the stand-in makes, and what it gives confined: the error the confinement answers
// with, or 0 for a call that is allowed.
QList<QPair<QByteArray, int>> probeCalls()
{
    QList<QPair<QByteArray, int>> calls;
    for (const char *call : { "socket", "socket-unix", "connect", "bind", "listen", "accept", "accept4", "execve",
             "execveat", "fork", "vfork", "clone-process", "rename", "renameat", "renameat2", "unlink", "unlinkat",
             "mkdir", "mkdirat", "rmdir", "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmod",
             "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "mknod", "mknodat", "ptrace",
             "process_vm_readv", "process_vm_writev", "pidfd_getfd", "io_uring_setup", "io_uring_enter",
             "io_uring_register", "unshare", "setns", "kill-other", "kill-group", "tgkill-other", "tkill" })
        calls.append({ call, EPERM });
    for (const char *call : { "open-write", "open-read-write", "open-create", "open-truncate", "openat-write",
             "openat-read-write", "openat-create", "openat-truncate", "openat-temporary", "creat" })
        calls.append({ call, EACCES });
    // Their arguments are out of the filter's sight: the C library falls back on clone and openat.
    calls.append({ "clone3", ENOSYS });
    calls.append({ "openat2", ENOSYS });
    for (const char *call : { "read", "thread", "cpu-timer", "memory", "kill-self", "tgkill-self" })
        calls.append({ call, 0 });
    return calls;
}

} // namespace

class PdfSandboxTest : public QObject
{
    Q_OBJECT

    ProbeRun m_confined;
    ProbeRun m_bare;

private slots:
    void initTestCase()
    {
        m_confined = runProbe(QStringLiteral("confined"));
        m_bare = runProbe(QStringLiteral("bare"));
    }

    void cleanup()
    {
        PdfHelper::stopAll();
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 10000));
    }

    // A real helper, started as a view starts it (QProcess) and as a worker's check does
    // (posix_spawn), once it has answered.
    void helperConfined_data()
    {
        QTest::addColumn<bool>("view");
        QTest::newRow("a view's helper") << true;
        QTest::newRow("a worker's helper") << false;
    }

    void helperConfined()
    {
        QFETCH(bool, view);
        PdfRenderSession session;
        std::unique_ptr<PdfHelper::OneShotHelper> worker;
        if (view) {
            QSignalSpy opened(&session, &PdfRenderSession::opened);
            session.open(PictureBombs::smallPdf());
            QVERIFY(opened.wait(10000));
        } else {
            worker = std::make_unique<PdfHelper::OneShotHelper>(PdfHelper::CancelFlag());
            QCOMPARE(worker->open(PictureBombs::smallPdf()).verdict, PdfRewrite::Verdict::fine);
        }
        const QList<qint64> ids = PdfHelper::runningProcessIds();
        QCOMPARE(ids.size(), 1);
        const QHash<QByteArray, QByteArray> status = processStatus(QString::number(ids.first()));
        QCOMPARE(status.value("Seccomp"), QByteArray("2"));
        QCOMPARE(status.value("NoNewPrivs"), QByteArray("1"));
        const QByteArray none("0000000000000000");
        for (const char *set : { "CapEff", "CapPrm", "CapInh", "CapAmb" })
            QCOMPARE(status.value(set), none);
        // The bounding set is emptied by a process that may (as root, CAP_SETPCAP), as this one.
        const bool maySetBounding
            = processStatus(QStringLiteral("self")).value("CapEff").toULongLong(nullptr, 16) & (1ull << CAP_SETPCAP);
        if (maySetBounding)
            QCOMPARE(status.value("CapBnd"), none);
    }

    // Each call the confinement is for fails with its error, and bare the same call does not fail
    // so: that error is the confinement's. What it allows still works.
    void probedCalls_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("confined");
        for (const auto &[call, confined] : probeCalls())
            QTest::newRow(call.constData()) << call << confined;
    }

    void probedCalls()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, confined);
        QVERIFY2(m_confined.results.contains(call), m_confined.output.constData());
        QCOMPARE(m_confined.results.value(call), confined);
        if (confined == 0)
            return;
        QVERIFY2(m_bare.results.contains(call), m_bare.output.constData());
        QVERIFY2(m_bare.results.value(call) != confined, qPrintable(QString::number(m_bare.results.value(call))));
    }

    // Refused, not ended: the stand-in reports every call and ends of itself. It makes no call
    // the table above leaves out.
    void probeEndsOfItself()
    {
        QVERIFY2(m_confined.endedNormally && m_confined.exitCode == 0, m_confined.output.constData());
        QCOMPARE(m_confined.lastLine, QByteArray("done"));
        QCOMPARE(m_confined.results.size(), probeCalls().size());
        QVERIFY2(m_bare.endedNormally && m_bare.exitCode == 0, m_bare.output.constData());
    }
};

QTEST_MAIN(PdfSandboxTest)
#include "tst_pdfsandbox.moc"
