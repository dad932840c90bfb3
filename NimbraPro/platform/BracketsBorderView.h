#pragma once

#include <QColor>
#include <QWidget>

namespace NimbraPro {

// The border of the document window: a rounded rectangle stroked along the view's bounds
// (inset by half the line), nothing filled. A colour change repaints this same view, so every
// field that points at it stays valid.
class BracketsBorderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Tag = 111;

    explicit BracketsBorderView(QWidget *parent = nullptr);
    BracketsBorderView(const QRect &frame, QWidget *parent);

    double radius() const { return m_radius; }
    void setRadius(double radius);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);

    // Applies the current colour, width and radius to the drawn border.
    void updateBorderPath();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius = 24;
    double m_lineWidth = 5;
    QColor m_lineColor = Qt::yellow;
};

} // namespace NimbraPro
