// The thumbnails of a file question's picked pictures are made on a worker and kept in the
// kit's thumbnail cache, but not when the verification's teardown emptied the cache while they
// were being made: the picture is of the verification that ended.
#include "support/TestSupport.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/questionnaire/screen/PickedFilesCollectionViewCell.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace NimbraPro;

namespace {

// A picture answer: a PNG of one colour as a data URI, after `padding` line breaks (which the
// decoder skips) when it must be long.
QString pickedPictureAnswer(const QColor &colour, qsizetype padding = 0)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString(padding, QLatin1Char('\n'))
        + QString::fromLatin1(png.toBase64());
}

} // namespace

class PickedThumbnailsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { ThumbnailCache::shared().clear(); }

    void cleanup()
    {
        QVERIFY(Background::waitUntilIdle(10000));
        ThumbnailCache::shared().clear();
    }

    // Made for an ask from before the cache was emptied, a thumbnail is handed back but not
    // kept; asked after, it is.
    void pictureAskedBeforeTheTeardownIsNotKept()
    {
        const QString answer = pickedPictureAnswer(Qt::red);
        const QSize shown(225, 225);
        ThumbnailCache &cache = ThumbnailCache::shared();
        const quint64 asked = cache.clears();
        cache.clear();
        QCOMPARE(PickedFileThumbnail::thumbnail(answer, shown, {}, asked).size(), QSize(225, 150));
        QCOMPARE(cache.count(), 0);
        QCOMPARE(PickedFileThumbnail::thumbnail(answer, shown).size(), QSize(225, 150));
        QCOMPARE(cache.count(), 1);
    }

    // A cell asks as it is given its answer: a long picture waits for the one before it (they
    // are made one at a time) and is made after the teardown came, yet nothing is kept.
    void cellAskedBeforeTheTeardownKeepsNothing()
    {
        constexpr qsizetype Long = 1100 * 1024; // characters: made one at a time
        PickedFilesCollectionViewCell first;
        PickedFilesCollectionViewCell second;
        first.configure(pickedPictureAnswer(Qt::red, Long), { 0, 0 }, nullptr, QuestionModel(), nullptr);
        second.configure(pickedPictureAnswer(Qt::blue, Long), { 0, 1 }, nullptr, QuestionModel(), nullptr);
        QVERIFY(first.isLoading() && second.isLoading());
        // The teardown, before the main queue turns and lets the second start.
        ThumbnailCache::shared().clear();
        QVERIFY(Testing::waitUntil([&] { return !first.isLoading() && !second.isLoading(); }, 20000));
        QVERIFY(!first.shownImage().isNull());
        QVERIFY(!second.shownImage().isNull());
        QCOMPARE(ThumbnailCache::shared().count(), 0);
    }
};

QTEST_MAIN(PickedThumbnailsTest)
#include "tst_pickedthumbnails.moc"
