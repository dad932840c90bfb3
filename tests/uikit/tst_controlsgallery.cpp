/*
 * Puts the UI kit's controls on one white 390 × 844 window, drives them into chosen states, grabs
 * the window as an image and fails when the area of a listed control is one flat colour. The order
 * matters: keyboard source, clock, fonts, settings and appearance come before the controls, the
 * states are set once the window is exposed, and a second of virtual time passes before the grab.
 * The map of controls ties a readable name to the widget whose area is checked, so a failure says
 * which control stayed blank.
 */
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/uikit/CustomSwitch.h"
#include "NimbraPro/uikit/CustomVisualEffectView.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/InsetsLabel.h"
#include "NimbraPro/uikit/KeyboardAvoidingScrollView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIScrollView.h"
#include "NimbraPro/uikit/RectangularDashedView.h"
#include "NimbraPro/uikit/TagCollectionViewCell.h"

#include "support/TestSupport.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// A colourful picture for the blur to work on.
class Picture : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Strong edges and a changing background make a blurred area easy to tell from a bare one in
    // the snapshot.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient ends at the current width, so both end colours stay on the edges at
        // whatever size the widget gets.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor("#1E88E5"));
        gradient.setColorAt(1, QColor("#FDD835"));
        painter.fillRect(rect(), gradient);
        painter.setPen(QPen(Qt::black, 3));
        // Lines start 24 pixels apart and lean 30 to the right over the full height. At the width
        // of 350 used below, x runs 10, 34, … 346, and the last line is cut off by the widget's
        // edge.
        for (int x = 10; x < width(); x += 24)
            painter.drawLine(x, 0, x + 30, height());
        painter.setFont(bundleFont("Exo-Medium", 12));
        painter.drawText(rect(), Qt::AlignCenter, "Blur");
    }
};

// True when the rectangle of the image holds more than one colour.
bool hasContent(const QImage &image, const QRect &area)
{
    // Clipping keeps the pixel reads inside the image. A control partly outside the window is
    // judged by the part that shows, and one wholly outside counts as having drawn nothing.
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty())
        return false;
    // The top left pixel is the reference, and one pixel that differs from it is enough. An area
    // filled evenly fails even when its colour is not the window's.
    const QRgb first = image.pixel(clipped.topLeft());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// The parent owns the label, so callers can ignore the returned pointer.
QLabel *caption(const QString &text, QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setFont(bundleFont("Exo-Regular", 9));
    // The palette is copied, changed and set back because a widget hands out its own palette as
    // read-only.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor("#6B7280"));
    label->setPalette(colours);
    label->setGeometry(geometry);
    return label;
}

} // namespace

