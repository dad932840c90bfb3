/*
 * Renders small widget trees with styled layers into images and checks single pixels against the
 * colour that background, border, shadow, clip, mask or opacity should give there. The pixel tests
 * start from a fresh Backdrop, set properties through the ViewLayer of its view, render the root
 * and read pixels at places worked out from the view's position. Beside the pixels, hasEffect()
 * and drawsShadow() tell which way the layer draws. Two further tests cover tags, identifiers and
 * mouse handling, and an optional picture for the eye.
 */
#include "support/LargestAllocation.h"

#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QLabel>
#include <QTest>

using namespace NimbraPro;

namespace {

// A white backdrop with one view on it at (50, 50), 200 × 100.
struct Backdrop
{
    // The view covers x 50 to 249 and y 50 to 149 of the root, with its centre at (150, 100); the
    // tests count their pixel positions from these edges. The root is filled white because
    // shadows, cut corners and opacity are judged by how much white shows.
    Backdrop()
    {
        root.resize(300, 200);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, Qt::white);
        root.setPalette(palette);
        view = new QWidget(&root);
        view->setGeometry(50, 50, 200, 100);
    }

    // Paints the root with its children off screen, so the window need not be shown. A new QImage
    // holds undefined pixels, hence the fill before painting.
    QImage render()
    {
        QImage image(root.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        root.render(&image);
        return image;
    }

    QWidget root;
    QWidget *view;
};

// Compares channel by channel and ignores alpha. The tolerance leaves room for rounding and edge
// smoothing: with the default of 12, a red of 243 still passes for 255, and 242 does not.
bool closeTo(QColor actual, QColor expected, int tolerance = 12)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

class ViewLayerTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundCornersAndBorder()
    {
        Backdrop backdrop;
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        QCOMPARE(ViewLayer::of(backdrop.view), layer);
        layer->setBackgroundColor(Qt::red);
        layer->setCornerRadius(20);
        layer->setBorderWidth(4);
        layer->setBorderColor(Qt::blue);
        QVERIFY(!layer->hasEffect()); // plain painting needs no effect
        const QImage image = backdrop.render();
        QVERIFY(closeTo(image.pixelColor(150, 100), Qt::red));
        // Row 51 is the view's row 1, inside the 4 pixel border. Pixel (51, 51) is the view's (1,
        // 1), about 27 pixels from the corner's centre at (20, 20) and so outside the radius of
        // 20.
        QVERIFY(closeTo(image.pixelColor(150, 51), Qt::blue));
        QVERIFY(closeTo(image.pixelColor(51, 51), Qt::white)); // outside the rounded corner
    }

    void shadowFallsBelowTheView()
    {
        Backdrop backdrop;
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        layer->setBackgroundColor(Qt::white);
        layer->setShadowColor(Qt::black);
        layer->setShadowOpacity(0.6);
        layer->setShadowOffset(QPointF(0, 6));
        layer->setShadowRadius(4);
        QVERIFY(layer->drawsShadow());
        QVERIFY(layer->hasEffect());
        const QImage image = backdrop.render();
        // The view ends at y = 150 and the shadow, moved down by 6, at about 156 before blurring,
        // so row 153 lies in it. Row 40 is 16 pixels above the shadow's top edge, out of reach of
        // a blur of 4.
        QVERIFY(image.pixelColor(150, 153).lightness() < 200);
        QVERIFY(image.pixelColor(150, 40).lightness() > 250); // nothing above it
        QVERIFY(closeTo(image.pixelColor(150, 100), Qt::white));

        // A clipped layer shows no shadow, as on the phone platform.
        layer->setMasksToBounds(true);
        layer->setCornerRadius(10);
        QVERIFY(!layer->drawsShadow());
        QVERIFY(backdrop.render().pixelColor(150, 153).lightness() > 250);
    }

