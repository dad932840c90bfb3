/*
 * Checks that a LayoutConstraint takes effect as soon as its constant changes, for a height inside
 * a column, a width on a widget without a layout, and a number handed to a handler. Geometry is
 * read right after setConstant with no event processing between, so a constraint that waited for
 * the next layout pass would fail.
 */
#include "NimbraPro/platform/LayoutConstraint.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace NimbraPro;

class LayoutConstraintTest : public QObject
{
    Q_OBJECT

private slots:
    // A warning box whose height constraint switches between 0 and 40 inside a column.
    void heightRelaysTheColumn()
    {
        QWidget card;
        auto *column = new QVBoxLayout(&card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *top = new QWidget;
        top->setFixedHeight(100);
        auto *warning = new QWidget;
        auto *below = new QWidget;
        below->setFixedHeight(50);
        column->addWidget(top);
        column->addWidget(warning);
        column->addWidget(below);
        // The stretch takes the height left over, so the rows above it keep their sizes and y
        // positions can be worked out.
        column->addStretch(1);
        auto *height = LayoutConstraint::height(warning, 0, "heightConstraintCancel");
        card.resize(300, 400);
        card.show();

        QCOMPARE(card.findChild<LayoutConstraint *>("heightConstraintCancel"), height);
        // 100 for the top box, 0 for the warning, and no margins or spacing.
        QCOMPARE(below->y(), 100);
        height->setConstant(40);
        // Laid out at once, without waiting for the event loop.
        QCOMPARE(warning->height(), 40);
        QCOMPARE(below->y(), 140);
        height->setConstant(0);
        QCOMPARE(below->y(), 100);

        height->setActive(false);
        // QWIDGETSIZE_MAX is Qt's default maximum, so an inactive constraint leaves no upper limit
        // behind.
        QCOMPARE(warning->maximumHeight(), QWIDGETSIZE_MAX);
    }

    void widthWithoutLayout()
    {
        QWidget view;
        view.resize(100, 30);
        auto *width = LayoutConstraint::width(&view, 120, "widthForLogo");
        QCOMPARE(view.width(), 120);
        width->setConstant(-5); // a negative size is no size
        QCOMPARE(view.width(), 0);
        // The constant keeps the value given; the clamping to 0 touches the widget alone.
        QCOMPARE(width->constant(), -5.0);
    }

    void genericHandsTheConstantToItsHandler()
    {
        QWidget card;
        auto *column = new QVBoxLayout(&card);
        QList<double> applied;
        auto *space = LayoutConstraint::generic(&card, 15, "bottomSpaceCancel", [&](double constant) {
            applied.append(constant);
            column->setSpacing(int(constant));
        });
        // Connected after the handler already ran with 15, so the spy counts the change to 0
        // alone.
        QSignalSpy changes(space, &LayoutConstraint::constantChanged);
        space->setConstant(0);
        space->setConstant(0); // no change, no call
        QCOMPARE(applied, (QList<double> { 15, 0 }));
        QCOMPARE(column->spacing(), 0);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(space->kind(), LayoutConstraint::Kind::Generic);
    }
};

QTEST_MAIN(LayoutConstraintTest)
#include "tst_layoutconstraint.moc"
