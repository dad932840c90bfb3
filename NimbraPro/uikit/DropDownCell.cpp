/*
 * Draws one row of the list and its selected, pressed and plain looks. Selection and highlighting
 * both end in applyLook(), which sets the background at once or fades to it. The row also reports
 * its natural width, which the list uses to size itself.
 */
#include "DropDownCell.h"

#include "DropDown.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/ColorHex.h"
#include "NimbraPro/platform/Accessibility.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace NimbraPro {

namespace {

constexpr int labelMargin = 16;

QColor unselectedBackground()
{
    return baseBackgroundColor.value_or(QColor());
}

QColor labelTextColor()
{
    return secondaryHeadingColor.value_or(QColor(Qt::black));
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

DropDownCell::DropDownCell(QWidget *parent)
    : TableViewCell(parent)
{
    setSelectionStyle(SelectionStyle::None);
    auto *label = new QLabel(contentView());
    label->setObjectName(QStringLiteral("optionLabel"));
    // Presses on the text must land on the cell, which handles the highlight itself.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(contentView());
    layout->setContentsMargins(labelMargin, 0, labelMargin, 0);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    m_optionLabel = label;
    setBackgroundColor(unselectedBackground());
    // A screen reader moves through the rows as the list's items, each read by its text.
    Accessibility::setRole(this, QAccessible::ListItem);
}

QColor DropDownCell::selectedBackgroundColor()
{
    return colorFromHex(QStringLiteral("#888888"));
}

void DropDownCell::setSelected(bool selected, bool animated)
{
    // The base class is told first, because setHighlighted() later asks isSelected() to find the
    // look to return to.
    TableViewCell::setSelected(selected, animated);
    applyLook(selected, animated);
    m_accessibilityTraits = selected ? QStringLiteral("selected") : QString();
    Accessibility::setSelected(this, selected);
}

void DropDownCell::setIsSelected(bool selected)
{
    setSelected(selected, false);
}

void DropDownCell::setHighlighted(bool highlighted, bool animated)
{
    m_highlighted = highlighted;
    // A pressed row looks selected; letting go shows the row's own state again.
    applyLook(highlighted || isSelected(), animated);
}

// Here `selected` means the look, not the state: a pressed row that is not selected passes true as
// well.
void DropDownCell::applyLook(bool selected, bool animated)
{
    Q_ASSERT_X(m_optionLabel, "DropDownCell", "the row has no option label");
    // A fade still running would go on writing its own colours over the one set here.
    stopAnimation(m_lookAnimation);
    // The palette is read each time, so a palette changed since the row was made applies.
    const QColor target = selected ? selectedBackgroundColor() : unselectedBackground();
    if (m_optionLabel)
        setLabelColor(m_optionLabel, labelTextColor());
    if (!animated) {
        setBackgroundColor(target);
        return;
    }
    // Starting from the colour now shown lets a fade that was cut short continue without a jump.
    const QColor from = backgroundColor();
    QPointer<DropDownCell> self(this);
    m_lookAnimation = ViewAnimation::animate(lookAnimationDuration, 0, {}, this, [self, from, target](double progress) {
        if (self)
            self->setBackgroundColor(interpolate(from, target, progress));
    });
}

QSize DropDownCell::sizeHint() const
{
    const int labelWidth = m_optionLabel ? m_optionLabel->sizeHint().width() : 0;
    // An explicit size counts only once Qt has marked the widget as resized; before that the
    // height falls back to 44. For the width, a label of 100 gives 100 + 2 * 16 = 132.
    const int height = testAttribute(Qt::WA_Resized) && this->height() > 0 ? this->height() : 44;
    return { labelWidth + 2 * labelMargin, height };
}

void DropDownCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setHighlighted(true, false);
    // Accepting the press makes Qt send the matching release to this cell, where the highlight is
    // removed.
    event->accept();
}

void DropDownCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left press sets the highlight, so the release of another button without one leaves
    // the look alone.
    if (m_highlighted)
        setHighlighted(false, false);
    event->accept();
}

void DropDownCell::setupDefaultAppearance()
{
    DropDown::setupDefaultAppearance();
}

} // namespace NimbraPro
