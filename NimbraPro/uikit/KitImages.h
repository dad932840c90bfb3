#pragma once

#include <QImage>
#include <QString>

namespace NimbraPro {

// The kit's own images by name ("remove", "backChevron", ...), looked up as <name>.svg or
// <name>.png in the image folder, by default the resource folder ":/nimbra/images". A null
// image when there is none.
QImage kitImage(const QString &name);
// Points the look-up at another folder (tests); an empty path restores the default.
void setKitImageDirectory(const QString &directory);
QString kitImageDirectory();

} // namespace NimbraPro
