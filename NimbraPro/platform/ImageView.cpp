/*
 * Shows one picture in a widget, taken from a movie, a highlighted variant or a plain image,
 * optionally tinted and placed by a content mode. The setters store their value and request a
 * repaint. Painting then runs from currentImage(), which selects the source, through
 * renderedImage(), which applies the tint, to paintEvent(), which computes the target rectangle.
 * Sizes are worked out in points, as pixels divided by the device pixel ratio.
 */
#include "ImageView.h"

#include <QMovie>
#include <QPainter>

namespace NimbraPro {

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{ }

ImageView::ImageView(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{ }

ImageView::ImageView(const QImage &image, const QImage &highlightedImage, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_highlightedImage(highlightedImage)
{ }

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    // The size hint comes from the image, so the layout has to be told to ask again.
    updateGeometry();
    update();
}

void ImageView::setHighlightedImage(const QImage &image)
{
    m_highlightedImage = image;
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

void ImageView::setTemplate(bool isTemplate)
{
    m_template = isTemplate;
    update();
}

void ImageView::setTintColor(const QColor &color)
{
    m_tintColor = color;
    update();
}

void ImageView::setMovie(QMovie *movie)
{
    // Removes the links from the previous movie to this widget; otherwise its frames would go on
    // triggering repaints. Nothing here starts the movie, so that is up to the caller.
    if (m_movie)
        disconnect(m_movie, nullptr, this, nullptr);
    m_movie = movie;
    if (movie)
        connect(movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

QImage ImageView::currentImage() const
{
    // A valid movie takes precedence over both still images. With an invalid one, or without a
    // highlighted image, the choice falls through to the next source.
    if (m_movie && m_movie->isValid())
        return m_movie->currentImage();
    if (m_highlighted && !m_highlightedImage.isNull())
        return m_highlightedImage;
    return m_image;
}

QImage ImageView::renderedImage() const
{
    QImage image = currentImage();
    if (image.isNull() || !m_template || !m_tintColor.isValid())
        return image;
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceIn keeps the alpha of the picture and replaces its colours, so the picture acts as a
    // stencil for the tint. This needs a format with alpha, hence the conversion above.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), m_tintColor);
    return tinted;
}

QSize ImageView::sizeHint() const
{
    const QImage image = currentImage();
    if (image.isNull())
        return QWidget::sizeHint();
    // A picture of 200 × 100 pixels at ratio 2 asks for 100 × 50.
    return (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
}

void ImageView::paintEvent(QPaintEvent *)
{
    const QImage image = renderedImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF imageSize = QSizeF(image.size()) / image.devicePixelRatio();
    const QRectF bounds(rect());
    QRectF target = bounds;
    switch (m_contentMode) {
    case ContentMode::ScaleToFill:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // For a 100 × 50 picture in a 200 × 200 widget, fitting gives 200 × 100 with 50 free above
        // and below, and filling gives 400 × 200 with 100 cut off on each side.
        const QSizeF scaled = imageSize.scaled(bounds.size(),
            m_contentMode == ContentMode::ScaleAspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(0, 0), scaled);
        target.moveCenter(bounds.center());
        break;
    }
    case ContentMode::Center:
        target = QRectF(QPointF(0, 0), imageSize);
        target.moveCenter(bounds.center());
        break;
    }
    // Filling and centring can produce a target larger than the widget; the clip confines the
    // drawing to the bounds.
    painter.setClipRect(bounds);
    painter.drawImage(target, image);
}

} // namespace NimbraPro