    void shadowFollowsTheViewAfterRepaints()
    {
        Backdrop backdrop;
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        layer->setBackgroundColor(Qt::white);
        layer->setShadowColor(Qt::black);
        layer->setShadowOpacity(0.6);
        layer->setShadowOffset(QPointF(0, 6));
        layer->setShadowRadius(4);
        QVERIFY(backdrop.render().pixelColor(150, 153).lightness() < 200);
        QVERIFY(backdrop.render().pixelColor(150, 153).lightness() < 200); // the same again

        // A smaller view: the shadow moves up with its bottom edge.
        backdrop.view->resize(200, 60);
        QImage image = backdrop.render();
        // The bottom edge is now at 50 + 60 = 110: row 113 is again 3 pixels below it, and row
        // 153, dark before, must be white, which it would not be if the first shadow were reused.
        QVERIFY(image.pixelColor(150, 113).lightness() < 200);
        QVERIFY(image.pixelColor(150, 153).lightness() > 250);

        // Another offset and colour: drawn anew.
        layer->setShadowOffset(QPointF(0, 20));
        layer->setShadowColor(Qt::red);
        image = backdrop.render();
        // The shadow now reaches down to about 110 + 20 = 130, so row 125 is in it. Red well above
        // blue tells the new colour from a leftover black shadow, whose channels would be equal.
        QVERIFY(image.pixelColor(150, 125).red() > image.pixelColor(150, 125).blue() + 40);
    }

    void clippingCutsChildren_data()
    {
        QTest::addColumn<bool>("masksToBounds");
        QTest::addColumn<bool>("cornerClipped");
        QTest::newRow("clipped") << true << true;
        QTest::newRow("not clipped") << false << false;
    }

    void clippingCutsChildren()
    {
        QFETCH(bool, masksToBounds);
        QFETCH(bool, cornerClipped);
        Backdrop backdrop;
        auto *child = new QWidget(backdrop.view);
        child->setGeometry(0, 0, 200, 100);
        ViewLayer::of(child)->setBackgroundColor(Qt::green);
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        layer->setCornerRadius(30);
        layer->setMasksToBounds(masksToBounds);
        const QImage image = backdrop.render();
        // Pixel (52, 52) is the view's (2, 2), about 40 pixels from the corner's centre at (30,
        // 30). The child fills the whole view, so its green square corner shows there unless the
        // parent clips it and lets the white backdrop through.
        QCOMPARE(closeTo(image.pixelColor(52, 52), Qt::white), cornerClipped);
        QVERIFY(closeTo(image.pixelColor(150, 100), Qt::green));
    }

