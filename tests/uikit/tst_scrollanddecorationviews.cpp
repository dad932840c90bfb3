/*
 * Checks four views by geometry, by the events they let through and by the pixels they paint. The
 * scroll view tests drive a fake keyboard or synthetic mouse input and read insets, scroll range
 * or the phases a parent recorded. The outline and blur tests render widgets to images and measure
 * them, using a striped backdrop whose contrast falls as the blur grows. Sample rows and columns
 * are chosen to stay clear of corners and blur edges, so changing a widget's geometry means
 * choosing them again.
 */
#include "support/LargestAllocation.h"

#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/uikit/CustomVisualEffectView.h"
#include "NimbraPro/uikit/KeyboardAvoidingScrollView.h"
#include "NimbraPro/uikit/NimbraExtendedUIScrollView.h"
#include "NimbraPro/uikit/RectangularDashedView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

using namespace NimbraPro;

namespace {

// A parent that notes which phases of input reach it.
class ScrollRecordingParent : public QWidget
{
public:
    QStringList phases;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        phases << "press";
        // Recording must not consume the event, so the parent leaves it unaccepted as a plain
        // widget would.
        event->ignore();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        phases << "move";
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        phases << "release";
        event->ignore();
    }
};

// Vertical black and white stripes, 4 points wide.
class Stripes : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); x += 8) {
            painter.fillRect(x, 0, 4, height(), Qt::black);
            painter.fillRect(x + 4, 0, 4, height(), Qt::white);
        }
    }
};

// The difference between the lightest and the darkest pixel of a row.
int contrast(const QImage &image, int y, int fromX, int toX)
{
    // The extremes start reversed so that the first pixel sets both. Pure black and white give 255
    // - 0 = 255, an even grey gives 0, and an empty range would give -255. The column toX is not
    // read.
    int lightest = 0;
    int darkest = 255;
    for (int x = fromX; x < toX; ++x) {
        const int value = qGray(image.pixel(x, y));
        lightest = std::max(lightest, value);
        darkest = std::min(darkest, value);
    }
    return lightest - darkest;
}

} // namespace

class ScrollAndDecorationViewsTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the install that points to it, so it is built first and destroyed last. One
    // fake serves the whole run with no reset between tests, and the keyboard test ends with it
    // still showing.
    FakeKeyboardSource keyboard;
    ScopedInstall<KeyboardSource> installKeyboard { &keyboard };

