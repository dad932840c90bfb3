#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace NimbraPro {

// A view with a dashed outline, rounded or square (the drop area of file uploads). The
// outline is rebuilt on every layout; the outline's values take effect at the next layout.
class RectangularDashedView : public LayerBacked<QWidget>
{
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double dashWidth READ dashWidth WRITE setDashWidth)
    Q_PROPERTY(QColor dashColor READ dashColor WRITE setDashColor)
    Q_PROPERTY(double dashLength READ dashLength WRITE setDashLength)
    Q_PROPERTY(double betweenDashesSpace READ betweenDashesSpace WRITE setBetweenDashesSpace)

public:
    // The outline as installed: a stroked path, centred on the bounds' edge, not filled.
    struct ShapeLayer
    {
        double lineWidth = 0;
        QColor strokeColor;
        QList<double> lineDashPattern;
        QRectF frame;
        QPainterPath path;
    };

    explicit RectangularDashedView(QWidget *parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    // Also rounds the view's own corners, clipping to them when the radius is above 0.
    void setCornerRadius(double radius);
    double dashWidth() const { return m_dashWidth; }
    void setDashWidth(double width) { m_dashWidth = width; }
    QColor dashColor() const { return m_dashColor; }
    void setDashColor(const QColor &color) { m_dashColor = color; }
    double dashLength() const { return m_dashLength; }
    void setDashLength(double length) { m_dashLength = length; }
    double betweenDashesSpace() const { return m_betweenDashesSpace; }
    void setBetweenDashesSpace(double space) { m_betweenDashesSpace = space; }

    const std::optional<ShapeLayer> &dashBorder() const { return m_dashBorder; }

    // Rebuilds the outline for the current bounds.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius = 0;
    double m_dashWidth = 0;
    QColor m_dashColor = Qt::transparent;
    double m_dashLength = 0;
    double m_betweenDashesSpace = 0;
    std::optional<ShapeLayer> m_dashBorder;
};

} // namespace NimbraPro