    void maskPathAndAlpha()
    {
        Backdrop backdrop;
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        layer->setBackgroundColor(Qt::black);
        QPainterPath leftHalf;
        // The mask is in the view's own coordinates: it keeps x 0 to 100, which is 50 to 150 in
        // the root, so column 80 stays black and column 220 shows the backdrop.
        leftHalf.addRect(0, 0, 100, 100);
        layer->setMask(leftHalf);
        QImage image = backdrop.render();
        QVERIFY(closeTo(image.pixelColor(80, 100), Qt::black));
        QVERIFY(closeTo(image.pixelColor(220, 100), Qt::white));
        // With the mask still set, column 220 would stay white whatever the alpha. Black at half
        // opacity over white gives 255 × 0.5, about 128.
        layer->clearMask();
        setViewAlpha(backdrop.view, 0.5);
        QCOMPARE(viewAlpha(backdrop.view), 0.5);
        image = backdrop.render();
        QVERIFY(closeTo(image.pixelColor(220, 100), QColor(128, 128, 128), 3));
        // The same on screen, where widgets are painted through the backing store.
        backdrop.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop.root));
        QVERIFY(closeTo(backdrop.root.grab().toImage().pixelColor(220, 100), QColor(128, 128, 128), 3));
        setViewAlpha(backdrop.view, 1);
        QVERIFY(!layer->hasEffect()); // gone when nothing needs it
    }

    // A layer drawn through a picture (shadow, clip, opacity) draws its view into memory the kit
    // maps itself: a picture of the view at the screen's pixel ratio for every repaint, as a
    // block of the allocator's, would grow the main heap the kit shares with its host.
    void drawnThroughMappedMemory_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("shadow") << 0;
        QTest::newRow("rounded clip") << 1;
        QTest::newRow("half transparent") << 2;
    }

    void drawnThroughMappedMemory()
    {
        QFETCH(int, look);
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        Backdrop backdrop;
        ViewLayer *layer = ViewLayer::of(backdrop.view);
        layer->setBackgroundColor(Qt::red);
        if (look == 0) {
            layer->setShadowColor(Qt::black);
            layer->setShadowOpacity(0.6);
            layer->setShadowRadius(4);
        } else if (look == 1) {
            layer->setCornerRadius(30);
            layer->setMasksToBounds(true);
        } else {
            setViewAlpha(backdrop.view, 0.5);
        }
        QVERIFY(layer->hasEffect());
        // On a phone's screen: three pixels a point.
        QImage screen(backdrop.root.size() * 3, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(3);
        for (int repaint = 0; repaint < 2; ++repaint) {
            screen.fill(Qt::transparent);
            // Made after the target image, so that its 900 × 600 × 4 bytes stay out of the
            // measurement. A picture of the view alone takes 600 × 300 × 4 = 720,000 bytes at this
            // ratio, at four bytes a pixel. The second pass holds a repeated repaint to the same
            // bound.
            const Testing::LargestAllocation watch;
            backdrop.root.render(&screen);
            QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
        }
        // pixelColor() counts device pixels, so (450, 300) at ratio 3 is the point (150, 100), the
        // centre of the view. Half transparent red over white keeps red at 255 and brings the
        // other two channels to about 128.
        const QColor middle = screen.pixelColor(450, 300);
        QVERIFY(look == 2 ? closeTo(middle, QColor(255, 128, 128), 3) : closeTo(middle, Qt::red));
    }

    void tagsIdentifiersAndInteraction()
    {
        QWidget root;
        // Properties are set through the methods of LayerBacked and read back through the free
        // functions, which have to agree. A view without a tag and a null view both give 0.
        auto *label = new LayerBacked<QLabel>(&root);
        QCOMPARE(viewTag(label), 0);
        label->setTag(909);
        QCOMPARE(viewTag(label), 909);
        label->setAccessibilityIdentifier("svgViewFooter");
        QCOMPARE(findViewByAccessibilityIdentifier(&root, "svgViewFooter"), label);
        QVERIFY(!findViewByAccessibilityIdentifier(&root, "drop_down"));
        QVERIFY(label->isUserInteractionEnabled());
        label->setUserInteractionEnabled(false);
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        label->setBackgroundColor(Qt::yellow);
        QCOMPARE(label->backgroundColor(), QColor(Qt::yellow));
        QCOMPARE(viewTag(nullptr), 0);
    }

    // Writes a picture of styled views for a look by eye when NIMBRA_UI_SNAPSHOT names a file.
    void snapshot()
    {
        const QString path = qEnvironmentVariable("NIMBRA_UI_SNAPSHOT");
        if (path.isEmpty())
            QSKIP("set NIMBRA_UI_SNAPSHOT to a file name to write the picture");
        QWidget window;
        window.resize(390, 300);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor("#F1F6FB"));
        window.setPalette(palette);

        auto *card = new QLabel("Card with shadow", &window);
        card->setAlignment(Qt::AlignCenter);
        card->setGeometry(30, 30, 150, 100);
        ViewLayer *cardLayer = ViewLayer::of(card);
        cardLayer->setBackgroundColor(Qt::white);
        cardLayer->setCornerRadius(24);
        cardLayer->setShadowColor(Qt::black);
        cardLayer->setShadowOpacity(0.3);
        cardLayer->setShadowOffset(QPointF(0, 4));
        cardLayer->setShadowRadius(8);

        auto *pill = new QLabel("Outlined", &window);
        pill->setAlignment(Qt::AlignCenter);
        pill->setGeometry(210, 55, 150, 50);
        ViewLayer *pillLayer = ViewLayer::of(pill);
        pillLayer->setCornerRadius(25);
        pillLayer->setBorderWidth(1.5);
        pillLayer->setBorderColor(QColor("#539FF9"));
        pillLayer->setMasksToBounds(true);

        auto *clipped = new QWidget(&window);
        clipped->setGeometry(30, 170, 150, 100);
        ViewLayer *clippedLayer = ViewLayer::of(clipped);
        clippedLayer->setBackgroundColor(QColor("#EF5350"));
        clippedLayer->setCornerRadius(30);
        clippedLayer->setMasksToBounds(true);
        // Spans the full width at the top, so both upper corners of the picture show whether the
        // parent's clip cuts the child.
        auto *stripe = new QWidget(clipped);
        stripe->setGeometry(0, 0, 150, 40);
        ViewLayer::of(stripe)->setBackgroundColor(QColor("#2B6AD8"));

        auto *faded = new QLabel("Alpha 0.5", &window);
        faded->setAlignment(Qt::AlignCenter);
        faded->setGeometry(210, 170, 150, 100);
        ViewLayer::of(faded)->setBackgroundColor(QColor("#2B6AD8"));
        ViewLayer::of(faded)->setCornerRadius(12);
        setViewAlpha(faded, 0.5);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(path));
    }
};

QTEST_MAIN(ViewLayerTest)
#include "tst_viewlayer.moc"
