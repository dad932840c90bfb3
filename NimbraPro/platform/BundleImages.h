#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// The kit's own pictures, read from its resources by name ("remove", "passport1" ...): one
// loader for every layer. A picture is drawn when it is asked for, at the size asked for, and
// kept, so nothing is drawn that is never shown.
namespace NimbraPro::BundleImages {

// <name>.svg, else <name>.png, from the image folder. An SVG is drawn to fit `points` (its
// own size when empty; kept in proportion, up or down) at `scale` pixels per point, and has
// `scale` as pixel ratio; a PNG comes as it is. Null when there is no such picture or the
// name is no plain name. Kept per name, size and scale.
QImage image(const QString &name, const QSizeF &points = {}, double scale = 1.0);

// Forgets the pictures drawn so far (the verification's teardown: the sizes drawn belong to
// its screens).
void clearCache();

// The image folder, ":/nimbra/images" unless a test points it elsewhere (empty restores it).
QString directory();
void setDirectory(const QString &directory);

} // namespace NimbraPro::BundleImages
