#pragma once

#include "ActivityIndicatorView.h"
#include "NimbraPro/platform/LayerBacked.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <optional>

namespace NimbraPro {

// The primary action button of the verification screens. It draws a vertical gradient in the
// palette's primary-button colours with the app's corner rule, can show a small activity
// indicator after its title while work runs, and can be greyed out under a translucent white
// overlay. The indicator carries the tag 333; every subview with that tag counts as one.
class LoadingButton : public LayerBacked<QPushButton>
{
    Q_OBJECT
public:
    static constexpr int activityIndicatorTag = 333;

    // The gradient behind the title, the lowest thing the button draws.
    struct GradientLayer
    {
        QRectF frame;
        QList<QColor> colors;
        QPointF startPoint; // unit coordinates of the frame
        QPointF endPoint;
    };
    // The overlay of the disabled look, drawn just above the gradient while installed.
    struct OverlayLayer
    {
        QRectF frame;
        double cornerRadius = 0;
        QColor backgroundColor;
        bool installed = false;
    };

    explicit LoadingButton(QWidget *parent = nullptr);
    ~LoadingButton() override;

    // The questionnaire's Next button rounds its corners by 20 % instead of the app's setting.
    // Set it before the first layout: it is read when the gradient is made.
    bool eddService() const { return m_eddService; }
    void setEddService(bool eddService) { m_eddService = eddService; }

    ActivityIndicatorView *activityIndicator() const { return m_activityIndicator; }
    const OverlayLayer &disableLayer() const { return m_disableLayer; }
    // Made on first use, which is the first layout.
    GradientLayer &gradientLayer();
    bool hasGradientLayer() const { return m_gradientLayer.has_value(); }

    // At once on the main thread (posted there from another): disables the button and starts a
    // new indicator after the title.
    virtual void showLoading();
    // On the next turn of the main queue (also when called there): enables the button and stops
    // the indicator, which stays as a hidden subview until the next showLoading().
    virtual void hideLoading();
    // On the next turn of the main queue: disabled, with the overlay and no border.
    virtual void disableButton();
    // On the next turn of the main queue: enabled, without the overlay, border back to 1.
    virtual void enableButton();
    virtual ActivityIndicatorView *makeActivityIndicator();
    // Removes every subview tagged as an indicator.
    virtual void removeActivityIndicators();

    // Applies the title colour and sizes the gradient to the bounds (making it the first time).
    void layoutSubviews();
    // Runs layoutSubviews() unless the button was laid out at its current size.
    void layoutIfNeeded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_eddService = false;
    QPointer<ActivityIndicatorView> m_activityIndicator;
    OverlayLayer m_disableLayer;
    std::optional<GradientLayer> m_gradientLayer;
    std::optional<QSize> m_laidOutSize;
};

} // namespace NimbraPro
