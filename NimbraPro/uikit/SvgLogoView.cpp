/*
 * Keeps the SVG bytes and renders them anew at each paint, so the logo follows the view's size.
 */
#include "SvgLogoView.h"

#include "NimbraPro/platform/ImageTools.h"

#include <QPainter>

namespace NimbraPro {

SvgLogoView::SvgLogoView(QWidget *parent)
    : LayerBacked<QWidget>(parent)
{ }

bool SvgLogoView::loadSvg(const QByteArray &svg)
{
    m_svg = svg;
    // A small trial render decides whether the bytes are readable.
    m_valid = !svg.isEmpty() && !ImageTools::renderSvg(svg, QSize(8, 8)).isNull();
    update();
    return m_valid;
}

QImage SvgLogoView::renderedImage() const
{
    if (!m_valid || width() <= 0 || height() <= 0)
        return {};
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels: 100 by 40 at ratio 2 gives 200 by 80.
    QImage image = ImageTools::renderSvg(m_svg, (QSizeF(size()) * ratio).toSize(), Qt::KeepAspectRatio);
    image.setDevicePixelRatio(ratio);
    return image;
}

void SvgLogoView::paintEvent(QPaintEvent *)
{
    const QImage image = renderedImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace NimbraPro
