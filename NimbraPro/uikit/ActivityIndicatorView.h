#pragma once

#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QColor>
#include <QWidget>
#include <memory>

namespace NimbraPro {

// A small spinning indicator of work in progress: twelve spokes whose brightness runs round.
class ActivityIndicatorView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit ActivityIndicatorView(QWidget *parent = nullptr);
    ~ActivityIndicatorView() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }
    // The spoke drawn brightest; moves on with every step of the animation.
    int phase() const { return m_phase; }

    static constexpr int spokeCount = 12;
    static constexpr double stepInterval = 1.0 / spokeCount; // one turn a second

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color { Qt::gray };
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    std::shared_ptr<Timer> m_timer;
};

} // namespace NimbraPro
