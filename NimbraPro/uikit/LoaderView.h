#pragma once

#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace NimbraPro {

// The kit's loading animation, drawn natively: a pulsing centre circle inside four pairs of
// half-circle arcs that turn, fade and change shade, on loops of 6 s (circle, shade) and 8 s
// (arcs). It draws in the loader colour: the configured colour text when it reads as a hex
// colour, else the default red. It animates while it is shown.
class LoaderView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    static constexpr const char *DefaultColorText = "#EF5350";
    static constexpr double ShortLoopSeconds = 6.0;
    static constexpr double LongLoopSeconds = 8.0;
    static constexpr double FrameInterval = 1.0 / 30;

    explicit LoaderView(QWidget *parent = nullptr);
    ~LoaderView() override;

    // The loader colour as configured (none: the default).
    void setColorText(const std::optional<QString> &text);
    QColor color() const { return m_color; }

    bool isAnimating() const { return m_timer != nullptr; }
    // Seconds into the animation, as last drawn.
    double animationTime() const { return m_time; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startAnimating();
    void stopAnimating();

    QColor m_color;
    double m_startSeconds = 0;
    double m_time = 0;
    std::shared_ptr<Timer> m_timer;
    QElapsedTimer m_sinceRepaint; // real time since the last repaint was asked for
};

} // namespace NimbraPro
