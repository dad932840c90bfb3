#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace NimbraPro {

class CameraSource;
class Timer;

// The live camera picture, filling the view (aspect fill); it repaints the camera's newest
// frame a few times a second while a camera is set.
class CameraPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget *parent = nullptr);
    ~CameraPreviewView() override;

    void setSource(CameraSource *source);
    CameraSource *source() const { return m_source; }
    // Whether the picture is shown mirrored (the front camera's video preview).
    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr double RefreshInterval = 1.0 / 15;

    QPointer<CameraSource> m_source;
    std::shared_ptr<Timer> m_refresh;
    QElapsedTimer m_sinceRefresh;
    bool m_mirrored = false;
};

// The dimmed overlay over the camera picture with its window cut out, and the face oval's
// stroke when the window is an oval.
class CaptureOverlayView : public QWidget
{
    Q_OBJECT
public:
    explicit CaptureOverlayView(QWidget *parent = nullptr);

    // The window: no dimming inside `hole`.
    void setHole(const QPainterPath &hole);
    QPainterPath hole() const { return m_hole; }
    void setDimColor(const QColor &color);
    QColor dimColor() const { return m_dim; }

    // The oval stroke; none removes it.
    void setOval(const std::optional<QRectF> &oval);
    std::optional<QRectF> oval() const { return m_oval; }
    void setOvalColor(const QColor &color);
    QColor ovalColor() const { return m_ovalColor; }
    // The stroke's dash pattern; {10, 0} is a solid line.
    void setOvalDashPattern(const QVector<qreal> &pattern);
    QVector<qreal> ovalDashPattern() const { return m_dashPattern; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath m_hole;
    QColor m_dim = QColor(0, 0, 0, 0);
    std::optional<QRectF> m_oval;
    QColor m_ovalColor = Qt::yellow;
    QVector<qreal> m_dashPattern { 10, 0 };
};

} // namespace NimbraPro
