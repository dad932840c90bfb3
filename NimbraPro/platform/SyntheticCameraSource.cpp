/*
 * Produces camera frames without hardware, either by cycling through given images or by painting a
 * card or face scene. start() sets a repeating timer; each tick() numbers a frame, copies what it
 * needs and hands submitFrame() a lambda that makes the picture. The drawing functions are static
 * and depend on their arguments alone, so the same index, size and rate give the same picture
 * again. m_timer doubles as the running state that start(), stop() and isRunning() go by.
 */
#include "NimbraPro/platform/SyntheticCameraSource.h"

#include "NimbraPro/platform/DeviceProfile.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace NimbraPro {

SyntheticCameraSource::SyntheticCameraSource(Scene scene, double framesPerSecond)
    : m_scene(scene)
    , m_framesPerSecond(framesPerSecond > 0 ? framesPerSecond : 15)
{ }

SyntheticCameraSource::~SyntheticCameraSource()
{
    // The timer stops first so that no tick submits another frame behind the flush; the submitted
    // lambdas still use m_delivered and the frame buffers of this object.
    stopTimer(m_timer);
    flushFrames();
}

void SyntheticCameraSource::setImages(const QList<QImage> &images)
{
    m_images = images;
    m_scene = Scene::Images;
}

void SyntheticCameraSource::setAvailable(CameraPosition position, bool available)
{
    (position == CameraPosition::Front ? m_frontAvailable : m_backAvailable) = available;
}

bool SyntheticCameraSource::isAvailable(CameraPosition position) const
{
    return position == CameraPosition::Front ? m_frontAvailable : m_backAvailable;
}

void SyntheticCameraSource::start()
{
    if (m_timer)
        return;
    // The idle timer makes m_timer non-null, so isRunning() is true and stop() ends the session as
    // usual, though started() is not emitted. A camera made available later delivers only after a
    // stop() and a new start().
    if (!isAvailable(m_configuration.position)) {
        // No camera: the session runs without one and no frames come.
        m_timer = Timer::scheduled(3600, true, [](Timer &) {});
        return;
    }
    m_timer = Timer::scheduled(1.0 / m_framesPerSecond, true, [this](Timer &) { tick(); });
    emit started();
}

void SyntheticCameraSource::stop()
{
    if (!m_timer)
        return;
    stopTimer(m_timer);
    flushFrames();
    m_torchOn = false;
    emit stopped();
}

void SyntheticCameraSource::setTorchOn(bool on)
{
    if (hasTorch())
        m_torchOn = on;
}

void SyntheticCameraSource::tick()
{
    // Availability can be withdrawn while the timer runs; such ticks leave m_index alone, so the
    // scene resumes where it paused.
    if (!isAvailable(m_configuration.position))
        return;
    const int index = m_index++;
    const DeviceProfile &profile = DeviceProfile::current();
    const int width = 720;
    const QSize size(width, std::max(1, int(std::lround(width * double(profile.height) / profile.width))));
    const Scene scene = m_scene;
    const double fps = m_framesPerSecond;
    QImage image = scene == Scene::Images && !m_images.isEmpty() ? m_images.at(index % m_images.size()) : QImage();
    // Scene, index, rate and image are captured by value, so setScene() or setImages() cannot
    // change a frame already submitted.
    submitFrame([this, scene, index, size, fps, image]() {
        QImage frame = scene == Scene::Images
            ? CameraFrames::croppedToAspect(image, QSizeF(size))
            : drawScene(scene, index, frameBuffers().image(size, QImage::Format_RGB32), fps);
        if (!frame.isNull())
            m_delivered.fetch_add(1);
        return frame.isNull() ? frame : frame.convertToFormat(QImage::Format_RGB32);
    });
}

QImage SyntheticCameraSource::drawScene(Scene scene, int index, const QSize &size, double framesPerSecond)
{
    if (size.isEmpty())
        return {};
    return drawScene(scene, index, QImage(size, QImage::Format_RGB32), framesPerSecond);
}

