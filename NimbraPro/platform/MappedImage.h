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

// Whether the picture's pixels are in memory of this kind.
bool isMapped(const QImage &image);

} // namespace NimbraPro::MappedImage
