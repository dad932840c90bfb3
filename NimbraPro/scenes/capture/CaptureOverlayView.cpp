/*
 * Paints the camera picture and, in a separate widget, a dimmed mask with a hole and an optional
 * oval stroke. The preview's timer only asks for repaints; paintEvent fetches the newest frame
 * itself, so frames replaced between two repaints are not drawn. The overlay has no timer: its
 * setters store a value and request a repaint.
 */
#include "CaptureOverlayView.h"

#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QPainter>

namespace NimbraPro {

CameraPreviewView::CameraPreviewView(QWidget *parent)
    : QWidget(parent)
{
    // Promises Qt that paintEvent covers every pixel, which its black fill does even without a
    // frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CameraPreviewView::~CameraPreviewView()
{
    stopTimer(m_refresh);
}

void CameraPreviewView::setSource(CameraSource *source)
{
    m_source = source;
    stopTimer(m_refresh);
    if (!source)
        return;
    QPointer<CameraPreviewView> self = this;
    // Ticks are due every 1/15 s, about 66.7 ms, and pass once 60 ms have elapsed, so one that
    // comes slightly early still repaints.
    m_refresh = Timer::scheduled(RefreshInterval, true, [self](Timer &) {
        // At most at the rate of real time, whatever the clock's speed (a demo's fast-forward).
        if (!self || (self->m_sinceRefresh.isValid() && self->m_sinceRefresh.nsecsElapsed() < RefreshInterval * 0.9e9))
            return;
        self->m_sinceRefresh.start();
        self->update();
    });
}

void CameraPreviewView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_source)
        return;
    const QImage frame = m_source->latestFrame().latest();
    if (frame.isNull())
        return;
    // A 1280x720 frame in a 400x400 view becomes about 711x400 and starts near x = -156, so both
    // sides are cut equally.
    const QSizeF target = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF area(
        (width() - target.width()) / 2, (height() - target.height()) / 2, target.width(), target.height());
    if (m_mirrored) {
        // Together these map x to width() - x; in the other order the picture would land outside
        // the view.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, frame);
}

CaptureOverlayView::CaptureOverlayView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CaptureOverlayView::setHole(const QPainterPath &hole)
{
    m_hole = hole;
    update();
}

void CaptureOverlayView::setDimColor(const QColor &color)
{
    m_dim = color;
    update();
}

void CaptureOverlayView::setOval(const std::optional<QRectF> &oval)
{
    m_oval = oval;
    update();
}

void CaptureOverlayView::setOvalColor(const QColor &color)
{
    m_ovalColor = color;
    update();
}

void CaptureOverlayView::setOvalDashPattern(const QVector<qreal> &pattern)
{
    m_dashPattern = pattern;
    update();
}

void CaptureOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(CaptureGeometry::overlayMaskPath(rect(), m_hole), m_dim);
    if (!m_oval)
        return;
    QPen pen(m_ovalColor, 5);
    // A dash pattern without gaps is a solid line; Qt wants gaps of some length.
    bool gaps = false;
    // Gaps sit at the odd indexes: {10, 0} stays solid, while {10, 5} is dashed, in units of the
    // pen's width.
    for (int index = 1; index < m_dashPattern.size(); index += 2)
        gaps = gaps || m_dashPattern.at(index) > 0;
    if (gaps)
        pen.setDashPattern(m_dashPattern);
    painter.setPen(pen);
    painter.drawEllipse(*m_oval);
}

} // namespace NimbraPro
