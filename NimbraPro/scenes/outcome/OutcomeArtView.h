#pragma once

#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>

namespace NimbraPro {

// The pictures of the result screen, drawn natively: the success tick, the failure cross, the
// warning sign and the still "awaiting" picture. The first three draw themselves in over a
// short animation on the kit's scheduler.
class OutcomeArtView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    static constexpr double DrawInSeconds = 0.8;

    explicit OutcomeArtView(QWidget *parent = nullptr);
    ~OutcomeArtView() override;

    // "SuccessVerified", "FailureVerified", "warnings", "pending"; any other name (the empty
    // one included) draws nothing.
    void showArt(const QString &name);
    QString art() const { return m_art; }
    // 0 to 1: how much of the picture is drawn.
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_art;
    double m_progress = 1;
    double m_startSeconds = 0;
    std::shared_ptr<Timer> m_timer;
};

// The loader of the upload: a ring filling in ten steps over 10 s around an arrow moving up on
// a 1 s loop, in the loader colour. It animates while it is shown.
class UploadLoaderView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    static constexpr double ArrowLoopSeconds = 1.0;
    static constexpr double RingLoopSeconds = 10.0;

    explicit UploadLoaderView(QWidget *parent = nullptr);
    ~UploadLoaderView() override;

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    bool isAnimating() const { return m_timer != nullptr; }
    double animationTime() const { return m_time; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_startSeconds = 0;
    double m_time = 0;
    std::shared_ptr<Timer> m_timer;
};

} // namespace NimbraPro
