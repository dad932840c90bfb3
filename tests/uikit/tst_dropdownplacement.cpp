/*
 * Checks computeDropDownPlacement against positions worked out by hand, nearly all on a 375 × 800
 * window. Small helpers build an input and an expected result, placement_data() pairs them up as
 * table rows, and placement() runs once per row and compares the result field by field. The later
 * slots cover what the table does not compare: the offset written back into the input, a result
 * that needs a tolerance, and how often the row measurement is asked for. Throughout, a list
 * opening down starts at the anchor's top edge, one opening up ends at its bottom edge, and 20
 * points stay free at the top and bottom of the window.
 */
#include "NimbraPro/uikit/DropDownPlacement.h"

#include <QTest>

using namespace NimbraPro;

namespace {

// Both members get the same rectangle starting at 0, 0, so the numbers in the cases can be read
// directly as window coordinates.
DropDownWindowGeometry window(double width, double height)
{
    const QRectF frame(0, 0, width, height);
    return { frame, frame };
}

// The frame and the frame in the window are the same here, as if the anchor's parent filled the
// window from its origin. A test that moves an anchor afterwards has to change both.
DropDownAnchorGeometry anchorAt(const QRectF &frameInWindow)
{
    DropDownAnchorGeometry anchor;
    anchor.frame = frameInWindow;
    anchor.boundsWidth = frameInWindow.width();
    anchor.frameInWindow = frameInWindow;
    return anchor;
}

// A list of `rows` rows of 44 points on a 375 × 800 window, rows measuring `widest`.
DropDownPlacementInput list(int rows, double widest = 0)
{
    DropDownPlacementInput input;
    input.window = window(375, 800);
    input.rowCount = rows;
    input.rowHeight = 44;
    // Captures by value because the function is called long after list() has returned and its
    // parameter is gone.
    input.widestRowWidth = [widest] { return widest; };
    return input;
}

// The braces fill the struct by position, so the argument order here has to follow the order of
// its fields.
DropDownPlacement expect(double x, double y, double width, double offscreen, double visible, bool displayable)
{
    return { x, y, width, offscreen, visible, displayable };
}

} // namespace

class DropDownPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before placement() to fill the table. Streaming an input into a row
    // stores a copy, which is why several blocks below change the same input afterwards and add it
    // again without disturbing the earlier row.
    void placement_data()
    {
        QTest::addColumn<DropDownPlacementInput>("input");
        QTest::addColumn<DropDownPlacement>("expected");

        {
            DropDownPlacementInput input = list(10);
            input.window.reset();
            input.anchor = anchorAt({ 10, 10, 100, 40 });
            QTest::newRow("no window: nothing, not displayable") << input << DropDownPlacement {};
        }
        {
            // With no rows the position and width still follow the anchor; only the visible height
            // is 0 and the list counts as not displayable.
            DropDownPlacementInput input = list(0);
            input.anchor = anchorAt({ 10, 100, 120, 40 });
            QTest::newRow("no rows: never displayable") << input << expect(10, 100, 120, 0, 0, false);
        }
        {
            DropDownPlacementInput input = list(10);
            // Below: 700 + 440 = 1140 against the limit 780, so 360 off. Above: the list ends at
            // the anchor's bottom edge, 700 + 40 = 740, and starts at 740 − 440 = 300, so nothing
            // is off.
            input.anchor = anchorAt({ 10, 700, 120, 40 });
            QTest::newRow("any: opens above when below hides more") << input << expect(10, 300, 120, 0, 440, true);
        }
        {
            DropDownPlacementInput input = list(10);
            input.direction = DropDownDirection::bottom;
            input.anchor = anchorAt({ 10, 700, 120, 40 });
            QTest::newRow("bottom: stays below and cuts the rows at the window margin")
                << input << expect(10, 700, 120, 360, 80, true);
        }
        {
            // Below: 400 + 440 = 840 against the limit 780 → 60 off. Above: 440 − 440 = 0
            // against the limit 20 → 20 off, which is less.
            DropDownPlacementInput input = list(10);
            input.anchor = anchorAt({ 0, 400, 120, 40 });
            QTest::newRow("any: above wins when it hides less") << input << expect(0, 20, 120, 20, 420, true);
        }
        {
            // Below: 380 + 440 = 820 → 40 off. Above: 420 − 440 = −20 → 40 off: a tie keeps below.
            DropDownPlacementInput input = list(10);
            input.anchor = anchorAt({ 0, 380, 120, 40 });
            QTest::newRow("any: a tie keeps below") << input << expect(0, 380, 120, 40, 400, true);
        }
        {
            DropDownPlacementInput input = list(10);
            input.direction = DropDownDirection::top;
            // The anchor ends at 200, so the top would be 200 − 440 = −240. Moving it to the
            // margin at 20 hides 260 points and leaves 440 − 260 = 180.
            input.anchor = anchorAt({ 0, 160, 120, 40 });
            QTest::newRow("top: clamped to the top margin") << input << expect(0, 20, 120, 260, 180, true);
        }
        {
            DropDownPlacementInput input = list(4);
            input.direction = DropDownDirection::top;
            input.anchor = anchorAt({ 0, 500, 120, 40 });
            // The offset is added to the anchor's bottom edge: 540 − 40 = 500, then 500 − 4 · 44 =
            // 324. With an offset of 40, the anchor's height, the list ends exactly where the
            // anchor starts.
            input.topOffset = QPointF(0, -40);
            QTest::newRow("top: the offset lifts the list over the anchor")
                << input << expect(0, 324, 120, 0, 176, true);
        }
        {
            // Bottom edge would be 420 + 200 = 620; the keyboard's top is 500, minus the margin 480.
            DropDownPlacementInput input;
            input.window = window(375, 800);
            input.rowCount = 5;
            input.rowHeight = 40;
            input.widestRowWidth = [] { return 0.0; };
            input.direction = DropDownDirection::bottom;
            input.anchor = anchorAt({ 0, 380, 120, 40 });
            input.bottomOffset = QPointF(0, 40);
            input.keyboardVisible = true;
            input.keyboardFrame = QRectF(0, 500, 375, 300);
            QTest::newRow("keyboard: the list stops above it") << input << expect(0, 420, 120, 140, 60, true);
            // The keyboard's frame stays set, so this shows that the flag decides whether it
            // counts. The limit is 780 again and the list ending at 620 fits whole.
            input.keyboardVisible = false;
            QTest::newRow("keyboard hidden: the window limit applies") << input << expect(0, 420, 120, 0, 200, true);
        }
        {
            DropDownPlacementInput input = list(2);
            input.direction = DropDownDirection::bottom;
            input.anchor = anchorAt({ 0, 600, 120, 40 });
            input.offsetFromWindowBottom = 100;
            // Limit 800 − 20 − 100 = 680; the list ends at 688.
            QTest::newRow("offset from the window bottom") << input << expect(0, 600, 120, 8, 80, true);
        }
        {
            DropDownPlacementInput input = list(4, 150);
            input.bottomOffset = QPointF(10, 20);
            // Centred: x = 187.5 − 140 / 2 + 10 (width 150 − 10, then fitted to the widest row),
            // y = 400 − 176 / 2 + 20.
            QTest::newRow("no anchor: centred in the window") << input << expect(127.5, 332, 150, 0, 176, true);
            // Only the direction changes. The result stays the same, including the shift by
            // bottomOffset, even though the direction is now top.
            input.direction = DropDownDirection::top;
            QTest::newRow("no anchor: centred whatever the direction")
                << input << expect(127.5, 332, 150, 0, 176, true);
        }
        {
            DropDownPlacementInput input = list(2);
            // 300 + 200 = 500 is 125 past the window's right edge at 375, so x becomes 300 − 125 =
            // 175 and the width is kept.
            input.anchor = anchorAt({ 300, 100, 200, 40 });
            QTest::newRow("right edge: moved left") << input << expect(175, 100, 200, 0, 88, true);
            // 50 + 500 = 550 is 175 too far, which would put x at −125. The list starts at 0
            // instead and loses those 125 points of width: 500 − 125 = 375.
            input.anchor = anchorAt({ 50, 100, 500, 40 });
            QTest::newRow("right edge: cut at the left edge") << input << expect(0, 100, 375, 0, 88, true);
        }
        {
            DropDownPlacementInput input = list(2, 180);
            input.anchor = anchorAt({ 10, 100, 120, 40 });
            QTest::newRow("width: widened to the widest row") << input << expect(10, 100, 180, 0, 88, true);
            input.widestRowWidth = [] { return 90.0; };
            QTest::newRow("width: the anchor's when rows are narrower") << input << expect(10, 100, 120, 0, 88, true);
            // A fixed width beats both the wider anchor (120) and the wider rows (180).
            input.width = 60;
            input.widestRowWidth = [] { return 180.0; };
            QTest::newRow("width: a fixed width is kept") << input << expect(10, 100, 60, 0, 88, true);
        }
        {
            DropDownPlacementInput input;
            input.window = window(375, 800);
            input.rowHeight = 44;
            input.rowCount = 1;
            input.widestRowWidth = [] { return 0.0; };
            input.direction = DropDownDirection::bottom;
            input.anchor = anchorAt({ 0, 735.1, 120, 40 });
            // Ends at 779.1: nothing off screen, one whole row.
            QTest::newRow("one whole row fits") << input << expect(0, 735.1, 120, 0, 44, true);
            input.anchor = anchorAt({ 0, 736.1, 120, 40 });
            // 0.1 off screen leaves 43.9 points: not displayable.
            DropDownPlacementInput shifted = input;
            // Works on a copy because computeDropDownPlacement can write to its input, and the
            // unchanged input goes into the row below.
            const DropDownPlacement result = computeDropDownPlacement(shifted);
            // The two heights are taken from the result itself, since 0.1 and 43.9 come out of a
            // subtraction with rounding error. This row therefore tests only the position, the
            // width and the flag; visibleHeightMustHoldAWholeRow() checks the height with a
            // tolerance.
            QTest::newRow("less than a whole row does not show")
                << input << expect(0, 736.1, 120, result.offscreenHeight, result.visibleHeight, false);
        }
    }

    void placement()
    {
        QFETCH(DropDownPlacementInput, input);
        QFETCH(DropDownPlacement, expected);
        // The fetched input is a local copy, so anything written to it stays within this row.
        const DropDownPlacement result = computeDropDownPlacement(input);
        QCOMPARE(result.x, expected.x);
        QCOMPARE(result.y, expected.y);
        QCOMPARE(result.width, expected.width);
        QCOMPARE(result.offscreenHeight, expected.offscreenHeight);
        QCOMPARE(result.visibleHeight, expected.visibleHeight);
        QCOMPARE(result.canBeDisplayed, expected.canBeDisplayed);
    }

    void visibleHeightMustHoldAWholeRow()
    {
        DropDownPlacementInput input = list(1);
        input.direction = DropDownDirection::bottom;
        input.anchor = anchorAt({ 0, 736.1, 120, 40 });
        const DropDownPlacement result = computeDropDownPlacement(input);
        QVERIFY(result.visibleHeight < 44);
        // 736.1 + 44 = 780.1 passes the limit of 780 by 0.1, leaving 43.9. The tolerance absorbs
        // the rounding of these decimals.
        QVERIFY(qAbs(result.visibleHeight - 43.9) < 1e-9);
        QVERIFY(!result.canBeDisplayed);
    }

    void barButtonItemOnTheRightEndsAtItsRightEdge()
    {
        DropDownPlacementInput input = list(3, 150);
        DropDownAnchorGeometry item = anchorAt({ 300, 50, 44, 44 });
        item.isBarButtonItem = true;
        input.anchor = item;
        const DropDownPlacement result = computeDropDownPlacement(input);
        // The call stores the shift in the input it was given: 44 − 150 = −106. Keeping the list
        // inside the window would not be enough to get this result, as 300 + 150 = 450 would only
        // move it back to 225, ending at 375.
        QCOMPARE(input.bottomOffset, QPointF(-106, 0));
        // Width 44 + 106 = 150, starting 106 left of the item: it ends at the item's right edge.
        QCOMPARE(result.x, 194.0);
        QCOMPARE(result.x + result.width, 344.0);

        DropDownPlacementInput left = list(3, 150);
        // The item is still marked as a bar button item, but now sits near the left edge, where 20
        // + 150 fits and no shift is written.
        item.frame = QRectF(20, 50, 44, 44);
        item.frameInWindow = item.frame;
        left.anchor = item;
        computeDropDownPlacement(left);
        QCOMPARE(left.bottomOffset, QPointF(0, 0));
    }

    void anchorWithoutSuperviewStartsAtTheOrigin()
    {
        // An anchor whose view has no superview (a bar item not shown yet) has no window frame.
        DropDownPlacementInput input = list(2, 100);
        DropDownAnchorGeometry detached;
        input.anchor = detached;
        input.direction = DropDownDirection::top;
        const DropDownPlacement above = computeDropDownPlacement(input);
        // Opening up from an empty frame at the origin would put the top at −88, so the list is
        // held at the top margin of 20.
        QCOMPARE(above.y, 20.0);
        QCOMPARE(above.x, 0.0);
        input.direction = DropDownDirection::bottom;
        const DropDownPlacement below = computeDropDownPlacement(input);
        // Without a window frame the list is centred: x = 187.5 − 0 / 2, y = 400 − 88 / 2.
        QCOMPARE(below.y, 356.0);
    }

    void widestRowIsAskedOnlyWhenNeeded()
    {
        int asked = 0;
        DropDownPlacementInput input = list(3);
        // The fixed width settles the question before the rows need measuring, so the counting
        // function must not run even once.
        input.width = 200;
        input.anchor = anchorAt({ 0, 100, 120, 40 });
        input.widestRowWidth = [&asked] {
            ++asked;
            return 50.0;
        };
        computeDropDownPlacement(input);
        QCOMPARE(asked, 0);
    }
};

// The test class with Q_OBJECT is defined in a .cpp, so the code moc generates for it has to be
// included at the end, after the class.
QTEST_MAIN(DropDownPlacementTest)
#include "tst_dropdownplacement.moc"
