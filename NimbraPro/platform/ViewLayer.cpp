/*
 * Gives a widget a background, border, rounded clip, mask, shadow and opacity. The setters store a
 * value and go through changed(), which adds or removes a graphics effect as needed and asks for a
 * repaint. When the widget paints, the layer's event filter draws background and border first,
 * beneath the widget's own content. If an effect is set, it renders the widget with its children
 * into an image, applies the clip or makes the shadow, and draws the result with the layer's
 * opacity. A clip and a shadow exclude each other.
 */
#include "ViewLayer.h"

#include "MappedImage.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace NimbraPro {

namespace {

const char *const layerProperty = "_nimbra_viewLayer";

// Three box blurs of the alpha channel approximate a Gaussian of about `radius` pixels. The
// picture's own pixels hold the alpha while it is blurred: a buffer of the picture's size would
// be a block of the allocator's.
void blurAlpha(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto pixel
        = [bits, stride](int x, int y) -> QRgb & { return reinterpret_cast<QRgb *>(bits + y * stride)[x]; };
    // From here to the last loop a pixel holds its alpha as a plain number from 0 to 255, not a
    // colour.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixel(x, y) = QRgb(qAlpha(pixel(x, y)));
    }
    // Half the width of the averaging window. Radius 8 gives 4, a window of 2 * 4 + 1 = 9 pixels.
    const int box = std::max(1, radius / 2);
    std::vector<int> buffer(std::max(width, height));
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb & { return horizontal ? pixel(i, l) : pixel(l, i); };
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += (i >= 0 && i < length) ? int(at(i)) : 0;
            for (int i = 0; i < length; ++i) {
                buffer[i] = sum / (2 * box + 1);
                const int out = i - box;
                const int in = i + box + 1;
                if (out >= 0)
                    sum -= int(at(out));
                if (in < length)
                    sum += int(at(in));
            }
            for (int i = 0; i < length; ++i)
                at(i) = QRgb(buffer[i]);
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixel(x, y) = qRgba(0, 0, 0, int(pixel(x, y)));
    }
}

