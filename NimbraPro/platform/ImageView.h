#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QMovie>

namespace NimbraPro {

// Shows an image (or the frames of a movie) scaled by its content mode. A template image is
// drawn in the tint colour through its alpha channel.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QImage &image, QWidget *parent = nullptr);
    ImageView(const QImage &image, const QImage &highlightedImage, QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const QImage &image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate);
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color);

    // Shows the movie's frames as they change; the movie is not owned.
    void setMovie(QMovie *movie);
    QMovie *movie() const { return m_movie; }

    // The image as drawn now (template images tinted), for tests and snapshots.
    QImage renderedImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage currentImage() const;

    QImage m_image;
    QImage m_highlightedImage;
    bool m_highlighted = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    bool m_template = false;
    QColor m_tintColor { 0, 122, 255 };
    QPointer<QMovie> m_movie;
};

} // namespace NimbraPro
