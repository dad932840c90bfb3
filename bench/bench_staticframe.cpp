// The static-frame check at 1920x1080: one comparison pass (the eighth sample against the seven
// kept) against a scalar max-difference loop over the same seven pairs and a memcpy of the same
// buffers, in the same rounds; the crop of a captured frame to the window against a bare
// QImage::copy of the region; and the memory that seven kept 1080p frames take.
//
// The pass is judged against the memcpy of its round: both stream the same seven frames through
// memory, so their ratio is the pass's own cost whatever the machine's load does to either.
#include "BenchGoals.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/StaticFrameCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace NimbraPro;

namespace {

constexpr int passRounds = 21;
// A pass reads eight frames where the memcpy reads seven and writes seven, and compares as it
// reads; what it costs beyond that is the check's own.
constexpr double goalPassToCopy = 1.5;

// A camera-like frame: a gradient with sensor noise of a few levels, so no two frames are
// equal but every difference stays under the threshold (the pass reads every pixel).
QImage makeFrame(quint32 seed)
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int noise = int(random.bounded(9u));
            line[x] = qRgb((x / 8 + noise) & 0xff, (y / 5 + noise) & 0xff, (x + y) / 16 % 200 + noise);
        }
    }
    return frame;
}

int scalarMaxDifference(const QImage &a, const QImage &b)
{
    int maximum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            maximum = std::max({ maximum, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                std::abs(qBlue(p[x]) - qBlue(q[x])) });
        }
    }
    return maximum;
}

double minimumMs(const std::vector<double> &samples)
{
    return *std::min_element(samples.begin(), samples.end());
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Resident peak of this process in MiB (VmHWM).
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

} // namespace

class StaticFrameBench : public QObject
{
    Q_OBJECT

private slots:
    void keptFramesMemory()
    {
        const double before = peakResidentMiB();
        {
            StaticFrameCheck check;
            for (quint32 seed = 1; seed <= 7; ++seed)
                check.check(makeFrame(seed));
            QCOMPARE(check.bufferedFrameCount(), 7);
            check.check(makeFrame(8)); // the pass, with its snapshot
            QCoreApplication::processEvents();
        }
        const double after = peakResidentMiB();
        const Bench::Verdict verdict = Bench::atMost(after * 1.048576, 200);
        qInfo("peak resident %.0f MiB (before the frames %.0f MiB); goal at most 200 MB: %s", after, before,
            Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "the kept frames take more than 200 MB");
    }

    void comparisonPass()
    {
        std::vector<QImage> kept;
        for (quint32 seed = 1; seed <= 7; ++seed)
            kept.push_back(makeFrame(seed));
        const QImage current = makeFrame(8);
        std::vector<QImage> copies(7, QImage(1920, 1080, QImage::Format_RGB32));

        // The copies' pages touched once before the rounds, so no round pays for them.
        for (int i = 0; i < 7; ++i)
            std::memcpy(copies[i].bits(), kept[i].constBits(), size_t(kept[i].sizeInBytes()));

        std::vector<double> pass, scalar, copy;
        for (int round = 0; round < passRounds; ++round) {
            StaticFrameCheck check;
            for (const QImage &frame : kept)
                check.check(frame);
            QElapsedTimer timer;
            timer.start();
            check.check(current);
            pass.push_back(timer.nsecsElapsed() / 1e6);
            QCOMPARE(check.staticFrameCount(), 7);
            QCoreApplication::processEvents(); // the button updates it posted

            timer.restart();
            int maximum = 0;
            for (const QImage &frame : kept)
                maximum = std::max(maximum, scalarMaxDifference(frame, current));
            scalar.push_back(timer.nsecsElapsed() / 1e6);
            QVERIFY(maximum < StaticFrameCheck::stillThreshold);

            timer.restart();
            for (int i = 0; i < 7; ++i)
                std::memcpy(copies[i].bits(), kept[i].constBits(), size_t(kept[i].sizeInBytes()));
            copy.push_back(timer.nsecsElapsed() / 1e6);
        }
        qInfo("pass of 7 comparisons at 1920x1080: %.2f ms (median %.2f)", minimumMs(pass), medianMs(pass));
        qInfo("scalar max-difference loop, same 7 pairs: %.2f ms (median %.2f)", minimumMs(scalar), medianMs(scalar));
        qInfo("memcpy of the 7 buffers: %.2f ms (median %.2f)", minimumMs(copy), medianMs(copy));
        const auto [range, compared, verdict] = Bench::ratioAtMost(pass, copy, goalPassToCopy);
        qInfo("pass / scalar %.2fx (median of the rounds'); pass / memcpy %.2fx, median of %d rounds' (%.2f to "
              "%.2f); goal at most %.1fx: %s",
            Bench::medianOf(Bench::perRound(pass, scalar)), range.median, passRounds, range.low, range.high,
            goalPassToCopy, Bench::text(verdict));

        // Movement is found in the first rows, so a moving picture costs far less.
        StaticFrameCheck moving;
        for (const QImage &frame : kept)
            moving.check(frame);
        QImage white(1920, 1080, QImage::Format_RGB32);
        white.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        moving.check(white);
        qInfo("pass over a moving picture (early exit): %.3f ms", timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        QVERIFY2(Bench::met(verdict), "a comparison pass costs more than its goal against a memcpy of the frames");
    }

    // The window's crop of a 1080x1920 portrait frame fitted to the view, against QImage::copy.
    void crop()
    {
        const QImage frame = makeFrame(3).transformed(QTransform().rotate(90));
        const QRectF view(0, 0, 390, 844);
        const ScreenTraits traits = ScreenTraits::of(DeviceProfile::phone());
        const auto window = CaptureGeometry::documentWindow(view, true, traits);
        const std::optional<QRectF> normalized = CaptureGeometry::normalizedCropRect(window.captured, view, traits);
        QVERIFY(normalized);
        const QSizeF points(frame.width(), frame.height());
        std::vector<double> ours, bare;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer timer;
            timer.start();
            const QRect pixels = CaptureGeometry::pixelCropRect(*normalized, points, 1.0);
            QImage cut = ImageTools::cropped(frame, pixels);
            ours.push_back(timer.nsecsElapsed() / 1e6);
            QVERIFY(!cut.isNull());

            timer.restart();
            QImage plain = frame.copy(pixels);
            bare.push_back(timer.nsecsElapsed() / 1e6);
            QCOMPARE(plain.size(), cut.size());
        }
        qInfo("crop to the window: %.3f ms, bare QImage::copy %.3f ms, ratio %.2fx", minimumMs(ours), minimumMs(bare),
            minimumMs(ours) / minimumMs(bare));
    }
};

QTEST_MAIN(StaticFrameBench)
#include "bench_staticframe.moc"
