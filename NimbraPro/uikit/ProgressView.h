#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QWidget>

namespace NimbraPro {

// A thin horizontal bar that fills a share of its width, as the platform's progress view.
class ProgressView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit ProgressView(QWidget *parent = nullptr);

    // 0 to 1; values outside are clamped and a value that is not a number counts as 0.
    float progress() const { return m_progress; }
    void setProgress(float progress);
    QColor progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(const QColor &color);
    QColor trackTintColor() const { return m_trackTintColor; }
    void setTrackTintColor(const QColor &color);

    QSize sizeHint() const override { return { 150, 4 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_progress = 0;
    QColor m_progressTintColor { 0, 122, 255 };
    QColor m_trackTintColor { 0xE5, 0xE5, 0xEA };
};

} // namespace NimbraPro
