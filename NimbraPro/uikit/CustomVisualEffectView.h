#pragma once

#include "NimbraPro/platform/LayerBacked.h"
#include "NimbraPro/platform/ViewAnimation.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

namespace NimbraPro {

// A blur of what lies behind a view, in one of the platform's styles.
struct BlurEffect
{
    enum class Style { extraLight, light, dark, regular };
    Style style = Style::light;

    // The full effect: the blur radius in points and the tint laid over the blur.
    double fullRadius() const;
    QColor tint() const;

    friend bool operator==(const BlurEffect &, const BlurEffect &) = default;
};

// The backdrop blurred and tinted at `fraction` (0 to 1) of the effect's strength; the image
// itself when the fraction is 0. `scale` is the image's pixels per point.
QImage applyBlurEffect(const QImage &backdrop, const BlurEffect &effect, double fraction, double scale);

// A visual-effect view that shows its effect at a fixed fraction of its full strength (a
// light blur instead of a full one). Each drawing clears the effect, stops the previous
// animator without finishing it, and holds a new paused one-second linear animator at
// `customIntensity`, so the strength stays the same from one drawing to the next.
class CustomVisualEffectView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    // The paused animator that holds the effect at a fraction of its strength.
    struct PropertyAnimator
    {
        double duration = 1;
        AnimationCurve curve = AnimationCurve::linear;
        double fractionComplete = 0;
        bool running = false;
        bool stopped = false;
    };

    CustomVisualEffectView(const BlurEffect &effect, double intensity, QWidget *parent = nullptr);
    ~CustomVisualEffectView() override;

    BlurEffect theEffect() const { return m_theEffect; }
    double customIntensity() const { return m_customIntensity; }
    const std::optional<PropertyAnimator> &animator() const { return m_animator; }
    // The effect installed now (none until the first drawing) and the strength it shows at.
    std::optional<BlurEffect> effect() const { return m_effect; }
    double effectStrength() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void installPartialEffect();
    QImage grabBackdrop();

    BlurEffect m_theEffect;
    double m_customIntensity;
    std::optional<PropertyAnimator> m_animator;
    std::optional<BlurEffect> m_effect;
    QImage m_blurred; // the last drawing, for the backdrop it was made from
    size_t m_backdropHash = 0;
    double m_blurredStrength = 0;
};

} // namespace NimbraPro
