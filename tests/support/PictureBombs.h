#pragma once

// Hostile picture and PDF files made at run time: small files that declare, or unpack to,
// far more than a phone photo. Shared by the tests and the benchmarks.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <zlib.h>

namespace NimbraPro::PictureBombs {

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk = bigEndian32(quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk += typed;
    chunk += bigEndian32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    return chunk;
}

// A PNG of `width` × `height` pixels (colour type 0 grey or 2 RGB, 8 or 16 bits a channel), all
// black, its image data compressed as far as zlib goes: a few hundred bytes a megapixel.
inline QByteArray blackPng(quint32 width, quint32 height, quint8 colourType = 2, quint8 bitDepth = 8)
{
    const int channels = colourType == 2 ? 3 : 1;
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0');

    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray row(qsizetype(width) * channels * (bitDepth / 8) + 1, '\0');
    QByteArray compressed;
    QByteArray out(1 << 16, '\0');
    for (quint32 y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
        + pngChunk("IEND", {});
}

// 43 bytes that declare a 257 × 63,489 GIF.
inline QByteArray tallGif()
{
    QByteArray gif("GIF89a", 6);
    gif += QByteArray("\x01\x01\x01\xF8", 4); // 257 × 63489
    gif += QByteArray("\x80\x00\x00", 3); // a global table of two colours
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x01\x01\xF8\x00", 10);
    gif += QByteArray("\x02\x0A\x84\x8F\xA9\xCB\xED\x0F\xA3\x9C\xB4\xDA", 12);
    gif += QByteArray("\x00\x3B", 2);
    return gif;
}

// An HEIC of `fixture` whose every image declares `side` × `side` pixels.
inline QByteArray heicDeclaring(const QString &fixture, quint32 side)
{
    QFile file(fixture);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        // "ispe", version and flags, then the width and the height.
        if (at + 16 > bytes.size())
            return {};
        qToBigEndian(side, bytes.data() + at + 8);
        qToBigEndian(side, bytes.data() + at + 12);
    }
    return bytes;
}

// A noisy photo-like picture of `size`, as JPEG (noise keeps the file as large as a camera's).
inline QImage photoImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 noise = random.bounded(48u);
            line[x] = qRgb(int((x * 255 / image.width() + noise) & 255), int((y * 255 / image.height() + noise) & 255),
                int((128 + noise) & 255));
        }
    }
    return image;
}

inline QByteArray jpeg(const QImage &image, int quality = 92)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QByteArray photoJpeg(const QSize &size, int quality = 92)
{
    return jpeg(photoImage(size), quality);
}

// The first part of a JPEG, as a broken download leaves it.
inline QByteArray truncatedJpeg()
{
    const QByteArray whole = photoJpeg(QSize(640, 480));
    return whole.left(whole.size() * 6 / 10);
}

