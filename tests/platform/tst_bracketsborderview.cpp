/*
 * Checks a widget that draws a rounded border by rendering it into an image and reading single
 * pixels on the line, in the middle and outside the corner. The colour is then changed on the same
 * object and the pixels are read again. A second case hands the setters a NaN and an infinity and
 * expects the old sizes to stand.
 */
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QPointer>
#include <QTest>
#include <limits>

using namespace NimbraPro;

namespace {
QImage render(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out, so a pixel
    // the border misses keeps alpha 0 from the fill.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

class TestBracketsBorderView : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheBorderOnlyAndRecoloursInPlace()
    {
        QWidget root;
        root.resize(390, 844);
        auto *border = new BracketsBorderView(QRect(8, 232, 374, 380), &root);
        QPointer<BracketsBorderView> held(border); // as the screen's field holds it
        QCOMPARE(viewTag(border), BracketsBorderView::Tag);
        QCOMPARE(border->lineColor(), QColor(Qt::yellow));
        QCOMPARE(border->lineWidth(), 5.0);
        QCOMPARE(border->radius(), 24.0);

        QImage image = render(*border);
        const QPoint onLine(187, 2); // the top edge, 2.5 in from the bounds
        QCOMPARE(QColor(image.pixel(onLine)), QColor(Qt::yellow));
        QCOMPARE(qAlpha(image.pixel(187, 190)), 0); // the window stays clear
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0); // outside the rounded corner

        border->setLineColor(QColor(QStringLiteral("#0d997b")));
        // One child and a live QPointer show that recolouring did not replace the view.
        QCOMPARE(root.findChildren<BracketsBorderView *>().size(), 1);
        QVERIFY(held);
        image = render(*border);
        QCOMPARE(QColor(image.pixel(onLine)), QColor(QStringLiteral("#0d997b")));
        QCOMPARE(qAlpha(image.pixel(187, 190)), 0);
    }

    void nonFiniteSizesAreIgnored()
    {
        BracketsBorderView border;
        border.setLineWidth(std::numeric_limits<double>::quiet_NaN());
        border.setRadius(std::numeric_limits<double>::infinity());
        QCOMPARE(border.lineWidth(), 5.0);
        QCOMPARE(border.radius(), 24.0);
    }
};

QTEST_MAIN(TestBracketsBorderView)
#include "tst_bracketsborderview.moc"
