/*
 * Draws a picture at a size other than its own while keeping smooth scaling off the painting
 * thread. draw() uses the picture itself, then the ready copy, and failing both a rough scaling,
 * for which it asks Background for a copy that a later paint finds in the shared state.
 */
#include "FittedPicture.h"

#include "Background.h"
#include "MappedImage.h"

#include <QPainter>
#include <QWidget>

namespace NimbraPro {

FittedPicture::FittedPicture()
    : m_state(std::make_shared<State>())
{ }

bool FittedPicture::isFitted(const QImage &picture, const QSize &pixels) const
{
    return !picture.isNull() && m_state->sourceKey == picture.cacheKey() && m_state->fitted.size() == pixels;
}

QSize FittedPicture::pixelsFor(const QRect &target, double ratio)
{
    return QSize(qMax(1, qRound(target.width() * ratio)), qMax(1, qRound(target.height() * ratio)));
}

void FittedPicture::draw(QPainter &painter, const QRect &target, const QImage &picture, QWidget *shown)
{
    if (picture.isNull() || target.isEmpty())
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = pixelsFor(target, ratio);
    // The rounded pixel size turned back into logical units, so that one picture pixel covers one
    // device pixel: a width of 101 at ratio 1.5 becomes 152 pixels, drawn 101.33 wide.
    const QRectF place(target.topLeft(), QSizeF(pixels) / ratio);
    if (picture.size() == pixels) {
        painter.drawImage(place, picture, QRectF(picture.rect()));
        return;
    }
    State &state = *m_state;
    if (isFitted(picture, pixels)) {
        painter.drawImage(place, state.fitted, QRectF(state.fitted.rect()));
        return;
    }
    // A frame or two until the fitted copy comes.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(target), picture, QRectF(picture.rect()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Repaints while this copy is being made must not start the same work again.
    if (state.askedKey == picture.cacheKey() && state.askedPixels == pixels)
        return;
    state.askedKey = picture.cacheKey();
    state.askedPixels = pixels;
    // Held weakly, so a pending job does not keep the state alive.
    const std::weak_ptr<State> held = m_state;
    // Answered only while `shown` lives.
    Background::run(
        shown,
        [picture, pixels] {
            return MappedImage::adopted(picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        },
        [held, shown, key = picture.cacheKey(), pixels](const QImage &fitted) {
            const std::shared_ptr<State> state = held.lock();
            // Asked again since, or no longer held.
            if (!state || state->askedKey != key || state->askedPixels != pixels)
                return;
            state->askedKey = 0;
            state->askedPixels = {};
            // There is room for one fitted copy; a second size or picture replaces it.
            state->sourceKey = key;
            state->fitted = fitted;
            shown->update();
        });
}

} // namespace NimbraPro
