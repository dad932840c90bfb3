#include "NimbraPro/uikit/LoaderView.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace NimbraPro;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class LoaderViewTest : public QObject
{
    Q_OBJECT

private slots:
    // The animation follows the kit's clock; the repaints follow real time, so a clock that runs
    // fast (a demo's fast-forward) does not repaint the loader faster than a screen shows it.
    void repaintsAtMostAtTheRealFrameRate()
    {
        Testing::VirtualClock clock;
        QWidget window;
        window.resize(200, 200);
        auto *loader = new LoaderView(&window);
        loader->setGeometry(50, 50, 100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loader->isAnimating());
        PaintCounter counter;
        loader->installEventFilter(&counter);

        QElapsedTimer real;
        real.start();
        const double before = loader->animationTime();
        for (int frame = 0; frame < 60; ++frame) {
            clock.advance(LoaderView::FrameInterval);
            QCoreApplication::processEvents();
        }
        const double realSeconds = real.nsecsElapsed() / 1e9;
        QVERIFY(loader->animationTime() - before > 1.9); // two seconds of animation
        const int allowed = int(realSeconds / LoaderView::FrameInterval) + 2;
        QVERIFY2(counter.paints <= allowed,
            qPrintable(QStringLiteral("%1 repaints in %2 s").arg(counter.paints).arg(realSeconds)));

        // At real speed, it keeps repainting.
        const int paints = counter.paints;
        QTest::qWait(int(LoaderView::FrameInterval * 1000 * 3));
        clock.advance(LoaderView::FrameInterval);
        QCoreApplication::processEvents();
        QVERIFY(counter.paints > paints);
    }
};

QTEST_MAIN(LoaderViewTest)
#include "tst_loaderview.moc"
