/*
 * Lays a thin bar over a scroll area and keeps it in step with the area's own vertical scroll bar,
 * which is hidden but still holds the range, page step and value. Changes of range or value, and
 * resize or layout events of the area, all lead to place(), which works out the geometry afresh.
 * The object name is what ties an area to its indicator, so a second attach finds the first.
 */
#include "ScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace NimbraPro {

namespace {
constexpr const char *indicatorName = "scrollIndicator";
constexpr int edgeGap = 2; // from the area's right edge
constexpr int shortest = 24;
} // namespace

ScrollIndicator *ScrollIndicator::attach(QAbstractScrollArea *area)
{
    if (!area)
        return nullptr;
    if (ScrollIndicator *existing = of(area))
        return existing;
    return new ScrollIndicator(area);
}

ScrollIndicator *ScrollIndicator::of(const QAbstractScrollArea *area)
{
    if (!area)
        return nullptr;
    for (QObject *child : area->children()) {
        // The cast rests on the name alone, so no other direct child of the area may carry it.
        if (child->objectName() == QLatin1String(indicatorName))
            return static_cast<ScrollIndicator *>(child);
    }
    return nullptr;
}

ScrollIndicator::ScrollIndicator(QAbstractScrollArea *area)
    : QWidget(area)
    , m_area(area)
{
    setObjectName(QLatin1String(indicatorName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { place(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { place(); });
    area->installEventFilter(this);
    place();
}

bool ScrollIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void ScrollIndicator::place()
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    const int range = bar->maximum() - bar->minimum();
    const QRect viewport = m_area->viewport()->geometry();
    if (range <= 0 || viewport.height() <= 0) {
        hide();
        return;
    }
    // With a page of 400, a range of 600 and a viewport 400 high, 0.4 is visible: track 396,
    // length 158. At value 300 the bar starts 2 + 119 = 121 below the viewport's top.
    const double visible = double(bar->pageStep()) / double(range + bar->pageStep());
    const int track = viewport.height() - 2 * edgeGap;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const int length = std::clamp(int(track * visible), shortest, std::max(shortest, track));
    const double position = double(bar->value() - bar->minimum()) / double(range);
    const int y = viewport.top() + edgeGap + int((track - length) * position);
    setGeometry(viewport.right() - edgeGap - thickness + 1, y, thickness, length);
    show();
    raise();
}

void ScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawRoundedRect(QRectF(rect()), thickness / 2.0, thickness / 2.0);
}

} // namespace NimbraPro
