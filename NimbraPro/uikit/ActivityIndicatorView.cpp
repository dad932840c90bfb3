/*
 * Draws a ring of spokes and runs a bright spot round it with a repeating timer. Each tick moves
 * m_phase on by one spoke and asks for a repaint, and paintEvent() works out each spoke's opacity
 * from that phase. The timer pointer doubles as the running flag.
 */
#include "ActivityIndicatorView.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace NimbraPro {

ActivityIndicatorView::ActivityIndicatorView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(!m_hidesWhenStopped);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    stopTimer(m_timer);
}

void ActivityIndicatorView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (!isAnimating())
        setVisible(!hides);
}

void ActivityIndicatorView::startAnimating()
{
    // A second start keeps the running timer. m_phase is not reset, so a restart goes on from
    // where the ring stopped.
    if (isAnimating())
        return;
    setVisible(true);
    // Becomes null when the widget is destroyed, so a late tick does nothing.
    QPointer<ActivityIndicatorView> self(this);
    m_timer = Timer::scheduled(stepInterval, true, [self](Timer &) {
        if (!self)
            return;
        self->m_phase = (self->m_phase + 1) % spokeCount;
        self->update();
    });
}

void ActivityIndicatorView::stopAnimating()
{
    stopTimer(m_timer);
    if (m_hidesWhenStopped)
        setVisible(false);
    update();
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const double thickness = std::max(1.5, side * 0.09);
    painter.translate(centre);
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // The spoke at the phase is the brightest; the ones behind it fade out.
        const int behind = (m_phase - spoke + spokeCount) % spokeCount;
        QColor color = m_color;
        // At phase 2, spoke 5 is (2 - 5 + 12) % 12 = 9 steps behind and keeps 1 - 0.75 * 9 / 11,
        // about 39 %, of the colour's alpha; the last spoke, 11 behind, keeps 25 %.
        color.setAlphaF(float(m_color.alphaF() * (1.0 - 0.75 * behind / (spokeCount - 1))));
        QPen pen(color, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokeCount);
        // The round cap adds half the thickness, so the line stops short by that much to stay
        // inside the widget: at side 40 it runs from 9 to 18.2, and the cap ends at 20.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}

} // namespace NimbraPro
