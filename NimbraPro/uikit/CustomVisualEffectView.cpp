/*
 * Draws a view as a blurred, tinted picture of what lies beneath it. Each paint first installs the
 * effect with a paused animator, which fixes the strength, then renders the parent and the lower
 * siblings into an image. applyBlurEffect() shrinks that image, blurs it, enlarges it and lays the
 * tint over it. The result is kept with the backdrop's hash and the strength, so an unchanged
 * backdrop is grabbed again but not blurred again.
 */
#include "CustomVisualEffectView.h"

#include "NimbraPro/platform/MappedImage.h"

#include <QHashFunctions>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace NimbraPro {

namespace {

// Three box blurs in each direction approximate a Gaussian blur of about `radius` pixels.
void boxBlur(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    const int box = std::max(1, radius / 2);
    // Holds one finished line. The sliding window still needs the original pixels behind the
    // current one, so results are written back only when the line is done.
    std::vector<QRgb> buffer(size_t(std::max(width, height)));
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb & {
                // Positions past an end repeat the edge pixel, so borders do not fade towards
                // transparent. The clamp needs a length of at least 1, which applyBlurEffect()
                // ensures by its null check and its minimum size.
                const int clamped = std::clamp(i, 0, length - 1);
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[clamped]
                                  : reinterpret_cast<QRgb *>(image.scanLine(clamped))[l];
            };
            int sum[4] = { 0, 0, 0, 0 };
            for (int i = -box; i <= box; ++i) {
                const QRgb pixel = at(i);
                sum[0] += qRed(pixel);
                sum[1] += qGreen(pixel);
                sum[2] += qBlue(pixel);
                sum[3] += qAlpha(pixel);
            }
            const int count = 2 * box + 1;
            for (int i = 0; i < length; ++i) {
                buffer[size_t(i)] = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                const QRgb out = at(i - box);
                const QRgb in = at(i + box + 1);
                // Moving the window one pixel drops one value and adds one, so the cost per pixel
                // does not grow with the radius.
                sum[0] += qRed(in) - qRed(out);
                sum[1] += qGreen(in) - qGreen(out);
                sum[2] += qBlue(in) - qBlue(out);
                sum[3] += qAlpha(in) - qAlpha(out);
            }
            for (int i = 0; i < length; ++i)
                at(i) = buffer[size_t(i)];
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

double BlurEffect::fullRadius() const
{
    return 20;
}

QColor BlurEffect::tint() const
{
    switch (style) {
    case Style::extraLight:
        return QColor(255, 255, 255, 153);
    case Style::light:
        return QColor(255, 255, 255, 77);
    case Style::dark:
        return QColor(28, 28, 30, 128);
    case Style::regular:
        return QColor(255, 255, 255, 51);
    }
    // Reached only for a value outside the enumerators; the switch covers each named style.
    return Qt::transparent;
}

QImage applyBlurEffect(const QImage &backdrop, const BlurEffect &effect, double fraction, double scale)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= 0 || backdrop.isNull())
        return backdrop;
    // Blur a smaller copy: cheaper, and smoother once scaled back up.
    const double radiusPixels = effect.fullRadius() * fraction * scale;
    // At fraction 0.5 and scale 2 the radius is 20 pixels, so the copy is 5 times smaller and is
    // blurred with radius 4. At full strength the radius is 40, the factor stops at 8 and the
    // small radius is 5.
    const int shrink = std::clamp(int(radiusPixels / 4), 1, 8);
    const QImage source = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage small = shrink > 1 ? MappedImage::adopted(source.scaled(std::max(1, backdrop.width() / shrink),
                       std::max(1, backdrop.height() / shrink), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                              : MappedImage::copied(source);
    // The work is done in plain pixels; the backdrop's own ratio is put back on the result at the
    // end.
    small.setDevicePixelRatio(1);
    boxBlur(small, int(std::lround(radiusPixels / shrink)));
    QImage result;
    if (shrink > 1) {
        result = MappedImage::create(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        QPainter enlarging(&result);
        enlarging.setRenderHint(QPainter::SmoothPixmapTransform);
        enlarging.setCompositionMode(QPainter::CompositionMode_Source);
        enlarging.drawImage(QRectF(result.rect()), small);
    } else {
        result = std::move(small);
    }
    QPainter painter(&result);
    QColor tint = effect.tint();
    // The tint weakens with the blur: the light style's alpha of about 0.3 becomes 0.15 at half
    // strength.
    tint.setAlphaF(float(tint.alphaF() * fraction));
    painter.fillRect(result.rect(), tint);
    painter.end();
    result.setDevicePixelRatio(backdrop.devicePixelRatio());
    return result;
}

CustomVisualEffectView::CustomVisualEffectView(const BlurEffect &effect, double intensity, QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_theEffect(effect)
    , m_customIntensity(intensity)
{ }

CustomVisualEffectView::~CustomVisualEffectView()
{
    if (m_animator)
        m_animator->stopped = true; // stopped without finishing: the effect never completes
}

double CustomVisualEffectView::effectStrength() const
{
    if (!m_effect || !m_animator)
        return 0;
    return std::clamp(m_animator->fractionComplete, 0.0, 1.0);
}

// Has to run before effectStrength(), which gives 0 without both an effect and an animator. The
// intensity is stored as given and limited to 0 to 1 only when read.
void CustomVisualEffectView::installPartialEffect()
{
    m_effect.reset();
    if (m_animator)
        m_animator->stopped = true;
    PropertyAnimator animator;
    animator.fractionComplete = m_customIntensity; // never started: it stays paused there
    m_animator = animator;
    m_effect = m_theEffect;
}

QImage CustomVisualEffectView::grabBackdrop()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return {};
    const double scale = devicePixelRatioF();
    const QRect area = geometry();
    // Rounded up so that a fractional size is still covered: a width of 101 at scale 1.5 needs 152
    // pixels.
    QImage image = MappedImage::create(
        QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // What lies behind: the parent's own drawing, then the siblings below this view. This
    // view is drawing now, so the parent is not rendered with its children.
    parent->render(&image, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    // Qt keeps child widgets in stacking order, lowest first, so drawing in list order and
    // stopping at this view gives just what is below it.
    for (QObject *child : parent->children()) {
        if (child == this)
            break;
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling->isWindow() || sibling->isHidden())
            continue;
        const QRect overlap = sibling->geometry().intersected(area);
        if (overlap.isEmpty())
            continue;
        // The offset is in this view's coordinates, the region in the sibling's. With this view at
        // (10, 10) sized 100 by 100 and a sibling at (0, 50) sized 40 by 20, the overlap starts at
        // (10, 50): it is drawn at (0, 40) from the sibling's (10, 0).
        sibling->render(&image, overlap.topLeft() - area.topLeft(), QRegion(overlap.translated(-sibling->pos())),
            QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

void CustomVisualEffectView::paintEvent(QPaintEvent *)
{
    installPartialEffect();
    const double strength = effectStrength();
    if (strength <= 0 || !m_effect)
        return;
    const QImage backdrop = grabBackdrop();
    if (backdrop.isNull())
        return;
    // Blurring is the expensive part and most repaints (a spinner, a fading alert above) show
    // the same backdrop: reuse the last result while the backdrop and strength are unchanged.
    const size_t backdropHash = qHashBits(backdrop.constBits(), size_t(backdrop.sizeInBytes()));
    // The hash covers only the bytes, so the size is compared too: images of different shapes can
    // hold equal bytes. The exact comparison of strengths works because each paint derives the
    // value from the same stored intensity.
    if (m_blurred.isNull() || backdropHash != m_backdropHash || strength != m_blurredStrength
        || backdrop.size() != m_blurred.size()) {
        m_blurred = applyBlurEffect(backdrop, *m_effect, strength, backdrop.devicePixelRatio());
        m_backdropHash = backdropHash;
        m_blurredStrength = strength;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_blurred);
}

} // namespace NimbraPro
