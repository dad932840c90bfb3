/*
 * Keeps the README in step with the limits compiled into the kit. The section is read once, before
 * the data rows are used; each row then builds a sentence from the current constants, and the test
 * looks for it in the section. Changing a constant without its sentence, or the wording without
 * its row, makes that row fail.
 */
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace NimbraPro;

// The README's "Known limits" states the limits a host meets as the kit has them.
class KnownLimitsTest : public QObject
{
    Q_OBJECT

    QString section;

private slots:
    void initTestCase()
    {
        // NIMBRA_SOURCE_DIR must be defined as a string literal, since it is joined to the path at
        // compile time.
        QFile readme(QStringLiteral(NIMBRA_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf(QLatin1String("\n## Known limits\n"));
        QVERIFY2(start >= 0, "no Known limits section");
        // Searching from start + 1 keeps the section's own heading from matching. Deeper headings,
        // with three signs or more, do not end the section.
        const qsizetype end = text.indexOf(QLatin1String("\n## "), start + 1);
        // One line per sentence, as a reader sees it.
        section = text.mid(start, end - start).simplified();
    }

    void statesTheKitsLimits_data()
    {
        const QLocale english(QLocale::English);
        const QStringList counts { "none", "one", "two", "three", "four" };
        QTest::addColumn<QString>("sentence");
        // Shifting by 20 divides by 1,048,576, so 5,242,880 bytes read as 5 MiB; a remainder is
        // dropped.
        QTest::newRow("pdf") << QStringLiteral("A PDF the person picks has at most %1 pages and %2 MiB")
                                    .arg(PdfRewrite::MaxPages)
                                    .arg(PdfRewrite::MaxFileBytes >> 20);
        // The English locale groups digits, so 10000 is looked for as "10,000".
        QTest::newRow("picture") << QStringLiteral(
            "a picture at most %1 MiB of file, %2 pixels a side and %3 million pixels")
                                        .arg(PictureDecoder::MaxFileBytes >> 20)
                                        .arg(english.toString(PictureDecoder::MaxSide))
                                        .arg(PictureDecoder::MaxPixels / 1'000'000);
        // As a double, the limit keeps a fraction: 7.5 prints as 7.5 and 8 as 8.
        QTest::newRow("questionnaire file")
            << QStringLiteral("a questionnaire's file is under %1 MiB, and its files together at most %2 MiB")
                   .arg(double(AttachmentRules::PerFileLimitMB))
                   .arg(AttachmentRules::TotalLimitWholeMB);
        QTest::newRow("helper") << QStringLiteral("Each helper has %1 MiB of address space and %2 s of CPU time")
                                       .arg(PdfHelperProtocol::DefaultAddressSpaceMiB)
                                       .arg(PdfHelperProtocol::DefaultCpuSeconds);
        // The bracket stays open because the row matches only the beginning of a longer sentence.
        QTest::newRow("helper's life and watchdog")
            << QStringLiteral("%1 s for its whole life (one idle of its own more than half of %2 s while the kit waits")
                   .arg(PdfHelperProtocol::lifetimeCpuSeconds(PdfHelperProtocol::DefaultCpuSeconds * 1000LL))
                   .arg(PdfHelperProtocol::ProgressPeriodMilliseconds / 1000);
        // The number picks its word by index. Past "four", value() gives an empty string, and the
        // double space that leaves cannot occur in the simplified section, so the row fails until
        // the word is added.
        QTest::newRow("helpers")
            << QStringLiteral("at most %1 run at once").arg(counts.value(PdfHelper::Process::Slots::Most));
    }
    void statesTheKitsLimits()
    {
        QFETCH(QString, sentence);
        // Matches case and punctuation exactly, and prints the expected sentence on failure.
        QVERIFY2(section.contains(sentence), qPrintable(sentence));
    }
};

QTEST_GUILESS_MAIN(KnownLimitsTest)
#include "tst_knownlimits.moc"
