/*
 * Arranges child widgets in a row or column by driving a QBoxLayout. The list of arranged views is
 * the source of truth: changes to it, to the axis, the distribution or the alignment go through
 * rebuild(), which fills the layout again from that list. Direction and spacing are set on the
 * layout directly, without a rebuild.
 */
#include "StackView.h"

#include <QBoxLayout>
#include <QEvent>
#include <cmath>

namespace NimbraPro {

StackView::StackView(QWidget *parent)
    : StackView(Axis::Horizontal, parent)
{ }

StackView::StackView(Axis axis, QWidget *parent)
    : QWidget(parent)
    , m_axis(axis)
    , m_layout(new QBoxLayout(axis == Axis::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void StackView::setAxis(Axis axis)
{
    m_axis = axis;
    updateDirection();
    // The cross-axis alignment flags stored with each layout item depend on the axis, so the items
    // are made again.
    rebuild();
}

void StackView::setFollowsLayoutDirection(bool follows)
{
    m_followsLayoutDirection = follows;
    updateDirection();
}

void StackView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        updateDirection();
}

void StackView::updateDirection()
{
    if (m_axis == Axis::Vertical) {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        return;
    }
    // A box layout mirrors itself under a right-to-left direction; running it right to left
    // there lines the views up from the left.
    const bool pinned = !m_followsLayoutDirection && layoutDirection() == Qt::RightToLeft;
    m_layout->setDirection(pinned ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
}

void StackView::setSpacing(double spacing)
{
    m_spacing = spacing;
    // The getter keeps returning the value as given, while the layout gets whole pixels and no
    // negatives: 7.5 becomes 8 and -3 becomes 0.
    m_layout->setSpacing(int(std::lround(std::max(0.0, spacing))));
}

void StackView::setDistribution(Distribution distribution)
{
    m_distribution = distribution;
    rebuild();
}

void StackView::setAlignment(Alignment alignment)
{
    m_alignment = alignment;
    rebuild();
}

QList<QWidget *> StackView::arrangedSubviews() const
{
    QList<QWidget *> views;
    // The pointers are guarded, so a view deleted elsewhere reads as null here and is skipped.
    for (const QPointer<QWidget> &view : m_arranged) {
        if (view)
            views.append(view);
    }
    return views;
}

void StackView::addArrangedSubview(QWidget *view)
{
    insertArrangedSubview(view, int(m_arranged.size()));
}

void StackView::insertArrangedSubview(QWidget *view, int index)
{
    if (!view || view == this)
        return;
    // Taking the view out first makes a repeated insert a move, and the index counts the list
    // without it: in A, B, C, inserting A at 2 gives B, C, A. Entries of deleted views go too, so
    // they don't shift the index.
    m_arranged.removeAll(view);
    m_arranged.removeAll(nullptr);
    if (view->parentWidget() != this) {
        // setParent() hides the widget, so its hidden state is read before and put back after.
        const bool hidden = view->isHidden();
        view->setParent(this);
        view->setVisible(!hidden);
    }
    // An index out of range is pinned to the nearest end; addArrangedSubview() relies on this when
    // its count included the view itself or deleted ones.
    m_arranged.insert(std::clamp<qsizetype>(index, 0, m_arranged.size()), view);
    rebuild();
}

void StackView::removeArrangedSubview(QWidget *view)
{
    if (!m_arranged.removeAll(view))
        return;
    m_layout->removeWidget(view);
    rebuild();
}

Qt::Alignment StackView::itemAlignment() const
{
    const bool horizontal = m_axis == Axis::Horizontal;
    switch (m_alignment) {
    case Alignment::Fill:
        // No flags lets the view fill its cell across the axis.
        return {};
    case Alignment::Leading:
        return horizontal ? Qt::AlignTop : Qt::AlignLeading;
    // Leading and trailing follow the layout direction, so in a vertical stack Leading is the
    // right edge under right-to-left.
    case Alignment::Center:
        return horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
    case Alignment::Trailing:
        return horizontal ? Qt::AlignBottom : Qt::AlignTrailing;
    }
    return {};
}

void StackView::rebuild()
{
    // takeAt() hands over the layout item, which must be deleted here; the widget itself belongs
    // to its parent and survives.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    const int stretch = m_distribution == Distribution::FillEqually ? 1 : 0;
    for (QWidget *view : arrangedSubviews())
        m_layout->addWidget(view, stretch, itemAlignment());
    m_layout->invalidate();
}

} // namespace NimbraPro
