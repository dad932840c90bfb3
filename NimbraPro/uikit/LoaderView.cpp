#include "LoaderView.h"

#include "NimbraPro/core/ColorHex.h"

#include <QPainter>
#include <QPointer>
#include <QtMath>
#include <algorithm>

namespace NimbraPro {

namespace {

// Position in a loop, 0 to 1.
double loopPhase(double time, double loopSeconds)
{
    const double phase = std::fmod(time, loopSeconds) / loopSeconds;
    return phase < 0 ? phase + 1 : phase;
}

// 0 to 1 and back over one loop.
double wave(double phase)
{
    return 0.5 - 0.5 * std::cos(2 * M_PI * phase);
}

} // namespace

LoaderView::LoaderView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_color(colorFromHex(QLatin1String(DefaultColorText)))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LoaderView::~LoaderView()
{
    stopTimer(m_timer);
}

void LoaderView::setColorText(const std::optional<QString> &text)
{
    const std::optional<QColor> configured = text ? validHexColor(*text) : std::nullopt;
    m_color = configured.value_or(colorFromHex(QLatin1String(DefaultColorText)));
    update();
}

void LoaderView::showEvent(QShowEvent *event)
{
    LayerBacked<QWidget>::showEvent(event);
    startAnimating();
}

void LoaderView::hideEvent(QHideEvent *event)
{
    stopAnimating();
    LayerBacked<QWidget>::hideEvent(event);
}

void LoaderView::startAnimating()
{
    if (isAnimating())
        return;
    m_startSeconds = Clock::monotonicSeconds() - m_time;
    QPointer<LoaderView> self(this);
    m_timer = Timer::scheduled(FrameInterval, true, [self](Timer &) {
        if (!self)
            return;
        self->m_time = Clock::monotonicSeconds() - self->m_startSeconds;
        // Drawn at most at the frame rate of real time: a clock that runs faster (a demo's
        // fast-forward) moves the animation on, not the number of repaints.
        if (self->m_sinceRepaint.isValid() && self->m_sinceRepaint.nsecsElapsed() < qint64(FrameInterval * 0.9e9))
            return;
        self->m_sinceRepaint.start();
        self->update();
    });
}

void LoaderView::stopAnimating()
{
    stopTimer(m_timer);
}

void LoaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    // Drawn in a 1080 × 1080 box scaled into the view.
    painter.translate(QRectF(rect()).center());
    painter.scale(side / 1080.0, side / 1080.0);

    const double shortPhase = loopPhase(m_time, ShortLoopSeconds);
    const double longPhase = loopPhase(m_time, LongLoopSeconds);
    // The shade moves between the colour and a lighter tint of it.
    const QColor light = m_color.lighter(150);
    const double shade = wave(shortPhase);
    const auto mix = [](const QColor &from, const QColor &to, double amount) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
    };

    // Centre circle: grows and shrinks over the short loop.
    const double radius = 90 + 40 * wave(shortPhase);
    QPen circlePen(mix(m_color, light, shade), 28);
    painter.setPen(circlePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), radius, radius);

    // Four pairs of half circles, alternate pairs turning the other way, fading in turn.
    for (int pair = 0; pair < 4; ++pair) {
        const double ringRadius = 200 + pair * 85;
        const double direction = pair % 2 == 0 ? 1 : -1;
        const double angle = direction * 360.0 * longPhase + pair * 45.0;
        QColor stroke = mix(light, m_color, shade);
        stroke.setAlphaF(float(0.35 + 0.65 * wave(loopPhase(longPhase + pair * 0.25, 1.0))));
        painter.setPen(QPen(stroke, 24, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(-ringRadius, -ringRadius, 2 * ringRadius, 2 * ringRadius);
        const int start = qRound(angle * 16);
        const int span = 150 * 16; // a half circle less a gap at each end
        painter.drawArc(ring, start, span);
        painter.drawArc(ring, start + 180 * 16, span);
    }
}

} // namespace NimbraPro
