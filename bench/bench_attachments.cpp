// Questionnaire attachments. (1) Preparing a 12 MP photo for a file answer
// (AttachmentRules::prepareImage: fit, draw at three pixels a point, JPEG, decode, cut 15
// pixels off each edge, JPEG, Base64 with line breaks behind the data URL's prefix) against
// the bare steps the preparation requires done by hand with Qt's own calls on the same image
// in the same run (the same drawing and JPEG encode, QImage::fromData, a copy of the inner
// part, the second encode, Base64), and against a bare scale and one JPEG encode. Goal: at
// most 1.3 times the bare required steps (the median of alternating rounds' ratios). (2) The
// thumbnail of a picked PDF with a warm cache, as every table reload asks for it. Goal: at
// most 1 ms (the median of rounds).
#include "BenchGoals.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/PickedFilesCollectionViewCell.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <malloc.h>

using namespace NimbraPro;

namespace {

constexpr int rounds = 11;
constexpr double goalRatio = 1.3;
constexpr double goalThumbnailMs = 1.0;
const QSizeF view(390, 844);

QImage twelveMegapixelPhoto()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 16) % 256, (y / 12) % 256, int(random.bounded(64)) + 96);
    }
    return image;
}

QSize drawnSize(const QImage &image)
{
    const double factor = std::min(view.height() / image.height(), view.width() / image.width());
    return QSize(qRound(image.width() * factor * 3.0), qRound(image.height() * factor * 3.0));
}

QImage bareScale(const QImage &image)
{
    const QSize size = drawnSize(image);
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return drawn;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

template<typename Work> double onceMs(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

template<typename Work> double timeMs(Work work)
{
    QList<double> times;
    for (int round = 0; round < rounds; ++round)
        times << onceMs(work);
    return median(times);
}

QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int line = 0; line < 60; ++line)
        painter.drawText(100, 200 + line * 150, QStringLiteral("Line %1 of a statement").arg(line));
    painter.end();
    return bytes;
}

} // namespace

class AttachmentsBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void imagePreparation()
    {
        const QImage photo = twelveMegapixelPhoto();
        const AttachmentRules::JpegQualities qualities = AttachmentRules::qualitiesFor(true);
        qsizetype sink = 0;
        // The allocator held in one state for every side: large blocks stay in the heap, so no
        // side pays for fresh pages another left behind (which side got them decided the ratio).
        mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        const auto preparation = [&] {
            const auto result = AttachmentRules::prepareImage(photo, view, qualities, true);
            sink += result ? result->dataUrl.size() : 0;
        };
        const auto required = [&] {
            const QByteArray first = ImageTools::jpegData(bareScale(photo), qualities.first);
            const QImage decoded = QImage::fromData(first, "JPEG");
            const QImage cut = decoded.copy(15, 15, decoded.width() - 30, decoded.height() - 30);
            sink
                += ImageTools::base64Bytes(ImageTools::jpegData(cut, qualities.second), ImageTools::LineBreaks::Every64)
                       .size();
        };
        const auto one = [&] { sink += ImageTools::jpegData(bareScale(photo), qualities.first).size(); };
        // A warm-up of every side: the first drawing pays for the painter's and the heap's set-up.
        const double warmUp = onceMs(one) + onceMs(preparation) + onceMs(required);
        // Rounds alternate between the sides; each side's median.
        QList<double> preparedTimes;
        QList<double> requiredTimes;
        QList<double> oneTimes;
        for (int round = 0; round < rounds; ++round) {
            preparedTimes << onceMs(preparation);
            requiredTimes << onceMs(required);
            oneTimes << onceMs(one);
        }
        const double prepared = median(preparedTimes);
        const double bareRequired = median(requiredTimes);
        const double bareOne = median(oneTimes);
        QVERIFY(sink > 0);
        const std::vector<double> ratios
            = Bench::perRound(std::vector<double>(preparedTimes.begin(), preparedTimes.end()),
                std::vector<double>(requiredTimes.begin(), requiredTimes.end()));
        const Bench::Verdict verdict = Bench::medianAtMost(ratios, goalRatio);
        qInfo("warm-up (one round of each side): %.1f ms; medians of %d alternating rounds", warmUp, rounds);
        qInfo("12 MP preparation: %.1f ms; bare required steps %.1f ms (ratio %.2f, median of the rounds'; goal at "
              "most %.1f: %s); bare scale and one JPEG %.1f ms (ratio %.2f)",
            prepared, bareRequired, Bench::medianOf(ratios), goalRatio, Bench::text(verdict), bareOne,
            prepared / bareOne);
        QVERIFY2(Bench::met(verdict), "the preparation costs more than 1.3x the bare required steps");
    }

    void warmPdfThumbnail()
    {
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdfBytes(), QStringLiteral("pdf"));
        QVERIFY(path);
        const QString answer = QUrl::fromLocalFile(*path).toString();
        const QSize size(225, 225);
        PdfTools::clearThumbnailCache();
        QElapsedTimer cold;
        cold.start();
        QVERIFY(!PickedFileThumbnail::pdfThumbnail(answer, size).isNull());
        const double coldMs = cold.nsecsElapsed() / 1e6;
        constexpr int calls = 200;
        std::vector<double> warm;
        for (int round = 0; round < 21; ++round) {
            warm.push_back(timeMs([&] {
                for (int call = 0; call < calls; ++call)
                    PickedFileThumbnail::pdfThumbnail(answer, size);
            }) / calls);
        }
        const Bench::Verdict verdict = Bench::medianAtMost(warm, goalThumbnailMs);
        qInfo("PDF thumbnail: cold %.2f ms, warm %.4f ms, median of 21 rounds of %d calls (goal at most %.1f ms): %s",
            coldMs, Bench::medianOf(warm), calls, goalThumbnailMs, Bench::text(verdict));
        QVERIFY2(Bench::met(verdict), "a warm PDF thumbnail takes longer than 1 ms");
        PrivateFileStore::shared().discard();
    }
};

QTEST_MAIN(AttachmentsBenchmark)
#include "bench_attachments.moc"