private slots:
    void keyboardEnlargesTheBottomInset()
    {
        QWidget window;
        window.resize(390, 844);
        auto *scroll = new KeyboardAvoidingScrollView(&window);
        scroll->setGeometry(0, 100, 390, 500);
        auto *content = new QWidget;
        content->setMinimumHeight(1000);
        scroll->setWidget(content);
        scroll->setContentInset(QMarginsF(0, 20, 0, 0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(scroll->extraKeyboardPadding(), 8.0);
        // The baseline without a keyboard; the later ranges are compared with it, so the content's
        // exact height does not matter.
        const int range = scroll->verticalScrollBar()->maximum();

        // The keyboard's top lies 300 points above the view's bottom (600 in the window).
        keyboard.show(QRectF(0, 300, 390, 544));
        // The bottom inset is the overlap plus the extra padding: 600 - 300 + 8 = 308. The
        // caller's top inset of 20 survives, and the indicator insets take the bottom value alone.
        QCOMPARE(scroll->contentInset(), QMarginsF(0, 20, 0, 308));
        QCOMPARE(scroll->verticalScrollIndicatorInsets(), QMarginsF(0, 0, 0, 308));
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), range + 308);

        // A notification that carries no keyboard details must leave the insets as they were, not
        // clear them.
        keyboard.postWithoutUserInfo(true);
        QCOMPARE(scroll->contentInset(), QMarginsF(0, 20, 0, 308));

        // Hiding sets the bottom to 0 without using the frame, which by the same sum would give
        // 600 - 844 + 8 = -236. The padding of 8 goes as well.
        keyboard.hide(QRectF(0, 844, 390, 544));
        QCOMPARE(scroll->contentInset(), QMarginsF(0, 20, 0, 0));
        QCOMPARE(scroll->verticalScrollIndicatorInsets(), QMarginsF());
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), range);

        // A keyboard wholly below the view gives a negative value, kept as it is.
        keyboard.show(QRectF(0, 800, 390, 44));
        // In the view's own coordinates the keyboard's top is 800 - 100 = 700 and the view's
        // height is 500, so the inset is -192. A clamp at zero would break this.
        QCOMPARE(scroll->contentInset().bottom(), 500 - 700 + 8.0);
    }

    void scrollViewPassesPressAndMoveButNotRelease()
    {
        ScrollRecordingParent parent;
        parent.resize(300, 300);
        auto *scroll = new NimbraExtendedUIScrollView(&parent);
        scroll->setGeometry(0, 0, 300, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QWidget *surface = scroll->viewport();
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
        // Built by hand to carry a held left button: Qt does not hand a move without buttons to a
        // widget that has mouse tracking off.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), surface->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(60, 60));
        // The parent would have noted a release too, so its absence shows that the scroll view
        // kept it.
        QCOMPARE(parent.phases, (QStringList { "press", "move" }));
    }

    void dashedOutline_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("square") << 0.0;
        QTest::newRow("rounded") << 12.0;
    }

    void dashedOutline()
    {
        QFETCH(double, radius);
        RectangularDashedView view;
        view.setDashWidth(2);
        view.setDashColor(Qt::red);
        view.setDashLength(6);
        view.setBetweenDashesSpace(4);
        view.setCornerRadius(radius);
        // The layer follows the radius as soon as it is set, before any layout.
        QCOMPARE(view.layer()->masksToBounds(), radius > 0);
        QCOMPARE(view.layer()->cornerRadius(), radius);
        view.resize(120, 80);
        // Called directly because the view is never shown. It comes after the resize, since the
        // outline's frame must match the new size.
        view.layoutSubviews();
        const auto &outline = view.dashBorder();
        QVERIFY(outline);
        QCOMPARE(outline->frame, QRectF(0, 0, 120, 80));
        QCOMPARE(outline->lineDashPattern, (QList<double> { 6, 4 }));
        QCOMPARE(outline->path.elementCount() > 5, radius > 0); // a plain rectangle has five elements

        // Along the top edge the line alternates between dash and gap.
        const QImage image = view.grab().toImage();
        // Dash and gap repeat every 6 + 4 = 10 points, so the 80 columns hold 8 periods and about
        // 16 changes; asking for 10 leaves room for softened edges. Columns 20 to 99 stay clear of
        // corners of radius 12, and the first column is only remembered, having no neighbour to
        // compare with.
        int changes = 0;
        bool wasRed = false;
        for (int x = 20; x < 100; ++x) {
            const bool red = image.pixelColor(x, 0).red() > 150 && image.pixelColor(x, 0).green() < 100;
            changes += (x > 20 && red != wasRed) ? 1 : 0;
            wasRed = red;
        }
        QVERIFY(changes >= 10);
        // The corner is inside the outline only when it is square.
        const QColor corner = image.pixelColor(0, 0);
        QCOMPARE(corner.red() > 150 && corner.alpha() > 200, radius == 0);
    }

    void partialBlurHoldsItsStrength_data()
    {
        QTest::addColumn<double>("intensity");
        QTest::newRow("none") << 0.0;
        QTest::newRow("a fifth") << 0.2;
        QTest::newRow("full") << 1.0;
    }

    void partialBlurHoldsItsStrength()
    {
        QFETCH(double, intensity);
        Stripes backdrop;
        backdrop.resize(200, 100);
        auto *blur = new CustomVisualEffectView(BlurEffect { BlurEffect::Style::light }, intensity, &backdrop);
        blur->setGeometry(50, 20, 100, 60);
        // No effect is set before the first paint; the animator is looked at only once the grab
        // has painted the view.
        QVERIFY(!blur->effect());
        const QImage first = backdrop.grab().toImage();
        QVERIFY(blur->animator());
        QCOMPARE(blur->animator()->fractionComplete, intensity);
        // A partial blur is an animation held at a fraction: were it running, the strength would
        // drift away from the intensity.
        QVERIFY(!blur->animator()->running);
        QCOMPARE(blur->effectStrength(), intensity);

        // Row 10 lies above the blur, which covers rows 20 to 79, and shows the untouched stripes.
        // Row 50 lies inside it, and columns 70 to 129 keep 20 points from its left and right
        // edges.
        const int sharp = contrast(first, 10, 50, 150);
        const int covered = contrast(first, 50, 70, 130);
        QCOMPARE(sharp, 255);
        if (intensity == 0)
            QCOMPARE(covered, 255);
        else if (intensity < 1)
            QVERIFY(covered < 255 && covered > 20);
        else
            QVERIFY(covered < 20);

        // Painting again must change nothing: a blur that took in its own earlier result, or an
        // animator that moved on, would make the pictures differ.
        const QImage second = backdrop.grab().toImage();
        QCOMPARE(second, first);
        QCOMPARE(blur->effectStrength(), intensity);
    }

    // A blur over a whole screen grabs and blurs what lies behind it in memory the kit maps
    // itself: pictures of the screen at its pixel ratio, repaint after repaint, as blocks of the
    // allocator's would grow the main heap the kit shares with its host.
    void aBlurLeavesNoLargeBlock_data()
    {
        // There is no row for zero intensity, since the closing check needs stripes that have lost
        // contrast.
        QTest::addColumn<double>("intensity");
        QTest::newRow("a fifth") << 0.2;
        QTest::newRow("full") << 1.0;
    }

    void aBlurLeavesNoLargeBlock()
    {
        QFETCH(double, intensity);
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        Stripes backdrop;
        backdrop.resize(390, 844);
        auto *blur = new CustomVisualEffectView(BlurEffect { BlurEffect::Style::light }, intensity, &backdrop);
        blur->setGeometry(backdrop.rect());
        // Made before the watch begins, so its own block is not counted. At 1170 x 2532 pixels of
        // 4 bytes it takes 11,849,760 bytes, the size of one full copy of the screen at this
        // ratio.
        QImage screen(backdrop.size() * 3, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(3);
        screen.fill(Qt::transparent);
        {
            const Testing::LargestAllocation watch;
            // Rendering a widget paints its children too, so this one call draws the stripes and
            // then the blur over them.
            backdrop.render(&screen);
            QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
        }
        // Blurred: the stripes' edges are softened.
        QVERIFY(contrast(screen, 300, 300, 900) < 255);
    }
};

QTEST_MAIN(ScrollAndDecorationViewsTest)
#include "tst_scrollanddecorationviews.moc"