// A PDF built from object bodies (object n is bodies[n - 1]), with a correct cross-reference
// table unless `brokenXref`, in which the offsets point nowhere and the trailer is cut.
inline QByteArray pdfFromObjects(const QList<QByteArray> &bodies, bool brokenXref = false)
{
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    offsets.reserve(bodies.size());
    for (qsizetype index = 0; index < bodies.size(); ++index) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + bodies.at(index) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(brokenXref ? offset * 7 + 3 : offset).rightJustified(10, '0') + " 00000 n \n";
    if (brokenXref)
        return pdf + "trailer\n<</Size 9/Ro";
    pdf += "trailer\n<</Size " + QByteArray::number(bodies.size() + 1) + "/Root 1 0 R>>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// `data` deflated as zlib deflates it.
inline QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
        uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

// A PDF of object bodies as pdfFromObjects() makes it (object n is bodies[n - 1]), the objects
// from number `firstPacked` on packed in deflated object streams of a hundred, found through a
// cross-reference stream: as qpdf and many producers write a document of many small objects, a
// few bytes each.
inline QByteArray pdfPackingObjects(const QList<QByteArray> &bodies, int firstPacked)
{
    constexpr int PerStream = 100;
    const int count = int(bodies.size());
    const int streams = (count - firstPacked + PerStream) / PerStream;
    const int crossReference = count + streams + 1; // after the object streams
    QByteArray pdf("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets(crossReference + 1, 0);
    const auto object = [&](int number, const QByteArray &body) {
        offsets[number] = pdf.size();
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    for (int number = 1; number < firstPacked; ++number)
        object(number, bodies.at(number - 1));
    for (int stream = 0; stream < streams; ++stream) {
        QByteArray header;
        QByteArray packed;
        const int first = firstPacked + stream * PerStream;
        const int end = std::min(count + 1, first + PerStream);
        for (int number = first; number < end; ++number) {
            header += QByteArray::number(number) + ' ' + QByteArray::number(packed.size()) + ' ';
            packed += bodies.at(number - 1) + '\n';
        }
        const QByteArray data = deflated(header + packed);
        object(count + 1 + stream,
            "<</Type/ObjStm/N " + QByteArray::number(end - first) + "/First " + QByteArray::number(header.size())
                + "/Filter/FlateDecode/Length " + QByteArray::number(data.size()) + ">>stream\n" + data
                + "\nendstream");
    }
    const qsizetype start = pdf.size();
    offsets[crossReference] = start;
    // Each entry: its type (0 free, 1 at an offset, 2 in an object stream), then 4 and 4 bytes.
    QByteArray entries;
    for (int number = 0; number <= crossReference; ++number) {
        const bool packed = number >= firstPacked && number <= count;
        const int index = number - firstPacked;
        entries += char(number == 0 ? 0 : packed ? 2 : 1);
        entries += bigEndian32(quint32(packed ? count + 1 + index / PerStream : offsets.at(number)));
        entries += bigEndian32(quint32(packed ? index % PerStream : number == 0 ? 65535 : 0));
    }
    const QByteArray table = deflated(entries);
    object(crossReference,
        "<</Type/XRef/Size " + QByteArray::number(crossReference + 1)
            + "/W[1 4 4]/Root 1 0 R/Filter/FlateDecode/Length " + QByteArray::number(table.size()) + ">>stream\n"
            + table + "\nendstream");
    return pdf + "startxref\n" + QByteArray::number(start) + "\n%%EOF\n";
}

// A one-page PDF whose drawing carries `digits` random hexadecimal digits (a comment, drawn as
// nothing) from `seed`: no re-write packs it far below its size.
inline QByteArray pdfOfRandomDrawing(qsizetype digits, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray comment(digits, Qt::Uninitialized);
    for (char &digit : comment)
        digit = "0123456789abcdef"[random.bounded(16)];
    const QByteArray drawing = "% " + comment + "\n0 0 m 72 72 l S\n";
    return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>",
        "<</Length " + QByteArray::number(drawing.size()) + ">>stream\n" + drawing + "endstream" });
}

// A PDF of `pages` empty Letter pages.
inline QByteArray pdfWithPages(int pages)
{
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R>>" };
    QByteArray kids;
    kids.reserve(qsizetype(pages) * 10);
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(page + 3) + " 0 R ";
    bodies.append("<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>");
    for (int page = 0; page < pages; ++page)
        bodies.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>");
    return pdfFromObjects(bodies);
}

// One page whose contents list the same drawing `references` times.
inline QByteArray pdfRepeatingContent(int references)
{
    QByteArray drawing;
    for (int line = 0; line < 200; ++line)
        drawing += QByteArray::number(line) + " " + QByteArray::number(line) + " 300 300 re f\n";
    QByteArray contents;
    for (int index = 0; index < references; ++index)
        contents += "4 0 R ";
    return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[" + contents + "]>>",
        "<</Length " + QByteArray::number(drawing.size()) + ">>stream\n" + drawing + "endstream" });
}

// `bytes` spaces deflated as zlib deflates them, about a thousandth of that. Made of one
// mebibyte's block, deflated once with its history flushed and then repeated, so a bomb of
// hundreds of mebibytes costs a test next to nothing to make.
inline QByteArray deflatedSpaces(qint64 bytes)
{
    constexpr qint64 BlockBytes = 1 << 20;
    // Raw deflate data of `spaces` spaces; `last` ends the data (its final block), otherwise it
    // ends flushed, on a byte, with nothing it refers back to.
    const auto rawBlock = [](qint64 spaces, bool last) {
        z_stream stream {};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        const QByteArray block(spaces, ' ');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        stream.avail_in = uInt(block.size());
        QByteArray out(qsizetype(deflateBound(&stream, uLong(block.size()))) + 64, '\0');
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(stream.avail_out));
        deflateEnd(&stream);
        return out;
    };
    const auto checksum = [](qint64 spaces) {
        const QByteArray block(spaces, ' ');
        return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
    };
    const QByteArray block = rawBlock(BlockBytes, false);
    const uLong blockSum = checksum(BlockBytes);
    QByteArray compressed("\x78\xda", 2); // zlib's header, as it deflates at its best
    uLong sum = adler32(0, nullptr, 0);
    qint64 left = bytes;
    for (; left > BlockBytes; left -= BlockBytes) {
        compressed += block;
        sum = adler32_combine(sum, blockSum, BlockBytes);
    }
    compressed += rawBlock(left, true);
    sum = adler32_combine(sum, checksum(left), left);
    return compressed + bigEndian32(quint32(sum));
}

