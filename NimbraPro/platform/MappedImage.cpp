/*
 * Allocates large pictures with mmap and hands them to QImage with a cleanup function, so their
 * memory is unmapped when the last sharing copy goes. create() decides between mapped and ordinary
 * memory, and the copying functions build on it through createLike(). A locked set of pixel
 * addresses records which pictures are mapped: create() adds to it, unmap() removes from it and
 * isMapped() looks it up.
 */
#include "MappedImage.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <unordered_set>

namespace NimbraPro::MappedImage {

namespace {

// What munmap() needs to know, carried by the QImage as its cleanup argument and deleted by
// unmap().
struct Mapping
{
    void *data = nullptr;
    size_t bytes = 0;
};

// The pixel addresses of the pictures now mapped, so isMapped() can tell them apart. Never
// destroyed: pictures held in statics, or by workers, may still go as a host's exit() runs the
// statics' destructors.
std::mutex &mappedMutex()
{
    static std::mutex &mutex = *new std::mutex;
    return mutex;
}

std::unordered_set<const void *> &mappedAddresses()
{
    static std::unordered_set<const void *> &addresses = *new std::unordered_set<const void *>;
    return addresses;
}

void unmap(void *info)
{
    const auto *mapping = static_cast<Mapping *>(info);
    {
        // The address leaves the set before the memory is unmapped. The other way round, another
        // thread could be given the same address in between and have its new entry erased here.
        const std::lock_guard lock(mappedMutex());
        mappedAddresses().erase(mapping->data);
    }
    munmap(mapping->data, mapping->bytes);
    delete mapping;
}

} // namespace

QImage create(const QSize &size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    // Three pixels of 24 bits give (72 + 31) >> 5 = 3 words, so 12 bytes a line instead of 9.
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Lines padded to 32 bits, as QImage lays them out itself.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < FromBytes || bytesPerLine > std::numeric_limits<int>::max())
        return QImage(size, format);
    // Every page is written next: taken in one call rather than a fault each, which in a
    // virtual machine costs several microseconds a page.
    void *data
        = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED)
        return QImage(size, format);
    auto *mapping = new Mapping { data, size_t(bytes) };
    {
        const std::lock_guard lock(mappedMutex());
        mappedAddresses().insert(data);
    }
    QImage image(static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format, unmap, mapping);
    // A null image has not taken the buffer over and will not run the cleanup, so the mapping is
    // released here.
    if (image.isNull())
        unmap(mapping);
    return image;
}

QImage createLike(const QImage &image)
{
    QImage made = create(image.size(), image.format());
    if (made.isNull())
        return made;
    if (!image.colorTable().isEmpty())
        made.setColorTable(image.colorTable());
    made.setDotsPerMeterX(image.dotsPerMeterX());
    made.setDotsPerMeterY(image.dotsPerMeterY());
    made.setOffset(image.offset());
    made.setDevicePixelRatio(image.devicePixelRatio());
    if (image.colorSpace().isValid())
        made.setColorSpace(image.colorSpace());
    for (const QString &key : image.textKeys())
        made.setText(key, image.text(key));
    return made;
}

QImage adopted(const QImage &image)
{
    if (image.isNull() || image.sizeInBytes() < FromBytes || isMapped(image))
        return image;
    QImage copy = createLike(image);
    // create() may have fallen back to ordinary memory, where a copy gains nothing; the original
    // is shared instead.
    if (!isMapped(copy))
        return image;
    // The source may have been built over a buffer with longer lines, so only the bytes both lines
    // have are copied.
    const qsizetype lineBytes = std::min(copy.bytesPerLine(), image.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(lineBytes));
    return copy;
}

QImage copied(const QImage &image)
{
    if (image.isNull())
        return image;
    QImage copy = createLike(image);
    // Without a picture to write into, QImage makes the copy itself.
    if (copy.isNull())
        return image.copy();
    const qsizetype lineBytes = std::min(copy.bytesPerLine(), image.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(lineBytes));
    return copy;
}

bool isMapped(const QImage &image)
{
    if (image.isNull())
        return false;
    const std::lock_guard lock(mappedMutex());
    // Copies sharing the pixels have the same address and are found too; a detached copy has its
    // own.
    return mappedAddresses().count(image.constBits()) != 0;
}

QImage &Canvas::picture(const QSize &size, QImage::Format format)
{
    // A null picture does not count as detached, so the first call and the one after release()
    // create a picture.
    if (!m_picture.isDetached() || m_picture.size() != size || m_picture.format() != format)
        m_picture = create(size, format);
    return m_picture;
}

} // namespace NimbraPro::MappedImage
