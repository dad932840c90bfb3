#pragma once

#include <QImage>

namespace NimbraPro::MappedImage {

// Pictures of this many bytes and more live in memory the kit maps itself, which goes back to
// the system the moment the last copy of the picture goes: the allocator's arenas, which the
// kit shares with its host, never hold them, so nothing of them stays with the host after a
// verification and the host's own allocations keep the allocator as the host left it.
constexpr qsizetype FromBytes = 512 * 1024;

// A picture of the size and format, its pixels undefined; in mapped memory when it is large,
// an ordinary one otherwise or when no memory could be mapped. Null for an empty size.
QImage create(const QSize &size, QImage::Format format);

// As create(), with the other picture's size, format, colour table, resolution, device pixel
// ratio, colour space and texts.
QImage createLike(const QImage &image);

// The picture itself when it is small or already in mapped memory, otherwise a copy of it
// (pixels, colour table, resolution, device pixel ratio, colour space, texts) in mapped memory.
QImage adopted(const QImage &image);

// A copy of the picture of its own (written without touching the original), in mapped memory
// when it is large.
QImage copied(const QImage &image);

// Whether the picture's pixels are in memory of this kind.
bool isMapped(const QImage &image);

// Where a picture made again and again at one size is drawn (a capture screen's frames, one
// every few hundred milliseconds): the last picture's memory is drawn into again once nothing
// else holds that picture, instead of memory mapped anew and every page of it faulted in for
// each picture, which cost more than the drawing. It holds at most one picture, until
// release() or its end. Not shared between threads.
class Canvas
{
public:
    // A picture of the size and format to draw into, its pixels undefined: the last one when
    // only this canvas holds it, a new one from create() otherwise (an earlier picture still
    // held elsewhere is left as it is). Its holders get copies of it; the reference is for
    // drawing at once.
    QImage &picture(const QSize &size, QImage::Format format);
    void release() { m_picture = QImage(); }

private:
    QImage m_picture;
};

} // namespace NimbraPro::MappedImage
