/*
 * Paints the result pictures and the upload loader with QPainter, both driven by repeating timers.
 * In OutcomeArtView, showArt() picks the picture and restarts the clock, each tick turns elapsed
 * time into a progress from 0 to 1, and paintEvent() draws that much of it. UploadLoaderView loops
 * for as long as it is shown and derives its ring and arrow from one running time. The timer
 * callbacks capture the view, so both destructors stop their timer.
 */
#include "OutcomeArtView.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace NimbraPro {

namespace {

constexpr double FrameSeconds = 1.0 / 30;
// The upload loader moves slowly; fifteen frames a second are plenty.
constexpr double LoaderFrameSeconds = 1.0 / 15;

const QColor SuccessColour(0x2E, 0xB8, 0x72);
const QColor FailureColour(0xEF, 0x53, 0x50);
const QColor WarningColour(0xF9, 0xA8, 0x25);
const QColor PendingColour(0xF9, 0xCF, 0x46);

// The first `share` of a path's length.
QPainterPath partOf(const QPainterPath &path, double share)
{
    // The full path is returned as it is, because the sampled version below can cut corners
    // slightly.
    if (share >= 1)
        return path;
    QPainterPath part;
    const int steps = 48;
    // A share of 0.5 gives 24 of the 48 steps, so the line ends at half the length; a share of 0
    // leaves just the starting point.
    const int last = int(steps * qBound(0.0, share, 1.0));
    for (int step = 0; step <= last; ++step) {
        const QPointF point = path.pointAtPercent(double(step) / steps);
        if (step == 0)
            part.moveTo(point);
        else
            part.lineTo(point);
    }
    return part;
}

} // namespace

OutcomeArtView::OutcomeArtView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

OutcomeArtView::~OutcomeArtView()
{
    stopTimer(m_timer);
}

void OutcomeArtView::showArt(const QString &name)
{
    m_art = name;
    // An earlier animation must stop first, or its timer would go on running beside the new one.
    stopTimer(m_timer);
    m_progress = 0;
    m_startSeconds = Clock::monotonicSeconds();
    // Nothing to animate here: progress jumps to 1 and no timer is started.
    if (name == QLatin1String("pending") || name.isEmpty()) {
        m_progress = 1;
        update();
        return;
    }
    m_timer = Timer::scheduled(FrameSeconds, true, [this](Timer &) {
        // Progress comes from the clock and not from a count of ticks, so late frames do not
        // stretch the animation: 0.2 s of 0.8 s gives 0.25. The cap at 1 also ends the timer.
        m_progress = qMin(1.0, (Clock::monotonicSeconds() - m_startSeconds) / DrawInSeconds);
        if (m_progress >= 1)
            stopTimer(m_timer);
        update();
    });
    update();
}

void OutcomeArtView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of a tenth on each side leaves room for the half of the stroke that falls outside
    // the box. A 200 by 200 view gets a side of 160 and a stroke of about 11.4.
    const double side = qMin(width(), height()) * 0.8;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const double stroke = qMax(2.0, side / 14);
    const auto pen
        = [stroke](const QColor &colour) { return QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); };
    // The outline takes the first half of the progress and the mark the second. At 0.25 the circle
    // is half drawn and the mark not begun; at 0.75 the circle is closed and the mark half drawn.
    const double circleShare = qMin(1.0, m_progress * 2);
    const double markShare = qMax(0.0, m_progress * 2 - 1);

    if (m_art == QLatin1String("SuccessVerified") || m_art == QLatin1String("FailureVerified")) {
        const bool success = m_art == QLatin1String("SuccessVerified");
        const QColor colour = success ? SuccessColour : FailureColour;
        // The mark lies on a white face, so it shows whatever disc the screen puts behind it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(colour));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. So 90
        // * 16 starts at the top and the negative span runs clockwise.
        painter.drawArc(box, 90 * 16, int(-360 * 16 * circleShare));
        QPainterPath mark;
        if (success) {
            mark.moveTo(box.left() + side * 0.28, box.top() + side * 0.52);
            mark.lineTo(box.left() + side * 0.44, box.top() + side * 0.68);
            mark.lineTo(box.left() + side * 0.74, box.top() + side * 0.36);
            painter.drawPath(partOf(mark, markShare));
        } else {
            const double inset = side * 0.32;
            QPainterPath first;
            first.moveTo(box.topLeft() + QPointF(inset, inset));
            first.lineTo(box.bottomRight() - QPointF(inset, inset));
            QPainterPath second;
            second.moveTo(box.topRight() + QPointF(-inset, inset));
            second.lineTo(box.bottomLeft() + QPointF(inset, -inset));
            // The strokes of the cross follow each other: at a mark share of 0.5 the first is
            // complete and the second is about to start.
            painter.drawPath(partOf(first, qMin(1.0, markShare * 2)));
            painter.drawPath(partOf(second, qMax(0.0, markShare * 2 - 1)));
        }
    } else if (m_art == QLatin1String("warnings")) {
        painter.setPen(pen(WarningColour));
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top() + side * 0.08);
        triangle.lineTo(box.right() - side * 0.04, box.bottom() - side * 0.1);
        triangle.lineTo(box.left() + side * 0.04, box.bottom() - side * 0.1);
        triangle.closeSubpath();
        painter.drawPath(partOf(triangle, circleShare));
        if (markShare > 0) {
            // The bar of the exclamation mark grows downwards from 0.38 to 0.60 of the side. Its
            // dot waits for the full share, and the round cap makes that single point as wide as
            // the stroke.
            painter.drawLine(QPointF(box.center().x(), box.top() + side * 0.38),
                QPointF(box.center().x(), box.top() + side * (0.38 + 0.22 * markShare)));
            if (markShare >= 1)
                painter.drawPoint(QPointF(box.center().x(), box.top() + side * 0.76));
        }
    } else if (m_art == QLatin1String("pending")) {
        // An hourglass in a circle.
        painter.setPen(pen(PendingColour));
        painter.drawEllipse(box);
        const double inset = side * 0.3;
        QPainterPath glass;
        glass.moveTo(box.left() + inset, box.top() + inset);
        // The order of the corners makes the shape: both sides run diagonally and cross in the
        // middle, where going round the corners in turn would give a square.
        glass.lineTo(box.right() - inset, box.top() + inset);
        glass.lineTo(box.left() + inset, box.bottom() - inset);
        glass.lineTo(box.right() - inset, box.bottom() - inset);
        glass.closeSubpath();
        painter.drawPath(glass);
    }
}