// Every control of the UI kit on one phone-sized window. Set
// NIMBRA_UIKIT_SNAPSHOT to a file path to keep a picture of it.
class ControlsGalleryTest : public QObject
{
    Q_OBJECT

private slots:
    void everyControlDrawsItself()
    {
        // The fixtures are declared before the window and so destroyed after it: the controls go
        // while the clock and the keyboard source still exist.
        FakeKeyboardSource keyboard;
        ScopedInstall<KeyboardSource> installKeyboardSource(&keyboard);
        VirtualClock clock;
        registerBundleFonts();
        applyAppSettings({});
        AppConfigAppearance::applyAppearance();

        QWidget window;
        window.resize(390, 844);
        // An even white backdrop is what makes the check work: where a control paints nothing, its
        // area is left in one colour.
        window.setAutoFillBackground(true);
        QPalette background = window.palette();
        background.setColor(QPalette::Window, Qt::white);
        window.setPalette(background);
        // Names must be unique, as inserting a name again would replace the earlier widget and
        // drop it from the check.
        QMap<QString, QWidget *> controls;

        // Drop-down list under its anchor, one row selected, with its arrow.
        auto *anchor = new QPushButton("Gender", &window);
        anchor->setGeometry(20, 20, 170, 40);
        auto *list = new DropDown(&window);
        list->setAnchorView(anchor);
        // The offset counts from the anchor's top. The anchor spans 20 to 60, so the list starts
        // at 20 + 50 = 70, which leaves a gap of 10 for the arrow.
        list->setBottomOffset(QPointF(0, 50));
        list->setDataSource({ "Male", "Female", "Other" });
        // Rows count from zero, so this is "Female". It must follow setDataSource, which clears
        // the selection.
        list->selectRow(1);

        // Loading buttons: normal, loading, disabled.
        auto *normal = new LoadingButton(&window);
        normal->setText("Continue");
        normal->setGeometry(210, 20, 160, 44);
        auto *loading = new LoadingButton(&window);
        loading->setText("Verify");
        loading->setGeometry(210, 74, 160, 44);
        auto *disabled = new LoadingButton(&window);
        disabled->setText("Submit");
        disabled->setEddService(true);
        disabled->setGeometry(210, 128, 160, 44);
        controls.insert("loading button", normal);
        controls.insert("loading button (loading)", loading);
        controls.insert("loading button (disabled)", disabled);

        // Switches, off and on.
        auto *off = new CustomSwitch(&window);
        off->setGeometry(210, 190, CustomSwitch::trackWidth, CustomSwitch::trackHeight);
        auto *on = new CustomSwitch(&window);
        on->setGeometry(280, 190, CustomSwitch::trackWidth, CustomSwitch::trackHeight);
        controls.insert("switch off", off);
        controls.insert("switch on", on);

        // Labels over a dark camera-like backdrop.
        auto *camera = new QWidget(&window);
        // The labels below are children of this backdrop and placed in its coordinates: the toast
        // at y 14 lies at 254 in the window.
        camera->setGeometry(0, 240, 390, 150);
        camera->setAutoFillBackground(true);
        QPalette dark = camera->palette();
        dark.setColor(QPalette::Window, QColor("#2B3440"));
        camera->setPalette(dark);
        auto *toast = new ToastLabel("Document detected", camera);
        // No layout manages these widgets, so their sizes have to be set by hand.
        toast->resize(toast->sizeHint());
        toast->move(20, 14);
        auto *hint = new AlertLabelManualCapture(
            "Place the document inside the frame and tap the button when the picture is sharp", camera);
        // The width is fixed at 250 and the height asked for that width, so the long text has room
        // to wrap.
        hint->setGeometry(20, 56, 250, hint->heightForWidth(250));
        auto *insets = new InsetsLabel("Insets label", camera);
        insets->setContentInsets(QMarginsF(12, 6, 12, 6));
        insets->setBackgroundColor(QColor("#539FF9"));
        QPalette white = insets->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        insets->setPalette(white);
        // The hint is read after the insets are set, so that it can take them into account.
        insets->resize(insets->sizeHint());
        insets->move(280, 14);
        controls.insert("toast label", toast);
        controls.insert("manual capture hint", hint);
        controls.insert("insets label", insets);

        // Tag chips.
        int chipX = 20;
        for (const QString &title : { QString("Passport"), QString("ID card"), QString("Visa") }) {
            auto *chip = new TagCollectionViewCell(&window);
            chip->titleLabel->setText(title);
            chip->backView->setBackgroundColor(*themeLightColor);
            // The title is set first, because the chip is sized from its hint.
            chip->resize(chip->sizeHint());
            chip->move(chipX, 404);
            // chipX is the left edge of the next chip. A first chip 70 wide, for example, would
            // put the second at 20 + 70 + 8 = 98.
            chipX += chip->width() + 8;
            controls.insert("chip " + title, chip);
        }

        // Dashed views, square and rounded.
        auto *square = new RectangularDashedView(&window);
        square->setGeometry(20, 455, 160, 90);
        square->setDashWidth(2);
        square->setDashColor(QColor("#539FF9"));
        square->setDashLength(6);
        square->setBetweenDashesSpace(4);
        auto *rounded = new RectangularDashedView(&window);
        rounded->setGeometry(210, 455, 160, 90);
        rounded->setDashWidth(2);
        rounded->setDashColor(QColor("#0D1428"));
        rounded->setDashLength(8);
        rounded->setBetweenDashesSpace(5);
        // Only this view sets a radius; the square one keeps its default corners.
        rounded->setCornerRadius(12);
        controls.insert("dashed view", square);
        controls.insert("rounded dashed view", rounded);

        // Partial blur: the right half of the picture under a light blur at 0.2, and at 1.
        auto *picture = new Picture(&window);
        picture->setGeometry(20, 560, 350, 80);
        auto *partial = new CustomVisualEffectView(BlurEffect { BlurEffect::Style::light }, 0.2, picture);
        // The 350 wide picture is split in three: bare up to 120, the 0.2 blur from 120 to 235 and
        // the full blur from 235 to 350.
        partial->setGeometry(120, 0, 115, 80);
        auto *full = new CustomVisualEffectView(BlurEffect { BlurEffect::Style::light }, 1.0, picture);
        full->setGeometry(235, 0, 115, 80);
        // The partial blur is left out of the check and can only be judged by eye in the snapshot.
        controls.insert("blur view", full);

        // Scroll views with content.
        auto *scroll = new NimbraExtendedUIScrollView(&window);
        scroll->setGeometry(20, 660, 160, 120);
        auto *scrollContent = new QWidget;
        auto *rows = new QVBoxLayout(scrollContent);
        for (int i = 1; i <= 8; ++i)
            rows->addWidget(new QLabel(QString("Scroll row %1").arg(i)));
        scroll->setWidget(scrollContent);
        scroll->setBackgroundColor(QColor("#F1F6FB"));
        auto *avoiding = new KeyboardAvoidingScrollView(&window);
        avoiding->setGeometry(210, 660, 160, 120);
        auto *avoidingContent = new QWidget;
        auto *fields = new QVBoxLayout(avoidingContent);
        for (int i = 1; i <= 6; ++i)
            fields->addWidget(new QLabel(QString("Field %1").arg(i)));
        avoiding->setWidget(avoidingContent);
        avoiding->setBackgroundColor(QColor("#FFF4E5"));
        controls.insert("scroll view", scroll);
        controls.insert("keyboard-avoiding scroll view", avoiding);

        // Captions are added before the window is shown, like the controls, since a child added to
        // a visible parent stays hidden until it is shown itself.
        caption("Drop-down list", &window, QRect(20, 2, 170, 16));
        caption("Loading button: normal, loading, disabled", &window, QRect(210, 2, 180, 16));
        caption("Switch off / on", &window, QRect(210, 172, 170, 16));
        caption("Tag chips", &window, QRect(20, 390, 170, 14));
        caption("Dashed views", &window, QRect(20, 441, 170, 14));
        caption("Blur: none, 0.2, 1.0", &window, QRect(20, 545, 200, 14));
        caption("Scroll views", &window, QRect(20, 645, 170, 14));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        loading->showLoading();
        disabled->disableButton();
        off->setOffSilently();
        on->setOn();
        list->show(&window);
        // Measured from the list's left edge, so the arrow starts at 20 + 20 = 40 in the window.
        list->setArrowIndicationX(20);
        // One second outlasts both the 0.6 s slide of the switch knob and the 0.15 s entrance of
        // the list, so the grab sees final states.
        clock.advance(1.0);
        QCoreApplication::processEvents();
        QVERIFY(list->isShown());
        // The container is checked rather than the list itself: a shown list covers the whole
        // window, and its area would take in the other controls.
        controls.insert("drop-down list", list->tableViewContainer());

        const QImage image = window.grab().toImage();
        for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
            // Controls nested in the backdrop or the picture need mapping to window coordinates
            // before they can be looked up in the image.
            const QRect area(it.value()->mapTo(&window, QPoint(0, 0)), it.value()->size());
            QVERIFY2(hasContent(image, area), qPrintable(it.key() + " drew nothing"));
        }
        // The selected row shows the selection grey.
        const QRect row = list->tableView()->cellForRow({ 0, 1 })->geometry();
        // The point lies 4 pixels in from the row's left edge at half its height, to hit
        // background rather than text.
        const QPoint inRow = list->tableView()->cellForRow({ 0, 1 })->mapTo(&window, QPoint(4, row.height() / 2));
        // An exact match is possible only because the entrance is over; a list still fading in
        // would blend with what lies behind it.
        QCOMPARE(image.pixelColor(inRow), QColor("#888888"));

        // Unset, the variable reads as empty and nothing is written. A path that cannot be saved
        // to fails the test.
        const QString path = qEnvironmentVariable("NIMBRA_UIKIT_SNAPSHOT");
        if (!path.isEmpty())
            QVERIFY(image.save(path));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(ControlsGalleryTest)
#include "tst_controlsgallery.moc"
