#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;
class QWidget;

namespace NimbraPro {

// A picture shown at another size than it is held: fitted to the pixels it is shown at once,
// on a kit worker, then drawn as it is. Drawn scaled at every paint, Qt's smooth scaling would
// run on the main thread, and for a picture of some size it hands its rows to the application's
// global thread pool and waits for them: where the cores are busy (the kit's workers and its
// PDF helper among them) or the host's own pool work is queued, that wait is the main thread's.
// Copies share what they hold and ask for.
class FittedPicture
{
public:
    FittedPicture();

    // Draws `picture` into `target` (the painter's logical pixels): as it is where it has the
    // target's device pixels, else its fitted copy once made; until then scaled without
    // smoothing, the copy asked for and `shown` updated when it comes.
    void draw(QPainter &painter, const QRect &target, const QImage &picture, QWidget *shown);
    // The device pixels a picture drawn into `target` is fitted to at `ratio` device pixels a
    // logical one.
    static QSize pixelsFor(const QRect &target, double ratio);
    // Whether the fitted copy of `picture` at `pixels` is made.
    bool isFitted(const QImage &picture, const QSize &pixels) const;

private:
    struct State
    {
        qint64 sourceKey = 0;
        QImage fitted;
        // What a worker is fitting now.
        qint64 askedKey = 0;
        QSize askedPixels;
    };
    std::shared_ptr<State> m_state;
};

} // namespace NimbraPro
