#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// HEIC and HEIF pictures, which Qt cannot read on Linux, through libheif when the kit was
// built with it. Any thread.
namespace NimbraPro::HeifImage {

// Whether this build can decode HEIF at all (pickers leave HEIC out when it cannot).
bool isAvailable();
// Whether the bytes are a HEIF file this build can decode.
bool canDecode(const QByteArray &bytes);
// The primary picture's pixel size as the file declares it, read without decoding; invalid when
// the bytes are no HEIF file this build can read. `overLimit` tells whether libheif refused a
// side too large to read at all.
QSize declaredSize(const QByteArray &bytes, bool *overLimit = nullptr);
// The primary picture, with its orientation applied; null when the bytes are no HEIF file this
// build can decode, or when the picture declares more than `maxPixels` pixels or a side over
// `maxSide` (checked before anything is decoded).
QImage decode(const QByteArray &bytes, qint64 maxPixels, int maxSide);

} // namespace NimbraPro::HeifImage
