/*
 * Checks the size, drawing, style and line breaking of the inset labels, and the layout and cross
 * button of the tag chip. Expected sizes are computed from the label's own font metrics, so they
 * hold for whatever font is in use. Drawing is checked by rendering a label on white and finding
 * the box around its inked pixels. The chip tests go through layout, delegate and language
 * direction.
 */
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/uikit/InsetsLabel.h"
#include "NimbraPro/uikit/TagCollectionViewCell.h"

#include <QFontMetricsF>
#include <QTest>
#include <cmath>

using namespace NimbraPro;

namespace {

// The rectangle of the pixels that differ from the background.
QRect inkBounds(const QImage &image, const QColor &background)
{
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. An image
    // without ink therefore returns an empty rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Passing only DrawChildren leaves out the widget's window background, so the white fill remains
// wherever nothing is drawn.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Keeps the option values in the order the chip reports them, so a test can also see that a click
// reported nothing.
struct RecordingTags : TagsDelegate
{
    QStringList removed;
    void removeTag(const QString &optionValue) override { removed << optionValue; }
};

} // namespace

class LabelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerBundleFonts(); }
    // The selected language is global, and a right-to-left one left behind would turn the chips of
    // later tests around.
    void cleanup() { selectedLanguage.reset(); }

    void naturalSizeIsTheTextPlusTheInsets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("insets label") << "insets";
        QTest::newRow("toast") << "toast";
        QTest::newRow("manual capture hint") << "hint";
    }

    void naturalSizeIsTheTextPlusTheInsets()
    {
        QFETCH(QString, kind);
        std::unique_ptr<InsetsLabel> label;
        if (kind == "toast")
            label = std::make_unique<ToastLabel>("Move closer");
        else if (kind == "hint")
            label = std::make_unique<AlertLabelManualCapture>("Move closer");
        else
            label = std::make_unique<InsetsLabel>("Move closer");
        const QFontMetricsF metrics(label->font());
        const QSizeF text(metrics.horizontalAdvance("Move closer"), metrics.height());
        const QMarginsF insets = label->contentInsets();
        if (kind != "insets")
            QCOMPARE(insets, QMarginsF(10, 5, 10, 5));
        else
            QCOMPARE(insets, QMarginsF());
        // The comparison counts as 1 or 0, so toast and hint add 10 + 10 across and 5 + 5 down
        // while the plain label adds nothing. Sizes are rounded up so that the text still fits:
        // 80.3 + 20 gives 101.
        QCOMPARE(label->sizeHint(),
            QSize(int(std::ceil(text.width() + 20 * (kind != "insets"))),
                int(std::ceil(text.height() + 10 * (kind != "insets")))));
        // Four different values show that each side is counted: 1 + 3 = 4 across and 2 + 4 = 6
        // down.
        label->setContentInsets(QMarginsF(1, 2, 3, 4));
        QCOMPARE(label->sizeHint(), QSize(int(std::ceil(text.width() + 4)), int(std::ceil(text.height() + 6))));
    }

    void textIsDrawnInsideTheInsets()
    {
        InsetsLabel plain("Insets");
        plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        plain.resize(200, 40);
        InsetsLabel inset("Insets");
        inset.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        inset.resize(200, 40);
        // Only the left inset shifts the text sideways. Down the label, the middle of the text
        // area is 4 + 32 / 2 = 20, as it is without insets.
        inset.setContentInsets(QMarginsF(12, 4, 0, 4));
        const QRect plainInk = inkBounds(render(plain), Qt::white);
        const QRect insetInk = inkBounds(render(inset), Qt::white);
        // Two blank renderings would have equal sizes, so the comparison means something only if
        // there is ink.
        QVERIFY(!plainInk.isEmpty());
        QCOMPARE(insetInk.size(), plainInk.size());
        // Vertically centred in 40 − 8 instead of 40: the same centre.
        QCOMPARE(insetInk.topLeft(), plainInk.topLeft() + QPoint(12, 0));
    }

    void styles()
    {
        ToastLabel toast("Hold still");
        QCOMPARE(toast.palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(toast.backgroundColor(), QColor(Qt::white));
        QCOMPARE(toast.alignment(), Qt::AlignCenter);
        QCOMPARE(toast.layer()->cornerRadius(), 10.0);
        QVERIFY(toast.layer()->masksToBounds());
        QCOMPARE(toast.layer()->borderWidth(), 0.5);
        QCOMPARE(toast.layer()->borderColor(), QColor(Qt::white));
        // Zero means no limit on the number of lines.
        QCOMPARE(toast.numberOfLines(), 0);
        QCOMPARE(toast.font().pixelSize(), 15);

        AlertLabelManualCapture hint("Tap to capture");
        // The expected colour gets its alpha in the same way as a half-transparent colour in Qt is
        // stored, so the comparison needs no tolerance.
        QColor grey = colorFromHex("#C6C5C5");
        grey.setAlphaF(0.5f);
        QCOMPARE(hint.palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(hint.backgroundColor(), grey);
        QCOMPARE(hint.numberOfLines(), 2);
        QCOMPARE(hint.layer()->borderWidth(), 0.0);
    }

    void hintShowsAtMostTwoLinesCutAtAWord()
    {
        const QString text
            = "Place your document inside the frame and keep the phone steady until the picture is taken";
        AlertLabelManualCapture hint(text);
        const QFontMetricsF metrics(hint.font());
        // The width is measured from real words, so the text needs more than two lines in whatever
        // font is used.
        const double width = metrics.horizontalAdvance("Place your document inside");
        const QStringList lines = hint.visibleLines(width);
        QCOMPARE(lines.size(), 2);
        // The shown words are the text's first words, the second line ending on a whole word.
        const QString shown = lines.join(' ');
        // Joining with one space matches the text only if the lines carry no spaces at their ends.
        QVERIFY(text.startsWith(shown));
        // A space right after the shown text means the cut falls at the end of a word, and also
        // that some text was left out.
        QCOMPARE(text.at(shown.size()), QChar(' '));
        // heightForWidth takes the full width, insets included, while visibleLines takes the
        // text's width alone; hence the extra 20. The height is two lines plus 5 above and 5
        // below.
        QCOMPARE(hint.heightForWidth(int(width + 20)), int(std::ceil(2 * metrics.height() + 10)));

        // At the same width the toast, which has no line limit, goes past two lines.
        ToastLabel toast(text);
        QVERIFY(toast.visibleLines(width).size() > 2);
    }

    void singleLineLabelElidesInsteadOfWrapping()
    {
        InsetsLabel label("A text much too long for its label");
        label.resize(80, 30);
        QCOMPARE(label.visibleLines(80).size(), 1);
        // Without height-for-width a layout does not make the label taller when it gets narrower.
        QVERIFY(!label.hasHeightForWidth());
    }

    void chipSizeFollowsItsTitle()
    {
        TagCollectionViewCell chip;
        chip.titleLabel->setText("Passport");
        const QSize size = chip.sizeHint();
        // The chip is 60 wider than its title and 35 high whatever the title is.
        QCOMPARE(size, QSize(chip.titleLabel->sizeHint().width() + 60, 35));
        chip.resize(size);
        chip.show();
        // The parts get their places when the layout runs, so events are processed before any
        // geometry is read.
        QCoreApplication::processEvents();
        QVERIFY(chip.titleLabel->width() >= chip.titleLabel->sizeHint().width());
        const QRect cross = chip.crossButton->geometry();
        QVERIFY(cross.left() > chip.titleLabel->geometry().right());
        QVERIFY(chip.backView->rect().contains(cross));
        // Half of the height of 35, which makes the ends full half circles.
        QCOMPARE(chip.backgroundView->layer()->cornerRadius(), 17.5);
    }

    void crossAsksTheDelegateWithTheOptionValue()
    {
        TagCollectionViewCell chip;
        chip.optionValue = "passport";
        chip.indexPath = IndexPath { 0, 4 };
        chip.crossButton->click(); // no delegate: nothing happens
        RecordingTags tags;
        chip.delegate = &tags;
        chip.crossButton->click();
        QCOMPARE(tags.removed, QStringList { "passport" });
        // With a delegate but no option value there is nothing to report, so the list keeps its
        // single entry.
        chip.optionValue.reset();
        chip.crossButton->click();
        QCOMPARE(tags.removed, QStringList { "passport" });
    }

    void chipFollowsARightToLeftLanguage()
    {
        // The language is set before the chip is created, and the chip has its direction as soon
        // as it is built.
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->float_ = "right";
        TagCollectionViewCell chip;
        QCOMPARE(chip.backgroundView->layoutDirection(), Qt::RightToLeft);
        chip.titleLabel->setText("Passport");
        chip.resize(chip.sizeHint());
        chip.show();
        QCoreApplication::processEvents();
        // In this direction the cross lies wholly to the left of the title, the mirror image of
        // the check in chipSizeFollowsItsTitle.
        QVERIFY(chip.crossButton->geometry().right() < chip.titleLabel->geometry().left());
    }
};

QTEST_MAIN(LabelsTest)
#include "tst_labels.moc"
