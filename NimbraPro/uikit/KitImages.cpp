#include "KitImages.h"

#include "NimbraPro/platform/BundleImages.h"

namespace NimbraPro {

namespace {
// The controls draw these pictures at most this size, in pixels.
constexpr double largestSide = 96;
} // namespace

QString kitImageDirectory()
{
    return BundleImages::directory();
}

void setKitImageDirectory(const QString &directory)
{
    BundleImages::setDirectory(directory);
}

QImage kitImage(const QString &name)
{
    return BundleImages::image(name, QSizeF(largestSide, largestSide), 1.0);
}

} // namespace NimbraPro