// One page whose single content stream unpacks to `bytes` spaces (a drawing of nothing).
inline QByteArray pdfDeflatedContent(qint64 bytes)
{
    const QByteArray compressed = deflatedSpaces(bytes);
    return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>",
        "<</Length " + QByteArray::number(compressed.size()) + "/Filter/FlateDecode>>stream\n" + compressed
            + "\nendstream" });
}

// `plainPages` pages of one line of text each, then a page whose contents list one deflated
// stream of `streamBytes` spaces `references` times: a document whose first pages pass any
// look, and whose last one unpacks to streamBytes x references.
inline QByteArray pdfBombBehindPages(int plainPages, qint64 streamBytes, int references)
{
    const int pages = plainPages + 1;
    // 1 catalog, 2 pages, 3 font, 4 the line, 5 the deflated stream, then the pages.
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(page + 6) + " 0 R ";
    const QByteArray line = "BT /F1 12 Tf 72 700 Td (An ordinary statement page) Tj ET\n";
    const QByteArray compressed = deflatedSpaces(streamBytes);
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        "<</Length " + QByteArray::number(line.size()) + ">>stream\n" + line + "endstream",
        "<</Length " + QByteArray::number(compressed.size()) + "/Filter/FlateDecode>>stream\n" + compressed
            + "\nendstream" };
    for (int page = 0; page < plainPages; ++page)
        bodies.append(
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>/Contents 4 0 R>>");
    QByteArray contents;
    for (int index = 0; index < references; ++index)
        contents += "5 0 R ";
    bodies.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[" + contents + "]>>");
    return pdfFromObjects(bodies);
}

// A plain first page, then `pages` - 1 pages each drawing the same two deflated streams of
// `streamBytes` spaces: re-writing joins each later page's two streams into one of its own, so
// the whole costs what such a page costs that many times, while the first page draws at once.
inline QByteArray pdfPagesJoiningContents(int pages, qint64 streamBytes)
{
    const QByteArray compressed = deflatedSpaces(streamBytes);
    const QByteArray stream = "<</Length " + QByteArray::number(compressed.size()) + "/Filter/FlateDecode>>stream\n"
        + compressed + "\nendstream";
    const QByteArray line = "0 0 m 72 72 l S\n";
    // 1 catalog, 2 pages, 3 and 4 the streams, 5 the first page's line, then the pages.
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(page + 6) + " 0 R ";
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>", stream, stream,
        "<</Length " + QByteArray::number(line.size()) + ">>stream\n" + line + "endstream",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 5 0 R>>" };
    for (int page = 1; page < pages; ++page)
        bodies.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[3 0 R 4 0 R]>>");
    return pdfFromObjects(bodies);
}

// A valid one-page PDF of exactly `size` bytes (at least a few hundred): its content stream is
// that many spaces, uncompressed.
inline QByteArray pdfOfSize(qint64 size)
{
    const auto build = [](qint64 spaces) {
        return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>",
            "<</Length " + QByteArray::number(spaces) + ">>stream\n" + QByteArray(spaces, ' ') + "\nendstream" });
    };
    qint64 spaces = 0;
    for (int pass = 0; pass < 3; ++pass)
        spaces = std::max<qint64>(0, spaces + size - build(spaces).size());
    return build(spaces);
}

// The hostile PDFs kept with the tests (see tests/platform/fixtures/hostile-pdfs).
inline QByteArray hostilePdf(const QString &directory, const QString &name)
{
    QFile file(directory + QStringLiteral("/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF whose cross-reference table points nowhere and whose trailer is cut off.
inline QByteArray pdfBrokenXref()
{
    return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                              "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>" },
        true);
}

// A small valid PDF of `pages` Letter pages, each with a line of drawing.
inline QByteArray smallPdf(int pages = 1)
{
    return pdfWithPages(pages);
}

// A page of `width` × `height` points.
inline QByteArray pdfPageOfSize(int width, int height)
{
    return pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + QByteArray::number(width) + " " + QByteArray::number(height)
            + "]>>" });
}

// An ordinary document to compare with: `pages` A4 pages at a point a pixel, each drawn by
// `draw` (the painter, the page's number from 0, the page's rectangle).
inline QByteArray a4Pdf(int pages, const std::function<void(QPainter &, int, const QRect &)> &draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        draw(painter, page, painter.viewport());
    }
    painter.end();
    return buffer.data();
}

} // namespace NimbraPro::PictureBombs
