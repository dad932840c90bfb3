#pragma once

#include <QByteArray>
#include <QImage>

// HEIC and HEIF pictures, which Qt cannot read on Linux, through libheif when the kit was
// built with it. Any thread.
namespace NimbraPro::HeifImage {

// Whether this build can decode HEIF at all (pickers leave HEIC out when it cannot).
bool isAvailable();
// Whether the bytes are a HEIF file this build can decode.
bool canDecode(const QByteArray &bytes);
// The primary picture, with its orientation applied; null when the bytes are no HEIF file this
// build can decode.
QImage decode(const QByteArray &bytes);

} // namespace NimbraPro::HeifImage
