// What exhausts the PDF helper is its document's verdict, decided by the helper itself: a stack
// that overflows in a recursion no bound catches, or an abort after the allocator refused memory
// in the same answer (poppler's allocator aborts then; so do others), answers "refused, too large"
// and exits. Any other abort or fault stays a death by its signal, for the kit to take as a crash. A stand-in confined and watched by the helper's own
// start-up ends each way.
#include "NimbraPro/platform/PdfHelperProtocol.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace NimbraPro;

namespace {

QByteArray tooLargeAnswer()
{
    QByteArray answer;
    for (const std::uint32_t number : { std::uint32_t(PdfHelperProtocol::Answer::refused), std::uint32_t(4),
             std::uint32_t(PdfHelperProtocol::Refusal::tooLarge) }) {
        for (int shift = 0; shift < 32; shift += 8)
            answer += char((number >> shift) & 0xff);
    }
    return answer;
}

} // namespace

class PdfExhaustionTest : public QObject
{
    Q_OBJECT

private slots:
    void endedAsItsCause_data()
    {
        QTest::addColumn<QString>("ending");
        // The signal it dies of; 0: it answers too large and exits.
        QTest::addColumn<int>("signal");
        QTest::newRow("its stack overflowing") << QStringLiteral("overflow") << 0;
        QTest::newRow("poppler's allocation refused") << QStringLiteral("refused-allocation") << 0;
        QTest::newRow("a mapping of memory refused") << QStringLiteral("mapping-refused") << 0;
        QTest::newRow("an abort") << QStringLiteral("abort") << int(SIGABRT);
        // A reader may free and allocate before it gives up on a refused allocation by aborting:
        // within the answer, the abort is the refusal's.
        QTest::newRow("an abort after a refusal in the same answer")
            << QStringLiteral("abort-after-refusal-handled") << 0;
        QTest::newRow("an abort an answer after a refusal")
            << QStringLiteral("abort-an-answer-after-a-refusal") << int(SIGABRT);
        QTest::newRow("a fault elsewhere") << QStringLiteral("fault") << int(SIGSEGV);
    }

    void endedAsItsCause()
    {
        QFETCH(QString, ending);
        QFETCH(int, signal);
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/exhaustion-probe"), { ending });
        QVERIFY(probe.waitForFinished(-1));
        const QByteArray answer = probe.readAllStandardOutput();
        if (signal == 0) {
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
            QCOMPARE(answer, tooLargeAnswer());
        } else {
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
            QCOMPARE(probe.exitCode(), signal);
            QVERIFY(answer.isEmpty());
        }
    }
};

QTEST_MAIN(PdfExhaustionTest)
#include "tst_pdfexhaustion.moc"
