/*
 * Paints a rounded track and then the filled share over it; the setters store a value and request
 * a repaint, so several changes in a row can end in one paint.
 */
#include "ProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

ProgressView::ProgressView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
}

void ProgressView::setProgress(float progress)
{
    // std::clamp would let a NaN through, so the finite check comes first; infinity therefore
    // gives 0, not 1.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    update();
}

void ProgressView::setProgressTintColor(const QColor &color)
{
    m_progressTintColor = color;
    update();
}

void ProgressView::setTrackTintColor(const QColor &color)
{
    m_trackTintColor = color;
    update();
}

void ProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = rect();
    const double radius = bar.height() / 2;
    QPainterPath track;
    track.addRoundedRect(bar, radius, radius);
    painter.fillPath(track, m_trackTintColor);
    if (m_progress <= 0)
        return;
    // Filled from where the reader starts: the right edge under a right-to-left direction.
    QRectF filled = bar;
    filled.setWidth(bar.width() * double(m_progress));
    if (layoutDirection() == Qt::RightToLeft)
        filled.moveRight(bar.right());
    // A short fill is narrower than the rounded end: 0.01 of 150 is 1.5 wide, and without the clip
    // it would poke out of the track's corners.
    painter.setClipPath(track);
    QPainterPath fill;
    fill.addRoundedRect(filled, radius, radius);
    painter.fillPath(fill, m_progressTintColor);
}

} // namespace NimbraPro
