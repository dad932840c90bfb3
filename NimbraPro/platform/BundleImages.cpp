/*
 * Loads named pictures from one folder, SVG before PNG, and keeps them in a process-wide table.
 * image() checks the name, looks in the table and calls load() on a miss. The folder override and
 * the table are statics without a lock, so calls belong on one thread.
 */
#include "BundleImages.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace NimbraPro::BundleImages {

namespace {

QString &directoryOverride()
{
    static QString directory;
    return directory;
}

QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> images;
    return images;
}

QImage load(const QString &name, const QSizeF &points, double scale)
{
    const QDir folder(directory());
    QFile svgFile(folder.filePath(name + QStringLiteral(".svg")));
    if (svgFile.open(QIODevice::ReadOnly)) {
        QSvgRenderer renderer(svgFile.readAll());
        QSizeF size = renderer.defaultSize();
        if (!renderer.isValid() || size.isEmpty())
            return {};
        // A 20x10 SVG asked for at 40x40 points becomes 40x20, and at scale 2 it is drawn into
        // 80x40 pixels.
        if (!points.isEmpty())
            size.scale(points, Qt::KeepAspectRatio);
        const QSize pixels = (size * scale).toSize();
        if (pixels.isEmpty())
            return {};
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, which would show wherever the SVG paints nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(scale);
        return image;
    }
    return QImage(folder.filePath(name + QStringLiteral(".png")));
}

} // namespace

QImage image(const QString &name, const QSizeF &points, double scale)
{
    // A slash or ".." could lead out of the image folder. Writing the test as !(scale > 0) also
    // turns away NaN.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")) || !(scale > 0))
        return {};
    // "remove" at 24x24 points and scale 2 gives "remove@24x24*2".
    const QString key = QStringLiteral("%1@%2x%3*%4").arg(name).arg(points.width()).arg(points.height()).arg(scale);
    const auto cached = cache().constFind(key);
    if (cached != cache().cend())
        return cached.value();
    QImage loaded = load(name, points, scale);
    if (!loaded.isNull()) // a test may add a missing picture to its folder later
        cache().insert(key, loaded);
    return loaded;
}

void clearCache()
{
    cache().clear();
}

QString directory()
{
    const QString &directory = directoryOverride();
    return directory.isEmpty() ? QStringLiteral(":/nimbra/images") : directory;
}

void setDirectory(const QString &directory)
{
    directoryOverride() = directory;
    // The keys do not contain the folder, so pictures from the old one would otherwise still be
    // found.
    cache().clear();
}

} // namespace NimbraPro::BundleImages