// Draws the view with the layer's opacity, shadow and clip in one pass.
class LayerEffect : public QGraphicsEffect
{
public:
    explicit LayerEffect(ViewLayer *layer)
        : m_layer(layer)
    { }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        if (!m_layer || !m_layer->drawsShadow())
            return rect;
        // The blur spreads beyond the view, and what lies outside this rectangle may not be
        // repainted. For a 100 by 50 view with radius 8 and offset (0, 4), spread is 17 and the
        // result runs from (-17, -13) to (117, 71).
        const double spread = m_layer->shadowRadius() * 2 + 1;
        const QRectF shadow = rect.translated(m_layer->shadowOffset()).adjusted(-spread, -spread, spread, spread);
        return rect.united(shadow);
    }

    void refresh()
    {
        updateBoundingRect();
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        if (!m_layer) {
            drawSource(painter);
            return;
        }
        const QPainterPath clip = m_layer->clipPath();
        const bool shadow = m_layer->drawsShadow();
        if (clip.isEmpty() && !shadow && m_layer->opacity() >= 1) {
            drawSource(painter);
            return;
        }
        // Drawing the source straight to the device would skip the painter's opacity, so the
        // view always goes through a picture here. The kit draws it itself, as Qt's source pixmap
        // would be drawn (the view and its children, at the device's pixel ratio), but in memory
        // it maps itself: Qt's pixmap of every repaint would be a block of the main heap the kit
        // shares with its host (and an entry of the host's pixmap cache).
        QWidget *view = m_layer->view();
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : 1.0;
        QImage source = MappedImage::create(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        if (source.isNull())
            return;
        source.setDevicePixelRatio(ratio);
        source.fill(Qt::transparent);
        // DrawChildren without the window background leaves unpainted areas transparent, so the
        // shadow follows the shape of what was drawn.
        view->render(&source, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->save();
        painter->setOpacity(painter->opacity() * m_layer->opacity());
        const QPoint offset;
        render(std::move(source), offset, clip, shadow);
        if (!m_shadow.isNull())
            painter->drawImage(m_shadowPosition, m_shadow);
        painter->drawImage(QPointF(offset), m_content);
        painter->restore();
    }

private:
    struct Appearance
    {
        bool shadow = false;
        double radius = 0;
        QColor color;
        double opacity = 0;
        QPointF offset;
        bool operator==(const Appearance &) const = default;
    };

    // Without a shadow the other fields keep their defaults, so a changed shadow colour or radius
    // makes no difference to the comparison in render.
    Appearance appearanceOf(bool shadow) const
    {
        Appearance appearance;
        appearance.shadow = shadow;
        if (shadow) {
            appearance.radius = m_layer->shadowRadius();
            appearance.color = m_layer->shadowColor();
            appearance.opacity = m_layer->shadowOpacity();
            appearance.offset = m_layer->shadowOffset();
        }
        return appearance;
    }

    // The masked picture and its shadow. Qt draws a widget's source anew for every repaint;
    // the mask is kept per size and clip, and the shadow (a blur) is made again only when the
    // masked picture or the shadow's look changed, so an unchanged view repainted (a loader
    // turning beside it, a view moving over it) costs a comparison.
    void render(QImage content, const QPoint &offset, const QPainterPath &clip, bool shadow)
    {
        const qreal ratio = content.devicePixelRatio();
        if (!clip.isEmpty()) {
            if (m_mask.size() != content.size() || m_mask.devicePixelRatio() != ratio || m_maskOffset != offset
                || m_maskClip != clip) {
                m_mask = MappedImage::create(content.size(), QImage::Format_ARGB32_Premultiplied);
                m_mask.setDevicePixelRatio(ratio);
                m_mask.fill(Qt::transparent);
                QPainter maskPainter(&m_mask);
                maskPainter.setRenderHint(QPainter::Antialiasing);
                maskPainter.translate(-offset);
                maskPainter.fillPath(clip, Qt::black);
                maskPainter.end();
                m_maskOffset = offset;
                m_maskClip = clip;
            }
            QPainter contentPainter(&content);
            // Multiplies the content by the mask's alpha: full inside the clip, nothing outside,
            // and partial along the antialiased edge.
            contentPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            contentPainter.drawImage(QPointF(0, 0), m_mask);
        } else {
            m_mask = QImage();
        }
        const Appearance appearance = appearanceOf(shadow);
        // Compared before the two members are overwritten below. The image comparison looks at the
        // pixels, so a fresh rendering with the same picture counts as unchanged.
        const bool unchanged = appearance == m_appearance && content == m_content;
        m_content = content;
        m_appearance = appearance;
        if (!shadow) {
            m_shadow = QImage();
            return;
        }
        // Room for the blur on each side, in device pixels. Radius 8 at ratio 1 gives 16 + 1 = 17,
        // and the three passes reach 3 * 4 = 12.
        const int pad = int(std::ceil(m_layer->shadowRadius() * 2 * ratio)) + 1;
        // In logical units, hence the division by the ratio. Radius 8 at ratio 2 gives a pad of
        // 33, so an offset of (0, 4) puts the image at (-16.5, -12.5).
        m_shadowPosition = QPointF(offset) + m_layer->shadowOffset() - QPointF(pad, pad) / ratio;
        if (unchanged && !m_shadow.isNull())
            return;
        QImage shadowImage = MappedImage::create(
            QSize(content.width() + 2 * pad, content.height() + 2 * pad), QImage::Format_ARGB32_Premultiplied);
        shadowImage.fill(Qt::transparent);
        {
            // At its pixel size: the content's own pixel ratio set to 1 would copy it.
            QPainter shadowPainter(&shadowImage);
            shadowPainter.drawImage(QRectF(pad, pad, content.width(), content.height()), content);
        }
        blurAlpha(shadowImage, int(std::lround(m_layer->shadowRadius() * ratio)));
        {
            QPainter tint(&shadowImage);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor color = m_layer->shadowColor();
            // The colour's own alpha and the shadow opacity multiply: 0.5 and 0.4 give 0.2.
            // SourceIn then scales that by the blurred alpha.
            color.setAlphaF(std::clamp(color.alphaF() * m_layer->shadowOpacity(), 0.0, 1.0));
            tint.fillRect(shadowImage.rect(), color);
        }
        shadowImage.setDevicePixelRatio(ratio);
        m_shadow = shadowImage;
    }

    Appearance m_appearance;
    QImage m_mask;
    QPoint m_maskOffset;
    QPainterPath m_maskClip;
    QImage m_content;
    QImage m_shadow;
    QPointF m_shadowPosition;
    // The widget owns the effect, so the layer can be destroyed first. The pointer then reads null
    // and draw falls back to the plain source.
    QPointer<ViewLayer> m_layer;
};

} // namespace

QPainterPath roundedRectPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    // Limits the radius to half the shorter side: 30 on a 100 by 40 rectangle becomes 20, which
    // gives round ends.
    const double clamped = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (clamped > 0)
        path.addRoundedRect(rect, clamped, clamped);
    else
        path.addRect(rect);
    return path;
}

