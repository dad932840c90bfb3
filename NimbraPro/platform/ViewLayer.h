#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>

class QPainter;
class QWidget;

namespace NimbraPro {

// The layer-like look of a view: background, rounded corners, border, shadow, clipping and
// opacity, painted for any QWidget. A view gets its layer on first use (`ViewLayer::of`);
// the layer is a child of the view and lives as long as it.
//
// Background and border are painted under the view's own content. Opacity, shadow and
// clipping (rounded corners with masksToBounds, or an explicit mask path) are drawn by a
// graphics effect that the layer installs only while one of them is in use. As on the phone
// platform, a clipped layer shows no shadow.
// A rectangle with rounded corners; the radius is kept within half the shorter side.
QPainterPath roundedRectPath(const QRectF &rect, double radius);

class ViewLayer : public QObject
{
    Q_OBJECT
public:
    static ViewLayer *of(QWidget *view);
    // The view's layer, or nullptr when it has none yet.
    static ViewLayer *existing(const QWidget *view);

    QWidget *view() const { return m_view; }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    // Invalid colour: no background.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QPointF &offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);

    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    // A mask in view coordinates; everything of the view outside it is not drawn.
    bool hasMask() const { return m_hasMask; }
    QPainterPath mask() const { return m_mask; }
    void setMask(const QPainterPath &path);
    void clearMask();

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // The path the view is clipped to now; empty when it is not clipped.
    QPainterPath clipPath() const;
    bool drawsShadow() const;
    // True while the layer's graphics effect is installed on the view.
    bool hasEffect() const;

    // Paints background and border into `painter` over the view's rectangle.
    void paintBackground(QPainter &painter) const;
    // Paints the border alone, for a view that paints its own panel over the background.
    void paintBorder(QPainter &painter) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ViewLayer(QWidget *view);
    void changed();
    void updateEffect();

    QWidget *m_view;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    QColor m_backgroundColor;
    QColor m_shadowColor = Qt::black;
    double m_shadowOpacity = 0;
    QPointF m_shadowOffset { 0, -3 };
    double m_shadowRadius = 3;
    bool m_masksToBounds = false;
    bool m_hasMask = false;
    QPainterPath m_mask;
    double m_opacity = 1;
    QPointer<QGraphicsEffect> m_effect;
};

} // namespace NimbraPro