UploadLoaderView::UploadLoaderView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_color(QColor(0xEF, 0x53, 0x50))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

UploadLoaderView::~UploadLoaderView()
{
    stopTimer(m_timer);
}

void UploadLoaderView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void UploadLoaderView::showEvent(QShowEvent *event)
{
    LayerBacked<QWidget>::showEvent(event);
    // A set timer means the loop is already running; a second one would replace the pointer to the
    // first.
    if (m_timer)
        return;
    // Backdating the start by the time already played resumes the loop where it was hidden: hidden
    // at 3.2 s, it goes on from 3.2 s.
    m_startSeconds = Clock::monotonicSeconds() - m_time;
    m_timer = Timer::scheduled(LoaderFrameSeconds, true, [this](Timer &) {
        m_time = Clock::monotonicSeconds() - m_startSeconds;
        update();
    });
}

void UploadLoaderView::hideEvent(QHideEvent *event)
{
    stopTimer(m_timer);
    LayerBacked<QWidget>::hideEvent(event);
}

void UploadLoaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = qMin(width(), height());
    // Everything below is in units of a 1080 by 1080 square centred on the origin, pen widths
    // included. At a side of 108 the pen of 40 comes out 4 pixels wide.
    const double scale = side / 1080.0;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);

    QColor faint = m_color;
    faint.setAlphaF(0.25);
    painter.setPen(QPen(faint, 24));
    painter.drawEllipse(QPointF(0, 0), 313.62, 313.62);

    // The ring fills in ten steps per loop.
    const double ringPhase = std::fmod(m_time, RingLoopSeconds) / RingLoopSeconds;
    // The added 1 keeps the ring from ever being empty: it starts at one step of 36 degrees, and
    // from 9 s to 10 s all ten steps close it before it falls back to one.
    const int filledSteps = int(ringPhase * 10) + 1;
    painter.setPen(QPen(m_color, 40, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(-250, -250, 500, 500), 90 * 16, -36 * 16 * filledSteps);

    // The arrow rises and falls back once a loop above its base line.
    const double arrowPhase = std::fmod(m_time, ArrowLoopSeconds) / ArrowLoopSeconds;
    // Half a sine wave: 0 at the start, 40 at half a second, 0 again at the end, so the loop joins
    // without a jump. y grows downwards, which is why the lift is subtracted.
    const double lift = 40 * qSin(arrowPhase * M_PI);
    painter.setPen(QPen(m_color, 36, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(0, 90 - lift), QPointF(0, -110 - lift));
    painter.drawLine(QPointF(-70, -40 - lift), QPointF(0, -110 - lift));
    painter.drawLine(QPointF(70, -40 - lift), QPointF(0, -110 - lift));
    painter.drawLine(QPointF(-110, 150), QPointF(110, 150));
}

} // namespace NimbraPro