ViewLayer::ViewLayer(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    // The property is how existing() finds the layer again, so of() gives one widget the same
    // layer each time. As the widget's child, the layer is deleted with it.
    view->setProperty(layerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    view->installEventFilter(this);
}

ViewLayer *ViewLayer::of(QWidget *view)
{
    if (!view)
        return nullptr;
    if (ViewLayer *layer = existing(view))
        return layer;
    return new ViewLayer(view);
}

ViewLayer *ViewLayer::existing(const QWidget *view)
{
    if (!view)
        return nullptr;
    return qobject_cast<ViewLayer *>(view->property(layerProperty).value<QObject *>());
}

void ViewLayer::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    changed();
}

void ViewLayer::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    changed();
}

void ViewLayer::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    changed();
}

void ViewLayer::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    changed();
}

void ViewLayer::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    changed();
}

void ViewLayer::setShadowOpacity(double opacity)
{
    m_shadowOpacity = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void ViewLayer::setShadowOffset(const QPointF &offset)
{
    m_shadowOffset = offset;
    changed();
}

void ViewLayer::setShadowRadius(double radius)
{
    m_shadowRadius = std::max(0.0, radius);
    changed();
}

void ViewLayer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    changed();
}

void ViewLayer::setMask(const QPainterPath &path)
{
    // Kept apart from the path because an empty path is a valid mask that hides everything,
    // whereas no mask leaves the corner clip in force.
    m_hasMask = true;
    m_mask = path;
    changed();
}

void ViewLayer::clearMask()
{
    m_hasMask = false;
    m_mask = QPainterPath();
    changed();
}

void ViewLayer::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    changed();
}

QPainterPath ViewLayer::clipPath() const
{
    if (m_hasMask) {
        if (m_mask.isEmpty()) {
            // An empty mask hides everything; a tiny empty rectangle keeps the path non-empty.
            QPainterPath nothing;
            nothing.addRect(QRectF(-1, -1, 0.5, 0.5));
            return nothing;
        }
        return m_mask;
    }
    if (m_masksToBounds && m_cornerRadius > 0)
        return roundedRectPath(QRectF(m_view->rect()), m_cornerRadius);
    return {};
}

bool ViewLayer::drawsShadow() const
{
    // A clip would cut away whatever lies outside the view, so a masked or corner-clipped layer
    // draws no shadow.
    return m_shadowOpacity > 0 && m_shadowColor.alpha() > 0 && clipPath().isEmpty();
}

bool ViewLayer::hasEffect() const
{
    // The widget may have been given a different effect since. That one must not be cast to
    // LayerEffect, nor removed by updateEffect when the layer needs none.
    return m_effect && m_view->graphicsEffect() == m_effect;
}

void ViewLayer::paintBackground(QPainter &painter) const
{
    const bool background = m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0;
    const bool border = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    if (!background && !border)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(m_view->rect());
    if (background)
        painter.fillPath(roundedRectPath(bounds, m_cornerRadius), m_backgroundColor);
    painter.restore();
    if (border)
        paintBorder(painter);
}

void ViewLayer::paintBorder(QPainter &painter) const
{
    if (m_borderWidth <= 0 || m_borderColor.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the bounds, as on the phone platform.
    const double half = m_borderWidth / 2;
    // A pen is centred on its path, so the path moves in by half the width. At width 2 on a view
    // 100 wide it runs from 1 to 99 and the stroke covers 0 to 2 and 98 to 100. The radius shrinks
    // by the same half, which keeps the outer edge at m_cornerRadius.
    const QRectF inner = QRectF(m_view->rect()).adjusted(half, half, -half, -half);
    QPen pen(m_borderColor, m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRectPath(inner, std::max(0.0, m_cornerRadius - half)));
    painter.restore();
}

bool ViewLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Paint) {
            // Painting on a widget is allowed here because its paint event is being delivered. The
            // painter ends with this block, before the widget opens its own, since two cannot be
            // active on one widget. The filter does not consume the event, so the widget still
            // paints its content on top.
            QPainter painter(m_view);
            paintBackground(painter);
        } else if (event->type() == QEvent::Resize && hasEffect()) {
            static_cast<LayerEffect *>(m_effect.data())->refresh();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewLayer::changed()
{
    updateEffect();
    m_view->update();
}

void ViewLayer::updateEffect()
{
    // Background and border need no effect, as the event filter paints them. The effect renders
    // the whole view into an image, so it is set only while opacity, shadow or clip calls for it.
    const bool needed = m_opacity < 1 || drawsShadow() || !clipPath().isEmpty();
    if (needed) {
        if (!hasEffect()) {
            auto *effect = new LayerEffect(this);
            m_view->setGraphicsEffect(effect);
            m_effect = effect;
        } else {
            static_cast<LayerEffect *>(m_effect.data())->refresh();
        }
    } else if (hasEffect()) {
        m_view->setGraphicsEffect(nullptr); // deletes the effect
        m_effect = nullptr;
    }
}

} // namespace NimbraPro