QImage SyntheticCameraSource::drawScene(Scene scene, int index, QImage frame, double framesPerSecond)
{
    const QSize size = frame.size();
    if (size.isEmpty() || scene == Scene::Images)
        return {};
    const double seconds = index / (framesPerSecond > 0 ? framesPerSecond : 15);
    const double w = size.width();
    const double h = size.height();
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // A desk or a wall, brighter towards the top.
    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0, QColor(120, 110, 100));
    background.setColorAt(1, QColor(60, 55, 50));
    // Covers the whole frame, so whatever a reused buffer held before is gone.
    painter.fillRect(frame.rect(), background);
    // A little sensor noise, the same for the same frame.
    for (int i = 0; i < 200; ++i) {
        const int x = int((i * 7919 + index * 104729) % size.width());
        const int y = int((i * 15485863LL + index * 32452843LL) % size.height());
        painter.fillRect(x, y, 2, 2, QColor(128, 120, 110));
    }

    if (scene == Scene::CardEntering || scene == Scene::StillCard) {
        const double cardWidth = w * 0.85;
        const double cardHeight = cardWidth / 1.586; // ID-1
        double progress = scene == Scene::StillCard ? 1.0 : std::min(1.0, seconds / 2.0);
        // Eases out, fast at first and then slower. In a frame 720 wide the card is 612 wide and
        // rests at x = 54; one second in, progress 0.5 becomes 0.75, which puts x at -612 + 0.75 *
        // 666 = -112.5.
        progress = 1 - (1 - progress) * (1 - progress);
        const double x = -cardWidth + progress * ((w - cardWidth) / 2 + cardWidth);
        const QRectF card(x, (h - cardHeight) / 2, cardWidth, cardHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(225, 232, 240));
        painter.drawRoundedRect(card, 14, 14);
        painter.setBrush(QColor(40, 90, 160));
        painter.drawRect(QRectF(card.left(), card.top() + 18, card.width(), 26));
        painter.setBrush(QColor(170, 150, 130));
        painter.drawRect(QRectF(card.left() + 20, card.top() + 60, cardWidth * 0.25, cardHeight * 0.5));
        painter.setBrush(QColor(70, 70, 80));
        for (int line = 0; line < 4; ++line)
            painter.drawRect(QRectF(card.left() + cardWidth * 0.35, card.top() + 70 + line * 28, cardWidth * 0.5, 10));
    } else {
        // The sway reaches 86.4 pixels at a width of 720 and repeats about every 3.1 seconds; the
        // hair, some 169 pixels to each side, still ends inside the frame.
        const double sway = scene == Scene::MovingFace ? std::sin(seconds * 2.0) * w * 0.12 : 0.0;
        const QPointF centre(w / 2 + sway, h * 0.47);
        const double faceWidth = w * 0.42;
        const double faceHeight = faceWidth * 1.3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 40, 30)); // hair
        painter.drawEllipse(centre - QPointF(0, faceHeight * 0.08), faceWidth * 0.56, faceHeight * 0.56);
        painter.setBrush(QColor(224, 180, 150));
        painter.drawEllipse(centre, faceWidth / 2, faceHeight / 2);
        painter.setBrush(QColor(40, 30, 30));
        painter.drawEllipse(
            centre + QPointF(-faceWidth * 0.18, -faceHeight * 0.08), faceWidth * 0.06, faceWidth * 0.04);
        painter.drawEllipse(centre + QPointF(faceWidth * 0.18, -faceHeight * 0.08), faceWidth * 0.06, faceWidth * 0.04);
        painter.setBrush(QColor(170, 80, 80));
        painter.drawEllipse(centre + QPointF(0, faceHeight * 0.25), faceWidth * 0.14, faceWidth * 0.04);
    }
    // The return value is built before the painter would be destroyed, so painting has to end
    // first for the image to be let go.
    painter.end();
    return frame;
}

} // namespace NimbraPro
