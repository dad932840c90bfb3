/*
 * Tests the free helper functions that style plain Qt widgets: rounded corners and masks, lookup
 * by tag, text alignment by language, tints, text colours, covers and kit images. Corner results
 * are read back from the ViewLayer attached to a widget, the others from the widget itself. Some
 * helpers only queue their work for the main thread; the test then calls runDue() on the virtual
 * clock, and may resize or delete the widget before that. The selected language and the image
 * folder are global and are put back after each test.
 */
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using namespace NimbraPro;

class ViewHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_clock = std::make_unique<Testing::VirtualClock>();
        selectedLanguage.reset();
    }

    void cleanup()
    {
        m_clock.reset();
        selectedLanguage.reset();
        // clearButtonTint() points the folder at a temporary directory that is deleted when that
        // test ends, so later tests must not inherit it.
        setKitImageDirectory(QString());
    }

    // The radius is a percentage of the shorter side, limited to 50. For a view of 200 x 50, 20
    // percent gives 10 and 50 percent gives 25; 80 is cut to 50 and gives 25 as well.
    void cornerRadiusInPercent_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("radius");
        QTest::newRow("20") << 20.0 << 10.0;
        QTest::newRow("50") << 50.0 << 25.0;
        QTest::newRow("80 counts as 50") << 80.0 << 25.0;
        QTest::newRow("0") << 0.0 << 0.0;
    }

    void cornerRadiusInPercent()
    {
        QFETCH(double, percent);
        QFETCH(double, radius);
        QWidget view;
        view.resize(200, 50);
        setCornerRadius(&view, percent);
        QCOMPARE(ViewLayer::of(&view)->cornerRadius(), radius);
        QVERIFY(ViewLayer::of(&view)->masksToBounds());
        // Computed once: a later size change does not follow.
        view.resize(400, 400);
        // This view is never shown, and Qt holds back a hidden widget's resize event until it is.
        // The radius is still the one for 200 x 50; for 400 x 400, 20 percent would be 80.
        QCOMPARE(ViewLayer::of(&view)->cornerRadius(), radius);
    }

    void cornerRadiusBeforeLayoutIsZero()
    {
        QWidget parent;
        auto *view = new QWidget(&parent); // never given a size
        // Qt gives a new child widget a provisional 100 x 30 geometry, from which 50 percent would
        // make 15. The expected 0 means that this size is not taken for a real one; clipping is
        // switched on all the same.
        setCornerRadius(view, 50);
        QCOMPARE(ViewLayer::of(view)->cornerRadius(), 0.0);
        QVERIFY(ViewLayer::of(view)->masksToBounds());
    }

    void roundChosenCorners()
    {
        QWidget view;
        view.resize(200, 100);
        roundCorners(&view, RectCorner::TopLeft | RectCorner::TopRight, 20);
        ViewLayer *layer = ViewLayer::of(&view);
        QVERIFY(layer->hasMask());
        const QPainterPath mask = layer->mask();
        // With radius 20 the corner circle is centred on (20, 20). The point (2, 2) is about 25.5
        // away and so cut off, while the bottom corners stay square and keep their points.
        QVERIFY(!mask.contains(QPointF(2, 2)));
        QVERIFY(!mask.contains(QPointF(198, 2)));
        QVERIFY(mask.contains(QPointF(2, 98)));
        QVERIFY(mask.contains(QPointF(198, 98)));
        QVERIFY(mask.contains(QPointF(100, 50)));

        roundCorners(&view, RectCorner::BottomLeft, 20); // replaces the earlier mask
        QVERIFY(layer->mask().contains(QPointF(2, 2)));
        QVERIFY(!layer->mask().contains(QPointF(2, 98)));
        // A radius beyond half the shorter side is limited to it.
        const QPainterPath pill = roundedCornersPath(QRectF(0, 0, 200, 100), allCorners, 500);
        // The radius of 500 is limited to 50, half of the height. The middle of the top edge stays
        // inside, but (10, 10) is about 56.6 from the circle's centre at (50, 50) and falls
        // outside.
        QVERIFY(pill.contains(QPointF(100, 2)));
        QVERIFY(!pill.contains(QPointF(10, 10)));
    }

    void roundCornersOnMainTakesTheBoundsWhenItRuns()
    {
        QWidget view;
        view.resize(100, 100);
        roundCornersOnMain(&view, allCorners, 10);
        QVERIFY(!ViewLayer::of(&view)->hasMask());
        // Widened between the call and its turn: x = 290 can only lie in the mask if the bounds
        // are read when the work runs.
        view.resize(300, 100);
        m_clock->runDue();
        QVERIFY(ViewLayer::of(&view)->hasMask());
        QVERIFY(ViewLayer::of(&view)->mask().contains(QPointF(290, 50)));

        auto *gone = new QWidget;
        roundCornersOnMain(gone, allCorners, 10);
        // Deleted with its rounding still queued, so the queued work has to notice that the view
        // has gone.
        delete gone;
        m_clock->runDue(); // nothing left to round, nothing breaks
    }

    void findSubviewByTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the view itself before its child") << 5 << "root";
        QTest::newRow("tag 0 is the untagged view itself") << 0 << "root";
        QTest::newRow("deep in the first child before the second child") << 7 << "deep";
        QTest::newRow("only in the second child") << 8 << "second";
        QTest::newRow("nowhere") << 99 << "";
    }

    // The search goes depth first and checks a view before its children, in the order they were
    // added. Tag 7 is on both deep and second: a search level by level would meet second first,
    // but deep is expected.
    void findSubviewByTag()
    {
        QFETCH(int, tag);
        QFETCH(QString, expected);
        QWidget root;
        root.setObjectName("root");
        auto *first = new QWidget(&root);
        first->setObjectName("first");
        // The unnamed widget in between puts deep two levels below first. Each widget has a
        // parent, so root deletes them all.
        auto *deep = new QWidget(new QWidget(first));
        deep->setObjectName("deep");
        auto *second = new QWidget(&root);
        second->setObjectName("second");
        auto *alsoFive = new QWidget(second);
        setViewTag(alsoFive, 5);
        setViewTag(deep, 7);
        // For tag 5 both root and alsoFive carry it, and the outer view has to win.
        setViewTag(&root, tag == 5 ? 5 : 0);
        // Tag 8 exists only in its own row; in the others second repeats deep's 7 to make the
        // order matter.
        setViewTag(second, tag == 8 ? 8 : 7);
        QWidget *found = findSubview(&root, tag);
        QCOMPARE(found ? found->objectName() : QString(), expected);
    }

    void textAlignment_data()
    {
        QTest::addColumn<bool>("noLanguage");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("right");
        QTest::newRow("no language") << true << QString() << false;
        QTest::newRow("right") << false << "right" << true;
        // The direction is compared exactly, so a capital letter makes it count as left.
        QTest::newRow("Right") << false << "Right" << false;
        QTest::newRow("left") << false << "left" << false;
    }

    void textAlignment()
    {
        QFETCH(bool, noLanguage);
        QFETCH(QString, direction);
        QFETCH(bool, right);
        if (!noLanguage) {
            selectedLanguage = std::make_shared<LanguageModel>();
            selectedLanguage->float_ = direction;
        }
        // Qt swaps left and right in a right-to-left layout. AlignAbsolute keeps the side that was
        // asked for.
        const Qt::Alignment expected = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;

        QLabel label("text");
        // Centred both ways, so the test sees the horizontal part change and the vertical part
        // survive.
        label.setAlignment(Qt::AlignCenter);
        QLineEdit field;
        field.setAlignment(Qt::AlignCenter);
        QTextEdit textView;
        textView.setPlainText("first\nsecond");
        alignTextToLanguageDirection(&label);
        alignTextToLanguageDirection(&field);
        alignTextToLanguageDirection(&textView);
        // Read at once, the old alignment is still there; the work runs on the main queue.
        QCOMPARE(label.alignment(), Qt::Alignment(Qt::AlignCenter));
        m_clock->runDue();
        QCOMPARE(label.alignment() & Qt::AlignHorizontal_Mask, expected);
        QCOMPARE(label.alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
        QCOMPARE(field.alignment() & Qt::AlignHorizontal_Mask, expected);
        // The default option alone would not prove that existing text was changed, so the second
        // paragraph's own format is checked too.
        QCOMPARE(textView.document()->defaultTextOption().alignment(), expected);
        QCOMPARE(textView.document()->lastBlock().blockFormat().alignment(), expected);
        // A format change normally marks a document as modified. Aligning must not look like an
        // edit by the user.
        QVERIFY(!textView.document()->isModified());
    }

    void alignmentOfAViewGoneMeanwhileIsSkipped()
    {
        auto *label = new QLabel;
        alignTextToLanguageDirection(label);
        delete label;
        // The queued work must skip the deleted label; getting past this line is the check.
        m_clock->runDue();
    }

    void clearButtonTint()
    {
        QTemporaryDir images;
        setKitImageDirectory(images.path());
        QLineEdit field;
        field.setClearButtonEnabled(true);
        // Qt keeps the clear button as a child action under this internal name, and it exists only
        // once the button is enabled.
        auto *button = field.findChild<QAction *>("_q_qlineeditclearaction");
        QVERIFY(button);

        // The button's own image, drawn in the colour.
        QImage own(16, 16, QImage::Format_ARGB32);
        own.fill(Qt::black);
        button->setIcon(QIcon(QPixmap::fromImage(own)));
        setClearButtonTint(&field, QColor(Qt::red));
        QCOMPARE(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(button->property("tintColor").value<QColor>(), QColor(Qt::red));

        // No image of its own and no "remove" image: no image, tint still set.
        button->setIcon(QIcon());
        setClearButtonTint(&field, QColor(Qt::green));
        QVERIFY(button->icon().isNull());
        QCOMPARE(button->property("tintColor").value<QColor>(), QColor(Qt::green));

        // No image of its own: the kit's "remove" image.
        QFile svg(images.filePath("remove.svg"));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write(
            "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><rect width='20' height='20' fill='black'/></svg>");
        // Closed before the lookup so that the whole picture is on disk when it is read.
        svg.close();
        // The green step ran while this file did not exist, so an earlier miss must not be
        // remembered.
        QVERIFY(!kitImage("remove").isNull());
        setClearButtonTint(&field, QColor(Qt::blue));
        const QImage shown = button->icon().pixmap(20, 20).toImage();
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));

        // A field without a clear button keeps its look.
        QLineEdit plain;
        setClearButtonTint(&plain, QColor(Qt::red));
        QVERIFY(!plain.findChild<QAction *>("_q_qlineeditclearaction"));
    }

    void windowTextColour()
    {
        QLabel label;
        const QColor original = label.palette().color(QPalette::WindowText);
        // No colour: the label keeps its palette.
        setWindowTextColour(&label, std::nullopt);
        // Qt sets this attribute when a widget is given a palette of its own. While it is unset,
        // the label keeps following the inherited colours.
        QVERIFY(!label.testAttribute(Qt::WA_SetPalette));
        setWindowTextColour(nullptr, QColor(Qt::red));

        setWindowTextColour(&label, QColor(Qt::red));
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::red));
        // Only the WindowText role changes; Text still matches that of an untouched label.
        QCOMPARE(label.palette().color(QPalette::Text), QLabel().palette().color(QPalette::Text));

        // Configured again with the colour it has: its palette stays implicit.
        QLabel row;
        // The colour equals the current one, so no palette is set. The blue below differs and is
        // set.
        setWindowTextColourIfChanged(&row, original);
        QVERIFY(!row.testAttribute(Qt::WA_SetPalette));
        setWindowTextColourIfChanged(&row, QColor(Qt::blue));
        QVERIFY(row.testAttribute(Qt::WA_SetPalette));
        QCOMPARE(row.palette().color(QPalette::WindowText), QColor(Qt::blue));
    }

    void coverFollowsTheViewItCovers()
    {
        QWidget view;
        auto *under = new QWidget(&view);
        auto *cover = new QWidget(&view);
        keepCovering(cover, &view);
        // Puts the other child above the cover. The cover is last in the child list, and so on
        // top, only if the resize raises it again.
        under->raise();
        // A shown view: a hidden one gets its resize events only when it shows.
        view.show();
        view.resize(120, 40);
        QCOMPARE(cover->geometry(), QRect(0, 0, 120, 40));
        QCOMPARE(view.children().last(), cover);

        view.resize(200, 60);
        QCOMPARE(cover->geometry(), QRect(0, 0, 200, 60));

        // Once the cover is gone the view resizes as before.
        delete cover;
        // The view must not reach for the deleted cover while it handles this resize.
        view.resize(80, 20);
        QCOMPARE(view.size(), QSize(80, 20));
    }

    // A radius asked for before the view has its size follows the size it gets, and later ones.
    void cornerRadiusFollowsTheSize()
    {
        QWidget view;
        setCornerRadius(&view, 20);
        // Once the view is shown, resize events arrive at once and the radius follows the shorter
        // side: 20 percent of 50 is 10, and of 80 is 16.
        view.show();
        view.resize(100, 50);
        QCOMPARE(ViewLayer::of(&view)->cornerRadius(), 10.0);
        view.resize(200, 80);
        QCOMPARE(ViewLayer::of(&view)->cornerRadius(), 16.0);
        // A new percentage applies without a resize and replaces the old one: 50 percent of 80 is
        // 40.
        setCornerRadius(&view, 50);
        QCOMPARE(ViewLayer::of(&view)->cornerRadius(), 40.0);
    }

    // A name that cannot be used or found gives a null image, so callers test isNull() instead of
    // handling an error.
    void kitImagesStayInsideTheirFolder()
    {
        QVERIFY(kitImage("../remove").isNull());
        QVERIFY(kitImage("").isNull());
        QVERIFY(kitImage("no-such-image").isNull());
    }

private:
    // Lives for one test; queued work waits until the test calls runDue().
    std::unique_ptr<Testing::VirtualClock> m_clock;
};

QTEST_MAIN(ViewHelpersTest)
#include "tst_viewhelpers.moc"
