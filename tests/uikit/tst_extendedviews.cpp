/*
 * Checks how the extended views take part in mouse input and that their constructors and
 * properties work. A RecordingParent notes each phase that reaches it while events are sent to the
 * window, so Qt's own hit testing and propagation decide who gets them. The views hand press and
 * moves on to the parent but keep the release, labels and images are passed over until interaction
 * is enabled, and the button keeps everything to itself. The last slot needs no events and tests
 * the members directly.
 */
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIImageView.h"
#include "NimbraPro/uikit/NimbraExtendedUILabel.h"
#include "NimbraPro/uikit/NimbraExtendedUIStackView.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;

namespace {

// The next responder: notes which phases of input reach it.
class RecordingParent : public QWidget
{
public:
    QStringList phases;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Each handler notes its phase and then ignores the event, so the parent records input
        // without consuming it.
        phases.append("press");
        event->ignore();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        phases.append("move");
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        phases.append("release");
        event->ignore();
    }
};

// The kind has to be one of the five strings listed in the data function; anything else gives
// nullptr. The parent owns the widget returned.
QWidget *makeMember(const QString &kind, QWidget *parent)
{
    if (kind == "view")
        return new NimbraExtendedUIView(parent);
    if (kind == "label") {
        auto *label = new NimbraExtendedUILabel("text", parent);
        // Labels and image views let input through to the parent until this is switched on.
        // Without it the parent would be hit directly and would also record the release.
        label->setUserInteractionEnabled(true);
        return label;
    }
    if (kind == "image view") {
        auto *image = new NimbraExtendedUIImageView(parent);
        image->setUserInteractionEnabled(true);
        return image;
    }
    if (kind == "text view")
        return new NimbraExtendedUITextView("some text", parent);
    if (kind == "stack view")
        return new NimbraExtendedUIStackView(parent);
    return nullptr;
}

} // namespace

class ExtendedViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void pressAndMovesReachTheParentButNotTheRelease_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : { "view", "label", "image view", "text view", "stack view" })
            QTest::newRow(kind) << QString(kind);
    }

    void pressAndMovesReachTheParentButNotTheRelease()
    {
        QFETCH(QString, kind);
        RecordingParent parent;
        parent.resize(300, 300);
        QWidget *member = makeMember(kind, &parent);
        member->setGeometry(50, 50, 200, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The native window exists only once the widget has been shown, so it is fetched after the
        // wait.
        QWindow *window = parent.windowHandle();

        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 100));
        // The points are window coordinates inside the member, which covers 50 to 250 both ways.
        // The button is still held, so the moves are delivered without mouse tracking.
        QTest::mouseMove(window, QPoint(110, 100));
        QTest::mouseMove(window, QPoint(120, 105));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(120, 105));
        // The missing "release" is the point of the test: the member keeps that phase.
        QCOMPARE(parent.phases, (QStringList { "press", "move", "move" }));
    }

    void labelsAndImagesLetInputThroughByDefault()
    {
        RecordingParent parent;
        parent.resize(300, 300);
        auto *label = new NimbraExtendedUILabel("text", &parent);
        label->setGeometry(0, 0, 300, 150);
        auto *image = new NimbraExtendedUIImageView(&parent);
        image->setGeometry(0, 150, 300, 150);
        QVERIFY(!label->isUserInteractionEnabled());
        QVERIFY(!image->isUserInteractionEnabled());
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The parent is hit directly, so it sees the whole touch.
        QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
        // The label covers the upper half and the image view the lower, so y = 50 tests the one
        // and y = 200 the other.
        QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(100, 200));
        QCOMPARE(parent.phases, (QStringList { "press", "release", "press", "release" }));
    }

    void theButtonIsAButton()
    {
        RecordingParent parent;
        parent.resize(300, 300);
        auto *button = new NimbraExtendedUIButton("Continue", &parent);
        button->setGeometry(50, 50, 200, 50);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mousePress(parent.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
        // Checked between press and release, as the button is down only then. The release falls
        // inside the button, which is what makes it emit clicked.
        QVERIFY(button->isDown());
        QTest::mouseRelease(parent.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
        QCOMPARE(clicked.count(), 1);
        // A button accepts its mouse events, so unlike the other views it passes none of the
        // phases on.
        QVERIFY(parent.phases.isEmpty());
    }

    void initialisersAndViewMembers()
    {
        QImage normal(10, 20, QImage::Format_ARGB32);
        normal.fill(Qt::red);
        QImage highlighted(10, 20, QImage::Format_ARGB32);
        highlighted.fill(Qt::blue);
        NimbraExtendedUIImageView image(normal, highlighted);
        QCOMPARE(image.image(), normal);
        QCOMPARE(image.highlightedImage(), highlighted);
        QCOMPARE(image.sizeHint(), QSize(10, 20));
        // As a template, the image lends only its shape and the tint supplies the colour, so an
        // opaque red pixel is rendered green.
        image.setTemplate(true);
        image.setTintColor(Qt::green);
        QCOMPARE(image.renderedImage().pixelColor(5, 5), QColor(Qt::green));

        NimbraExtendedUIStackView stack(StackView::Axis::Vertical);
        auto *first = new QWidget;
        auto *second = new QWidget;
        stack.addArrangedSubview(first);
        // Inserting at 0 puts the second widget ahead of the first, hence the reversed order
        // below.
        stack.insertArrangedSubview(second, 0);
        QCOMPARE(stack.arrangedSubviews(), (QList<QWidget *> { second, first }));
        // Both widgets were created without a parent. Being arranged makes the stack their parent,
        // and it deletes them with itself.
        QCOMPARE(first->parentWidget(), &stack);

        NimbraExtendedUIView view;
        view.setTag(90);
        view.layer()->setCornerRadius(8);
        QCOMPARE(view.tag(), 90);
        QCOMPARE(view.layer()->cornerRadius(), 8.0);
        QCOMPARE(NimbraExtendedUITextView("hello").toPlainText(), QString("hello"));
        QCOMPARE(NimbraExtendedUILabel("hi").text(), QString("hi"));
    }
};

QTEST_MAIN(ExtendedViewsTest)
#include "tst_extendedviews.moc"
