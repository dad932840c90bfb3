// A picture shown at another size than it is held: fitted once on a kit worker, then drawn as
// it is, so that a paint on the main thread never waits for Qt's smooth scaling, which hands a
// large picture's rows to the application's global thread pool.
#include "support/TestSupport.h"

#include "NimbraPro/platform/FittedPicture.h"

#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

using namespace NimbraPro;

namespace {

// A page's picture as the PDF helper draws it at the widest the kit draws: one-pixel stripes,
// which a smooth scaling blends to grey and a nearest-pixel one keeps black and white.
QImage stripes(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int x = 0; x < size.width(); x += 2)
        painter.fillRect(QRect(x, 0, 1, size.height()), Qt::black);
    return picture;
}

// Runs `paint` on this thread while every thread of the application's global pool is taken by
// work of the host's own that ends only after `holdSeconds`: whether `paint` returned first.
bool paintedBesideBusyHostPool(const std::function<void()> &paint, int holdSeconds = 2)
{
    QThreadPool *hostPool = QThreadPool::globalInstance();
    const int threads = hostPool->maxThreadCount();
    QSemaphore started;
    QSemaphore hostWork;
    std::atomic_bool released = false;
    for (int thread = 0; thread < threads; ++thread)
        hostPool->start([&] {
            started.release();
            hostWork.acquire();
        });
    started.acquire(threads);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
        released = true;
        hostWork.release(threads);
    });
    paint();
    const bool first = !released;
    releaser.join();
    hostPool->waitForDone();
    return first;
}

// A widget that paints its picture as the kit's previews do, counting its paints.
class FittedPictureWidget : public QWidget
{
public:
    QImage picture;
    FittedPicture fitted;
    int paints = 0;
    int paintsWithTheCopy = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        fitted.draw(painter, rect(), picture, this);
        ++paints;
        if (fitted.isFitted(picture, FittedPicture::pixelsFor(rect(), devicePixelRatioF())))
            ++paintsWithTheCopy;
    }
};

} // namespace

class FittedPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void fittedOnAWorkerThenDrawnAsItIs()
    {
        const QImage picture = stripes(QSize(1280, 1810));
        const QSize shownSize(378, 535);
        QWidget shown;
        FittedPicture fitted;
        QImage canvas(shownSize, QImage::Format_RGB32);
        const auto paint = [&] {
            canvas.fill(Qt::red);
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            fitted.draw(painter, canvas.rect(), picture, &shown);
        };
        // The first paint shows the picture at once, unsmoothed, and asks for the copy.
        QVERIFY(paintedBesideBusyHostPool(paint));
        QVERIFY(!fitted.isFitted(picture, shownSize));
        for (int x = 0; x < shownSize.width(); ++x) {
            const int grey = qGray(canvas.pixel(x, 10));
            QVERIFY2(grey == 0 || grey == 255, qPrintable(QString::number(grey)));
        }
        QVERIFY(Testing::waitUntil([&] { return fitted.isFitted(picture, shownSize); }, 20000));
        // Then the smooth copy, at the place's pixels, without waiting for the host's pool.
        QVERIFY(paintedBesideBusyHostPool(paint));
        QCOMPARE(canvas,
            picture.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32));
        const int grey = qGray(canvas.pixel(shownSize.width() / 2, shownSize.height() / 2));
        QVERIFY2(grey > 40 && grey < 215, qPrintable(QString::number(grey)));
    }

    // With nothing else asking the widget to paint, the copy's arrival paints it again.
    void theWidgetIsPaintedAgainWhenTheCopyComes()
    {
        FittedPictureWidget shown;
        shown.resize(378, 535);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QVERIFY(Testing::waitUntil([&] { return shown.paints > 0; }));
        QCoreApplication::processEvents();
        shown.picture = stripes(QSize(1280, 1810));
        shown.repaint(); // drawn unsmoothed, the copy asked for
        QCOMPARE(shown.paintsWithTheCopy, 0);
        const QSize pixels = FittedPicture::pixelsFor(shown.rect(), shown.devicePixelRatioF());
        QVERIFY(Testing::waitUntil([&] { return shown.fitted.isFitted(shown.picture, pixels); }, 20000));
        QVERIFY(Testing::waitUntil([&] { return shown.paintsWithTheCopy > 0; }));
    }

    // What Qt's own smooth drawing does with the same picture: the reason for the copy. Should
    // Qt stop handing it to the pool, this fails and the copy can go.
    void qtsSmoothDrawingWaitsForTheHostsPool()
    {
        const QImage picture = stripes(QSize(1280, 1810));
        QImage canvas(378, 535, QImage::Format_RGB32);
        QVERIFY(!paintedBesideBusyHostPool(
            [&] {
                QPainter painter(&canvas);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(canvas.rect(), picture);
            },
            1));
    }

    // At the target's pixels already, or for a target of another size: the picture as it is
    // needs no copy; a new picture or size asks for its own.
    void copiesOnlyWhereTheSizeDiffers()
    {
        const QImage picture = stripes(QSize(300, 200));
        QWidget shown;
        FittedPicture fitted;
        QImage canvas(300, 200, QImage::Format_RGB32);
        {
            QPainter painter(&canvas);
            fitted.draw(painter, canvas.rect(), picture, &shown);
        }
        QCOMPARE(canvas, picture);
        QTest::qWait(50);
        QVERIFY(!fitted.isFitted(picture, picture.size()));

        QImage smaller(150, 100, QImage::Format_RGB32);
        {
            QPainter painter(&smaller);
            fitted.draw(painter, smaller.rect(), picture, &shown);
        }
        QVERIFY(Testing::waitUntil([&] { return fitted.isFitted(picture, smaller.size()); }, 20000));
        const QImage other = stripes(QSize(300, 200));
        QVERIFY(!fitted.isFitted(other, smaller.size()));
    }
};

QTEST_MAIN(FittedPictureTest)
#include "tst_fittedpicture.moc"
