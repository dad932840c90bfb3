/*
 * Turns a picked file into something the upload screen can act on: a kind read from the extension,
 * a scaled picture with its measured size, or a verdict on a document. A gallery picture is
 * decoded, drawn to fit the screen, then encoded as JPEG just to measure it. A document is decoded
 * small, passed on unopened or judged by the PDF helper, depending on its kind. The functions hold
 * no state of their own, and the picker filters are built from the pattern strings they share.
 */
#include "UploadProofFiles.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PdfTools.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>

namespace NimbraPro::UploadProofFiles {

namespace {

const QString PicturePatterns = QStringLiteral("*.jpg *.jpeg *.png");
const QString HeicPatterns = QStringLiteral("*.heic *.heif");
const QString MoviePatterns = QStringLiteral("*.mp4 *.mov");

} // namespace

VerificationModeType fileKind(const QString &extension)
{
    // Lowered first, so "MOV" and "mov" match alike; "heif" is not listed below and comes out as
    // any.
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mov") || lower == QLatin1String("mp4"))
        return VerificationModeType::videoOnly;
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg") || lower == QLatin1String("png")
        || lower == QLatin1String("heic"))
        return VerificationModeType::imageOnly;
    return VerificationModeType::any;
}

QString mediaType(const QString &path)
{
    // Only a movie is told apart here: a .heif file, which fileKind calls any, still counts as a
    // picture.
    return fileKind(QFileInfo(path).suffix()) == VerificationModeType::videoOnly ? QStringLiteral("public.movie")
                                                                                 : QStringLiteral("public.image");
}

PickerRequest galleryRequest(VerificationModeType mode)
{
    PickerRequest request;
    switch (mode) {
    case VerificationModeType::imageOnly:
        request.kind = PickerKind::Image;
        request.nameFilters = { QCoreApplication::translate("Nimbra", "Pictures (%1)")
                                    .arg(PicturePatterns + QLatin1Char(' ') + HeicPatterns) };
        break;
    case VerificationModeType::videoOnly:
        request.kind = PickerKind::Video;
        request.nameFilters = { QCoreApplication::translate("Nimbra", "Movies (%1)").arg(MoviePatterns) };
        break;
    case VerificationModeType::any:
        request.kind = PickerKind::Image;
        request.nameFilters
            = { QCoreApplication::translate("Nimbra", "Pictures and movies (%1)")
                      .arg(PicturePatterns + QLatin1Char(' ') + HeicPatterns + QLatin1Char(' ') + MoviePatterns) };
        break;
    }
    return request;
}

PickerRequest documentRequest(VerificationModeType mode, bool heicReadable)
{
    PickerRequest request;
    request.kind = PickerKind::Document;
    QString patterns;
    switch (mode) {
    case VerificationModeType::videoOnly:
        patterns = MoviePatterns;
        break;
    case VerificationModeType::imageOnly:
        patterns = PicturePatterns + QStringLiteral(" *.pdf") + (heicReadable ? QStringLiteral(" *.heic") : QString());
        break;
    case VerificationModeType::any:
        patterns = PicturePatterns + QStringLiteral(" *.pdf") + (heicReadable ? QStringLiteral(" *.heic") : QString())
            + QLatin1Char(' ') + MoviePatterns;
        break;
    }
    request.nameFilters = { QCoreApplication::translate("Nimbra", "Documents (%1)").arg(patterns) };
    return request;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / 1024.0 / 1024.0;
}

PreparedPicture preparePicture(const QImage &picture, const QSizeF &box)
{
    // A null picture would divide by zero below and an empty box would leave nothing to draw, so
    // both give a null image and 0 MiB.
    if (picture.isNull() || box.isEmpty())
        return {};
    const QSizeF points = picture.deviceIndependentSize();
    // The smaller ratio keeps the whole picture inside the box: 4000 x 3000 in a box of 393 x 600
    // gives min(0.2, 0.09825), so 393 x 294.75 points, drawn as 1179 x 884 pixels. A picture
    // smaller than the box is scaled up the same way.
    const double scale = std::min(box.height() / points.height(), box.width() / points.width());
    const QSizeF fitted(points.width() * scale, points.height() * scale);
    constexpr double renderScale = 3.0;
    QImage drawn(QSize(qMax(1, qRound(fitted.width() * renderScale)), qMax(1, qRound(fitted.height() * renderScale))),
        QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is changed and encoded.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(drawn.size())), picture);
    }
    // Set after painting, because the target rectangle above is in pixels; from here on 1179
    // pixels count as 393 points.
    drawn.setDevicePixelRatio(renderScale);
    // The JPEG is dropped once measured: the caller gets the drawn image and only the size of its
    // encoding.
    const QByteArray jpeg = ImageTools::jpegData(drawn, 0.3);
    if (jpeg.isEmpty())
        return {};
    return { drawn, megabytes(jpeg.size()) };
}

PreparedPictureFile preparePictureFile(const QString &path, const QSizeF &box)
{
    constexpr double renderScale = 3.0;
    const QSize drawn(qMax(1, qRound(box.width() * renderScale)), qMax(1, qRound(box.height() * renderScale)));
    // Decoded no larger than it is drawn: a 12 MP photo never sits in memory whole.
    PictureDecoder::Picture picture = PictureDecoder::decodeStoreFile(path, box.isEmpty() ? QSize() : drawn);
    PreparedPictureFile result;
    result.failure = picture.failure;
    if (picture.failure != PictureDecoder::Failure::none)
        return result;
    // With an empty box this gives a null image, so the pick ends as unreadable even when the file
    // itself decoded.
    result.prepared = preparePicture(picture.image, box);
    if (result.prepared.image.isNull())
        result.failure = PictureDecoder::Failure::unreadable;
    return result;
}

PictureDecoder::Failure checkDocumentFile(const QString &path, VerificationModeType kind,
    const PdfHelper::CancelFlag &cancelled, const QSize &previewBox, bool *decided)
{
    // Pictures and movies always get a final answer; only the PDF branch below can turn this to
    // false.
    if (decided)
        *decided = true;
    // Decoding to 64 x 64 only tests that the picture can be read; the small image is thrown away.
    if (kind == VerificationModeType::imageOnly)
        return PictureDecoder::decodeStoreFile(path, QSize(64, 64)).failure;
    if (kind != VerificationModeType::any)
        return PictureDecoder::Failure::none;
    const PdfHelper::Checked checked = PdfTools::checkStoreFile(path, cancelled, previewBox);
    if (decided)
        *decided = checked.decided;
    switch (checked.verdict) {
    case PdfRewrite::Verdict::fine:
        return PictureDecoder::Failure::none;
    case PdfRewrite::Verdict::tooLarge:
        return PictureDecoder::Failure::tooLarge;
    case PdfRewrite::Verdict::unreadable:
        break;
    }
    return PictureDecoder::Failure::unreadable;
}

} // namespace NimbraPro::UploadProofFiles
