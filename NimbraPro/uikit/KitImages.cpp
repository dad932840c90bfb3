#include "KitImages.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace NimbraPro {

namespace {
QString &directoryOverride()
{
    static QString directory;
    return directory;
}

// SVG images are drawn at this size in pixels.
constexpr int svgPixels = 96;
} // namespace

QString kitImageDirectory()
{
    const QString &directory = directoryOverride();
    return directory.isEmpty() ? QStringLiteral(":/nimbra/images") : directory;
}

void setKitImageDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

QImage kitImage(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    const QDir directory(kitImageDirectory());
    const QString svgPath = directory.filePath(name + QStringLiteral(".svg"));
    if (QFileInfo::exists(svgPath)) {
        QSvgRenderer renderer(svgPath);
        if (renderer.isValid()) {
            QSize size = renderer.defaultSize();
            if (size.isEmpty())
                size = QSize(svgPixels, svgPixels);
            size.scale(svgPixels, svgPixels, Qt::KeepAspectRatio);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            return image;
        }
    }
    const QString pngPath = directory.filePath(name + QStringLiteral(".png"));
    if (QFileInfo::exists(pngPath))
        return QImage(pngPath);
    return {};
}

} // namespace NimbraPro
