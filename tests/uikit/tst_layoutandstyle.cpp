/*
 * Exercises the UI kit's small layout and style helpers by giving them fixed sizes and settings
 * and comparing the resulting geometry, order, colours and insets with worked values. The tests
 * are independent of each other, but the kit's settings are global, so resetKit runs before and
 * after each one. Helpers that read settings need them in place before the style is applied. The
 * keyboard test feeds a table through an installed fake source instead of a real keyboard.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/AppStrings.h"
#include "NimbraPro/uikit/CollectionViewFlowLayout.h"
#include "NimbraPro/uikit/InternetPopView.h"
#include "NimbraPro/uikit/KeyboardAvoidingTableView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/StackViewOrder.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace NimbraPro;

namespace {

// Reduces the attributes to top-left corners, which is all that left alignment may change. Sizes
// are compared separately.
QList<QPointF> origins(const QList<CollectionViewLayoutAttributes> &attributes)
{
    QList<QPointF> points;
    for (const CollectionViewLayoutAttributes &element : attributes)
        points << element.frame.topLeft();
    return points;
}

QStringList arrangedNames(const StackView &stack)
{
    QStringList names;
    for (QWidget *view : stack.arrangedSubviews())
        names << view->objectName();
    return names;
}

// Qt keeps child widgets in stacking order, so later entries are drawn over earlier ones. Children
// that are not widgets, or have no name, are skipped because they are not part of the test's
// views.
QStringList drawingOrder(const StackView &stack)
{
    QStringList names;
    for (QObject *child : stack.children()) {
        if (auto *view = qobject_cast<QWidget *>(child); view && !view->objectName().isEmpty())
            names << view->objectName();
    }
    return names;
}

} // namespace

// Small layout and style helpers of the UI kit: left-aligned collection rows, stack order,
// attributed line spacing, the secondary button style, the keyboard-avoiding table and the
// internet pop view.
class LayoutAndStyleTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetKit();
        m_clock = std::make_unique<Testing::VirtualClock>();
    }

    void cleanup()
    {
        m_clock.reset();
        resetKit();
    }

    // --- Flow layouts ---

    void leftAlignedRowsStartAtTheInset_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<QList<QPointF>>("flow"); // the plain flow layout
        QTest::addColumn<QList<QPointF>>("leftAligned"); // packed to the left
        // Collection 220 wide, inset 10 left and right (200 for items), spacing 5, line spacing 10.
        QTest::newRow("three tags, then one on the next row")
            << QList<QSizeF> { { 50, 30 }, { 60, 30 }, { 70, 30 }, { 80, 30 } }
            << QList<QPointF> { { 10, 0 }, { 70, 0 }, { 140, 0 }, { 70, 40 } }
            << QList<QPointF> { { 10, 0 }, { 65, 0 }, { 130, 0 }, { 10, 40 } };
        // The 20-high tag is centred in its 30-high row, so its top is (30 - 20) / 2 = 5. Tops of
        // 0 and 5 must still count as one row; taking the change for a new row would send the tag
        // back to x = 10 instead of 65.
        QTest::newRow("a shorter tag stays on its row") << QList<QSizeF> { { 50, 30 }, { 60, 20 }, { 150, 30 } }
                                                        << QList<QPointF> { { 10, 0 }, { 150, 5 }, { 35, 40 } }
                                                        << QList<QPointF> { { 10, 0 }, { 65, 5 }, { 10, 40 } };
        // At 300 wide the first tag exceeds the 200 available, yet it starts at the inset in both
        // layouts instead of being centred at a negative offset. The next one is centred at 10 +
        // (200 - 40) / 2 = 90 by the plain layout.
        QTest::newRow("a tag wider than the collection has a row of its own") << QList<QSizeF> { { 300, 30 },
            { 40, 30 } } << QList<QPointF> { { 10, 0 }, { 90, 40 } } << QList<QPointF> { { 10, 0 }, { 10, 40 } };
    }

    void leftAlignedRowsStartAtTheInset()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(QList<QPointF>, flow);
        QFETCH(QList<QPointF>, leftAligned);
        CollectionViewFlowLayout plain;
        LeftAlignedCollectionViewFlowLayout tags;
        // The cast gives both pointers the same type, without which the braced list could not be
        // deduced.
        for (CollectionViewFlowLayout *layout : { &plain, static_cast<CollectionViewFlowLayout *>(&tags) }) {
            layout->sectionInset = QMarginsF(10, 0, 10, 0);
            layout->minimumInteritemSpacing = 5;
            layout->minimumLineSpacing = 10;
            layout->setCollectionWidth(220);
            layout->setItemSizes(sizes);
        }
        const QRectF everything(0, 0, 220, 1000);
        QCOMPARE(origins(*plain.layoutAttributesForElements(everything)), flow);
        const QList<CollectionViewLayoutAttributes> packed = *tags.layoutAttributesForElements(everything);
        QCOMPARE(origins(packed), leftAligned);
        for (int index = 0; index < packed.size(); ++index)
            QCOMPARE(packed.at(index).frame.size(), sizes.at(index)); // only moved, never resized
    }

    void leftAlignedLayoutOfAPartOfTheCollection()
    {
        LeftAlignedCollectionViewFlowLayout tags;
        tags.sectionInset = QMarginsF(10, 0, 10, 0);
        tags.minimumInteritemSpacing = 5;
        tags.setCollectionWidth(220);
        tags.setItemSizes({ { 50, 30 }, { 60, 30 }, { 70, 30 }, { 80, 30 }, { 40, 30 } });
        // The strip covers y from 35 to 45. The first row ends at 30 and the second runs from 40
        // to 70, so just the second row meets it.
        const auto secondRow = tags.layoutAttributesForElements(QRectF(0, 35, 220, 10));
        QVERIFY(secondRow);
        QCOMPARE(secondRow->size(), 2);
        // Attributes keep the item's index in the whole collection, not its position in the
        // returned list.
        QCOMPARE(secondRow->at(0).item, 3);
        // The fifth tag follows the 80-wide one: 10 + 80 + 5 = 95. Packing has to come out the
        // same when the first row is not part of the result.
        QCOMPARE(origins(*secondRow), (QList<QPointF> { { 10, 40 }, { 95, 40 } }));
        QVERIFY(!tags.layoutAttributesForElements(QRectF(0, 500, 220, 10))); // nothing there
        // Two rows of 30 with 10 between them make 70. The line spacing is not set in this test,
        // so the 10 is the layout's default.
        QCOMPARE(tags.collectionViewContentSize(), QSizeF(220, 70));
    }

    // --- Stack view order ---

    void reversingArrangedViews()
    {
        StackView stack;
        for (const char *name : { "A", "B", "C" }) {
            // The stack is the parent and deletes the labels. The object names are what the two
            // order helpers read back.
            auto *view = new QLabel(name, &stack);
            view->setObjectName(name);
            stack.addArrangedSubview(view);
        }
        stack.arrangedSubviews().at(1)->hide(); // hidden views keep their state
        reverseArrangedSubviews(&stack, true);
        QCOMPARE(arrangedNames(stack), (QStringList { "C", "B", "A" }));
        // Reversing changes the drawing order along with the arranged order, so overlapping views
        // also swap which one is on top.
        QCOMPARE(drawingOrder(stack), (QStringList { "C", "B", "A" }));
        // isHidden reports an explicit hide. isVisible would be false for all three views, because
        // the stack itself is never shown.
        QVERIFY(stack.findChild<QWidget *>("B")->isHidden());
        QVERIFY(!stack.findChild<QWidget *>("A")->isHidden());
        reverseArrangedSubviews(&stack, false);
        QCOMPARE(arrangedNames(stack), (QStringList { "A", "B", "C" }));
        QCOMPARE(drawingOrder(stack), (QStringList { "A", "B", "C" }));

        // With nothing arranged, the call must simply leave the stack empty.
        StackView empty;
        reverseArrangedSubviews(&empty, true);
        QVERIFY(empty.arrangedSubviews().isEmpty());
    }

    // --- Attributed text ---

    void attributedTextWithLineSpacing()
    {
        const QFont font("Sans", 13);
        const AttributedString text = AppStrings::attributedText("First line\nsecond line", font, Qt::AlignHCenter);
        QCOMPARE(text.string, QString("First line\nsecond line"));
        // Ten characters, the newline and eleven more make 22, so the newline counts towards the
        // length.
        QCOMPARE(text.length(), 22);
        QCOMPARE(text.font, font);
        QCOMPARE(text.foregroundColor, QColor(Qt::black));
        QCOMPARE(text.alignment, Qt::AlignHCenter);
        QCOMPARE(text.lineSpacing, 2.0);

        // Drawn as rich text, every line keeps the paragraph style.
        QTextDocument document;
        document.setHtml(text.toHtml());
        // The newline has to become a paragraph break: alignment and line height belong to a
        // block, and each of the two blocks is checked below.
        QCOMPARE(document.blockCount(), 2);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            // With this height type the value is added between lines, so 2.0 means two extra
            // pixels and not double spacing.
            QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
            QCOMPARE(block.blockFormat().lineHeight(), 2.0);
            QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
        }

        QLabel label;
        setAttributedText(&label, AppStrings::attributedText("<b>not markup</b>", font, Qt::AlignRight));
        QCOMPARE(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QTextDocument shown;
        // The label holds HTML, so its text is parsed again to recover what a reader sees. Without
        // escaping, the tags would vanish and leave "not markup".
        shown.setHtml(label.text());
        QCOMPARE(shown.toPlainText(), QString("<b>not markup</b>")); // the text is never read as markup

        QCOMPARE(AppStrings::attributedText(QString(), font, Qt::AlignLeft).length(), 0);
    }

    // --- Secondary button ---

    void secondaryButtonStyle_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("cornerSetting");
        QTest::addColumn<bool>("smallCorners");
        QTest::addColumn<double>("radius");
        // The radius is the button's height times the setting in percent: 44 x 50 % = 22 and 44 x
        // 10 % = 4.4. Small corners give 20 % whatever the setting, 44 x 0.2 = 8.8, and a setting
        // of 80 is capped at 50, giving 22 again.
        QTest::newRow("default setting, fully rounded") << QSize(200, 44) << 50.0 << false << 22.0;
        QTest::newRow("small corners") << QSize(200, 44) << 50.0 << true << 8.8;
        QTest::newRow("setting 10") << QSize(200, 44) << 10.0 << false << 4.4;
        QTest::newRow("above 50 rounds as 50") << QSize(200, 44) << 80.0 << false << 22.0;
        // An invalid size means that the button is never resized. The radius must then be 0 and
        // not a share of the provisional size Qt gives a new child widget.
        QTest::newRow("not laid out yet") << QSize() << 50.0 << false << 0.0;
    }

    void secondaryButtonStyle()
    {
        QFETCH(QSize, size);
        QFETCH(double, cornerSetting);
        QFETCH(bool, smallCorners);
        QFETCH(double, radius);
        // The corner setting and the colours are assigned before applyAppearance, and the button
        // is styled last, so the style sees all of them.
        appCornerRadius = cornerSetting;
        configuredSecondaryButtonTextColor = QColor("#5C6C80");
        configuredSecondaryButtonBorderColor = QColor("#123456");
        configuredSecondaryButtonBackgroundColor = QColor("#FFFFF0");
        AppConfigAppearance::applyAppearance();

        QWidget parent;
        auto *button = new QPushButton("Previous", &parent);
        if (size.isValid())
            button->resize(size);
        applySecondaryButtonStyle(button, smallCorners);
        ViewLayer *layer = ViewLayer::of(button);
        QCOMPARE(layer->cornerRadius(), radius);
        QVERIFY(layer->masksToBounds());
        QCOMPARE(layer->borderWidth(), 1.0);
        QCOMPARE(layer->borderColor(), QColor("#123456"));
        QCOMPARE(layer->backgroundColor(), QColor("#FFFFF0"));
        QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor("#5C6C80"));
        // The disabled title must not take the configured colour, or a disabled button would look
        // like an active one.
        QVERIFY(button->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor("#5C6C80"));
        QCOMPARE(button->property("tintColor").value<QColor>(), QColor("#5C6C80"));
    }

    void secondaryButtonWithoutPaletteColours()
    {
        QPushButton button("Previous");
        button.resize(100, 40);
        // Read before styling, as the style must leave the title colour alone when none is
        // configured. The border is then fully transparent and the background stays unset.
        const QColor defaultTitle = button.palette().color(QPalette::Active, QPalette::ButtonText);
        applySecondaryButtonStyle(&button, false);
        QCOMPARE(ViewLayer::of(&button)->borderColor().alpha(), 0);
        QVERIFY(!ViewLayer::of(&button)->backgroundColor().isValid());
        QCOMPARE(button.palette().color(QPalette::Active, QPalette::ButtonText), defaultTitle);
    }

    // --- Keyboard-avoiding table ---

    void tableKeepsItsLastRowsAboveTheKeyboard()
    {
        // The source is declared before its installer, and the window after both, so the table
        // goes first and the source is still alive when the installer is destroyed.
        FakeKeyboardSource keyboard;
        ScopedInstall<KeyboardSource> installKeyboardSource(&keyboard);
        QWidget window;
        window.resize(390, 844);
        auto *table = new KeyboardAvoidingTableView(&window);
        table->setGeometry(0, 100, 390, 500); // bottom edge at 600 in the window
        table->setContentInset(QMargins(0, 20, 0, 0));

        keyboard.show(QRectF(0, 500, 390, 344)); // its top 100 points above the table's bottom
        // The bottom inset is the table's bottom minus the keyboard's top plus a margin of 8: 600
        // - 500 + 8 = 108. The top inset of 20 set by the caller has to survive.
        QCOMPARE(table->contentInset(), QMargins(0, 20, 0, 108));
        QCOMPARE(table->verticalScrollIndicatorInsets(), QMarginsF(0, 0, 0, 108));

        keyboard.postWithoutUserInfo(true); // no frame: nothing changes
        QCOMPARE(table->contentInset().bottom(), 108);

        keyboard.hide(QRectF(0, 844, 390, 344));
        QCOMPARE(table->contentInset(), QMargins(0, 20, 0, 0));
        QCOMPARE(table->verticalScrollIndicatorInsets(), QMarginsF());

        // A keyboard far below the table leaves no bottom inset rather than cutting rows off.
        table->setGeometry(0, 0, 390, 200);
        keyboard.show(QRectF(0, 500, 390, 344));
        // The same sum gives 200 - 500 + 8 = -292 here. The content inset is held at 0, while the
        // scroll indicator inset takes the negative value as it is.
        QCOMPARE(keyboardOverlap(QRectF(0, 0, 390, 200), QRectF(0, 500, 390, 344)), -292.0);
        QCOMPARE(table->contentInset().bottom(), 0);
        QCOMPARE(table->verticalScrollIndicatorInsets().bottom(), -292.0);

        delete table;
        // There is nothing to compare: the test passes if the notification does not reach the
        // deleted table.
        keyboard.show(QRectF(0, 500, 390, 344)); // nothing observes for the table any more
    }

    // --- Internet pop-up view ---

    void internetPopViewFillsItsBounds()
    {
        InternetPopView view;
        view.resize(300, 200);
        view.show();
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
        // read after show.
        QCOMPARE(view.contentView()->geometry(), QRect(0, 0, 300, 200));
        QCOMPARE(view.titleLabel->text(), QString("Slow or no internet connection found"));
    }

private:
    std::unique_ptr<Testing::VirtualClock> m_clock;
};

QTEST_MAIN(LayoutAndStyleTest)
#include "tst_layoutandstyle.moc"
