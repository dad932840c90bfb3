// One keystroke of a name field of the OCR form taking a 100-character paste (letter set and
// length in user characters) against a bare copy of the proposed text to UCS-4, in the same run.
// Goal: the paste at most 200 us (the median); the bench fails when it is missed.
#include "BenchGoals.h"
#include "NimbraPro/scenes/ocr/OCRFormRules.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int rounds = 20000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 100 letters of several scripts, all in the name letter set.
QString paste()
{
    const QString pieces = QStringLiteral("Jos\u00e9 \u0418\u0432\u0430\u043d \u0645\u062d\u0645\u062f "
                                          "\u0905\u091c\u092f \u4f60\u597d asa ");
    QString text;
    while (text.size() < 100)
        text += pieces;
    return text.left(100);
}

} // namespace

class OCRFilterBench : public QObject
{
    Q_OBJECT

private slots:
    void pasteAgainstCopy()
    {
        const QString text = paste();
        QVERIFY(OCRFormRules::acceptsEdit(OCRFormRules::TextInputKind::name, QString(), 0, 0, text));

        std::vector<double> filterTimes;
        std::vector<double> copyTimes;
        qint64 sink = 0;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            timer.start();
            sink += OCRFormRules::acceptsEdit(OCRFormRules::TextInputKind::name, QString(), 0, 0, text);
            filterTimes.push_back(double(timer.nsecsElapsed()));

            timer.start();
            QString proposed;
            proposed.replace(0, 0, text);
            sink += proposed.toUcs4().size();
            copyTimes.push_back(double(timer.nsecsElapsed()));
        }
        const double filter = median(filterTimes);
        const double copy = median(copyTimes);
        const Bench::Verdict verdict = Bench::medianAtMost(filterTimes, 200000.0);
        qInfo("name filter, 100-character paste: median %.1f us (goal at most 200 us: %s); bare copy %.2f us; ratio "
              "%.1f (%lld)",
            filter / 1000.0, Bench::text(verdict), copy / 1000.0, filter / copy, sink);
        QVERIFY2(Bench::met(verdict), "the name filter takes longer than 200 us for a paste");
    }
};

QTEST_GUILESS_MAIN(OCRFilterBench)
#include "bench_ocrfilter.moc"
