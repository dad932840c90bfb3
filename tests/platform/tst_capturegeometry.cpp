/*
 * Pins the capture screen's geometry to worked numbers, mostly for a 390 × 844 point view. A
 * window or oval is laid out from the view and the screen traits, then turned into a captured
 * rect, a buffered rect and a normalized crop, which is finally scaled to pixels. Other cases
 * cover the mask and border paths, the animation between two ovals, and input that is NaN,
 * infinite, empty or too large. The calculations are checked without any widget, so rectangles are
 * compared with a small tolerance.
 */
#include "NimbraPro/platform/CaptureGeometry.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace NimbraPro;
using namespace NimbraPro::CaptureGeometry;

namespace {

// The origin is zero, so fractions of the width and height can be read directly as coordinates.
const QRectF phoneView(0, 0, 390, 844);
const ScreenTraits withInset { true, false };
const ScreenTraits withoutInset { false, false };
const ScreenTraits tablet { true, true };

bool near(double a, double b)
{
    // An absolute tolerance, as products such as 844 × 0.45 need not be exact in binary. A NaN on
    // either side compares as false, so it can never pass as near.
    return std::abs(a - b) < 1e-6;
}

bool near(const QRectF &a, const QRectF &b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

QString text(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A macro, not a function, so that a failure returns from the test itself and reports its line.
// The arguments are pasted in twice and should have no side effects.
#define COMPARE_RECT(actual, expected) \
    QVERIFY2(near(actual, expected), qPrintable(text(actual) + " != " + text(expected)))

} // namespace

class TestCaptureGeometry : public QObject
{
    Q_OBJECT

private slots:
    void defaultProfileHasABottomInset()
    {
        QVERIFY(ScreenTraits::of(DeviceProfile::phone()).bottomInset);
        QVERIFY(!ScreenTraits::of(DeviceProfile::phone()).tablet);
        QVERIFY(!ScreenTraits::of(DeviceProfile::phoneWithoutInsets()).bottomInset);
        QVERIFY(ScreenTraits::of(DeviceProfile::tablet()).tablet);
    }

    void documentWindow_data()
    {
        QTest::addColumn<bool>("bottomInset");
        QTest::addColumn<bool>("passport");
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<QRectF>("captured");
        QTest::addColumn<QRectF>("buffered");
        QTest::addColumn<QRectF>("normalizedCrop");

        // The window is 0.45 × 844 = 379.8 high and centred at 422, so it starts at 232.1.
        // Capturing moves it up 50 to 182.1. The buffered rect starts 37.98 below that and is 1.3
        // × 37.98 shorter. The crop starts at 182.1 - 10 + 50 = 222.1.
        QTest::newRow("passport, bottom inset")
            << true << true << QRectF(7.8, 232.1, 374.4, 379.8) << QRectF(7.8, 182.1, 374.4, 379.8)
            << QRectF(35.1, 220.08, 319.8, 330.426) << QRectF(0.09, 222.1 / 844, 0.82, 0.45);
        // Without the inset nothing is moved up: the captured rect is the window itself, and the
        // buffered rect and the crop take the full width.
        QTest::newRow("passport, no inset")
            << false << true << QRectF(7.8, 232.1, 374.4, 379.8) << QRectF(7.8, 232.1, 374.4, 379.8)
            << QRectF(0, 222.1, 390, 379.8) << QRectF(0, 227.1 / 844, 1, 0.45);
        // An identity card's window is H × 0.41 high: 346.04, centred at 422.
        QTest::newRow("card, bottom inset")
            << true << false << QRectF(7.8, 248.98, 374.4, 346.04) << QRectF(7.8, 198.98, 374.4, 346.04)
            << QRectF(35.1, 236.96, 319.8, 346.04 - 1.3 * 37.98) << QRectF(0.09, 238.98 / 844, 0.82, 0.41);
    }

    void documentWindow()
    {
        QFETCH(bool, bottomInset);
        QFETCH(bool, passport);
        QFETCH(QRectF, window);
        QFETCH(QRectF, captured);
        QFETCH(QRectF, buffered);
        QFETCH(QRectF, normalizedCrop);
        const ScreenTraits traits { bottomInset, false };

        const WindowRects rects = CaptureGeometry::documentWindow(phoneView, passport, traits);
        COMPARE_RECT(rects.window, window);
        QVERIFY(rects.captured && rects.buffered);
        COMPARE_RECT(*rects.captured, captured);
        COMPARE_RECT(*rects.buffered, buffered);
        // Takes the captured rect, not the drawn window, and gives fractions of the view.
        const std::optional<QRectF> crop = normalizedCropRect(rects.captured, phoneView, traits);
        QVERIFY(crop);
        COMPARE_RECT(*crop, normalizedCrop);
    }

    void cropRectWithBottomInset()
    {
        // The step before normalizing: the side margins become 0.09 × 390 = 35.1 and the top goes
        // up by 10, while the height stays.
        COMPARE_RECT(ScreenDimension::documentCropRect(QRectF(7.8, 182.1, 374.4, 379.8), phoneView, withInset),
            QRectF(35.1, 172.1, 319.8, 379.8));
    }

    void ovals_data()
    {
        QTest::addColumn<bool>("bottomInset");
        QTest::addColumn<bool>("large");
        QTest::addColumn<QRectF>("oval");
        QTest::addColumn<QRectF>("buffered");

        // The width is 0.55 × 390 = 214.5, with 87.75 on both sides. The buffered oval keeps its
        // size and only moves: the top 274.3 is cut to 274, and 30 is added.
        QTest::newRow("small, bottom inset")
            << true << false << QRectF(87.75, 274.3, 214.5, 295.4) << QRectF(87.75, 304, 214.5, 295.4);
        QTest::newRow("large, bottom inset")
            << true << true << QRectF(58.5, 211, 273, 422) << QRectF(58.5, 241, 273, 422);
        // Not centred: 0.24 W on the left, 0.27 W on the right.
        QTest::newRow("small, no inset") << false << false << QRectF(93.6, 274.3, 191.1, 295.4)
                                         << QRectF(68.6, 229, 241.1, 345.4);
        // Without the inset the buffered rect grows by 25 on the left and right and by 50 in
        // height, and its top is 211 - 45 = 166.
        QTest::newRow("large, no inset") << false << true << QRectF(70.2, 211, 249.6, 422)
                                         << QRectF(45.2, 166, 299.6, 472);
    }

    void ovals()
    {
        QFETCH(bool, bottomInset);
        QFETCH(bool, large);
        QFETCH(QRectF, oval);
        QFETCH(QRectF, buffered);
        const ScreenTraits traits { bottomInset, false };

        const QRectF drawn = large ? largeOvalRect(phoneView, traits) : smallOvalRect(phoneView, traits);
        COMPARE_RECT(drawn, oval);
        // The drawn oval is passed on, so the buffered rect follows from it and not from the view
        // again.
        const WindowRects rects = ovalWindow(phoneView, drawn, traits);
        QVERIFY(rects.captured && rects.buffered);
        COMPARE_RECT(*rects.captured, oval); // the oval's bounding box
        COMPARE_RECT(*rects.buffered, buffered);
    }

    void tabletOvalsShareXAndWidth()
    {
        const QRectF view(0, 0, 820, 1180);
        const QRectF small = smallOvalRect(view, tablet);
        const QRectF large = largeOvalRect(view, tablet);
        QVERIFY(near(small.x(), 820 * 0.27) && near(large.x(), small.x()));
        QVERIFY(near(small.width(), 820 * 0.46) && near(large.width(), small.width()));
        QVERIFY(near(small.y(), 1180 * 0.3) && near(large.y(), 1180 * 0.2));
        QVERIFY(near(small.height(), 1180 * 0.35) && near(large.height(), 1180 * 0.5));
        // The document window is narrower on a tablet; its frame rect does not look at the idiom.
        COMPARE_RECT(documentWindowRect(view, false, tablet), QRectF(123, 1180 * 0.5 - 0.5 * 483.8, 574, 483.8));
    }

    void notchAdjustmentUndoesTheHint()
    {
        // Arbitrary numbers: only the round trip matters, and without the inset the hint changes
        // nothing.
        const QRectF rect(1, 2, 3, 4);
        COMPARE_RECT(
            ScreenDimension::notchAdjustedRect(ScreenDimension::documentHintRect(rect, withInset), withInset), rect);
        COMPARE_RECT(ScreenDimension::documentHintRect(rect, withoutInset), rect);
    }

    void expandedOvalTruncatesTheTop()
    {
        // -0.5 truncates to 0, not -1.
        COMPARE_RECT(*ScreenDimension::expandedOvalRect(QRectF(0, -0.5, 10, 10), withInset), QRectF(0, 30, 10, 10));
        // The top 99.99 is cut to 99 before 45 is taken off, giving 54; rounding would give 55.
        COMPARE_RECT(
            *ScreenDimension::expandedOvalRect(QRectF(0, 99.99, 10, 10), withoutInset), QRectF(-25, 54, 60, 60));
    }

    void nonFiniteValuesAreGuarded_data()
    {
        QTest::addColumn<QRectF>("oval");
        QTest::addColumn<bool>("finite");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("nan top") << QRectF(0, nan, 10, 10) << false;
        QTest::newRow("infinite width") << QRectF(0, 0, inf, 10) << false;
        // A finite rectangle, but its top does not fit the integer it would be cut to, so there is
        // no expanded oval.
        QTest::newRow("top past int") << QRectF(0, 1e12, 10, 10) << true;
    }

    void nonFiniteValuesAreGuarded()
    {
        QFETCH(QRectF, oval);
        QFETCH(bool, finite);
        QVERIFY(!ScreenDimension::expandedOvalRect(oval, withInset));
        QVERIFY(!ScreenDimension::expandedOvalRect(oval, withoutInset));
        QVERIFY(!ovalWindow(phoneView, oval, withInset).buffered);
        // The remaining checks expect empty results, which holds only for values that are not
        // finite.
        if (finite)
            return;
        QVERIFY(ovalPath(oval).isEmpty());
        QVERIFY(bracketBorderPath(oval).isEmpty());
        QVERIFY(!ovalWindow(phoneView, oval, withInset).captured);
        QVERIFY(!normalizedCropRect(oval, phoneView, withInset));
        QVERIFY(pixelCropRect(oval, QSizeF(390, 844), 3).isEmpty());
    }

    void noCapturedRectNoCrop()
    {
        QVERIFY(!normalizedCropRect(std::nullopt, phoneView, withInset));
        // A view without width cannot be divided by, so there is no crop rather than an infinite
        // one.
        QVERIFY(!normalizedCropRect(QRectF(0, 0, 10, 10), QRectF(0, 0, 0, 844), withInset));
    }

    void pixelCropScalesAndClips_data()
    {
        QTest::addColumn<QRectF>("normalized");
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("pixels");

        // The image is 1170 × 2532 pixels. The left edge 105.3 becomes 105 and the right edge
        // 1064.7 becomes 1065, so the width is 960; likewise 666.3 and 1805.7 give 666 and 1140.
        QTest::newRow("passport crop at scale 3")
            << QRectF(0.09, 222.1 / 844, 0.82, 0.45) << QSizeF(390, 844) << 3.0 << QRect(105, 666, 960, 1140);
        QTest::newRow("scale 1") << QRectF(0.25, 0.5, 0.5, 0.25) << QSizeF(100, 200) << 1.0 << QRect(25, 100, 50, 50);
        // On a 200 × 200 image the crop would run from 180 to 280; only the 20 rows inside remain.
        QTest::newRow("clipped at the bottom")
            << QRectF(0, 0.9, 1, 0.5) << QSizeF(100, 100) << 2.0 << QRect(0, 180, 200, 20);
        // Compared with a default QRect, so an empty result must be the null rectangle and not one
        // of zero size elsewhere.
        QTest::newRow("outside") << QRectF(1.5, 0, 1, 1) << QSizeF(100, 100) << 1.0 << QRect();
        QTest::newRow("zero scale") << QRectF(0, 0, 1, 1) << QSizeF(100, 100) << 0.0 << QRect();
    }

    void pixelCropScalesAndClips()
    {
        QFETCH(QRectF, normalized);
        QFETCH(QSizeF, points);
        QFETCH(double, scale);
        QFETCH(QRect, pixels);
        QCOMPARE(pixelCropRect(normalized, points, scale), pixels);
    }

    void overlayMaskHasAHole()
    {
        const WindowRects rects = CaptureGeometry::documentWindow(phoneView, true, withInset);
        const QPainterPath mask = overlayMaskPath(phoneView, documentHolePath(rects.window));
        // With odd-even filling the inner outline cuts a hole, whichever way the two outlines run.
        QCOMPARE(mask.fillRule(), Qt::OddEvenFill);
        QVERIFY(mask.contains(QPointF(5, 5))); // dimmed around the window
        QVERIFY(mask.contains(QPointF(195, 700)));
        QVERIFY(!mask.contains(rects.window.center())); // clear inside
        QVERIFY(mask.contains(rects.window.topLeft() + QPointF(2, 2))); // the rounded corner stays dimmed

        const QRectF oval = smallOvalRect(phoneView, withInset);
        const QPainterPath ovalMask = overlayMaskPath(phoneView, ovalPath(oval));
        QVERIFY(!ovalMask.contains(oval.center()));
        // This corner of the bounding box lies outside the ellipse, so it stays dimmed.
        QVERIFY(ovalMask.contains(oval.topLeft() + QPointF(5, 5)));
    }

    void bracketBorderIsInsetByHalfTheLine()
    {
        const QPainterPath path = bracketBorderPath(QRectF(0, 0, 100, 60), 5, 24);
        COMPARE_RECT(path.boundingRect(), QRectF(2.5, 2.5, 95, 55));
    }

    void ovalAnimationEasesInAndOut()
    {
        QCOMPARE(easeInEaseOut(0), 0.0);
        QCOMPARE(easeInEaseOut(1.0), 1.0);
        // Time past the end is held at 1, so a late frame does not overshoot the target.
        QCOMPARE(easeInEaseOut(5.0), 1.0);
        QVERIFY(std::abs(easeInEaseOut(0.5) - 0.5) < 1e-3);
        QVERIFY(easeInEaseOut(0.1) < 0.1); // slow start
        QVERIFY(easeInEaseOut(0.9) > 0.9); // slow end
        // A NaN counts as finished, so the oval lands on its end position.
        QCOMPARE(easeInEaseOut(std::numeric_limits<double>::quiet_NaN()), 1.0);

        const QRectF small = smallOvalRect(phoneView, withInset);
        const QRectF large = largeOvalRect(phoneView, withInset);
        COMPARE_RECT(interpolatedRect(small, large, 0), small);
        COMPARE_RECT(interpolatedRect(small, large, 1), large);
        // Position and size are each blended on their own, so halfway is the mean of every
        // component.
        COMPARE_RECT(interpolatedRect(small, large, 0.5),
            QRectF((87.75 + 58.5) / 2, (274.3 + 211) / 2, (214.5 + 273) / 2, (295.4 + 422) / 2));
    }
};

// Rectangles and painter paths need no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCaptureGeometry)
#include "tst_capturegeometry.moc"
