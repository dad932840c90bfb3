/*
 * Prepares a captured or picked proof for showing and for upload. Pictures pass through
 * PictureDecoder and then ImageTools::prepareImageProof, which yields the JPEG and its data URI;
 * videos and documents go from their path straight to a data URI. preparePreview works
 * synchronously on the thread that calls it, whereas convertInBackground queues its own job and
 * posts the result to the main queue. Nothing is kept between calls, so a failure shows only in
 * the value returned.
 */
#include "ProofConversion.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QPointer>
#include <QThreadPool>

namespace NimbraPro::ProofConversion {

namespace {

// Empty for no URL and for one that is not a local file; convertImage then falls back to the shown
// image, while convertFile gives none.
QString localPath(const std::optional<QUrl> &url)
{
    return url && url->isLocalFile() ? url->toLocalFile() : QString();
}

std::optional<Result> convertImage(const QString &path, const QImage &shownImage, bool useProofQuality)
{
    const QImage source = path.isEmpty() ? shownImage : imageFromStoreFile(path);
    const std::optional<ImageTools::ImageProof> proof = ImageTools::prepareImageProof(source, useProofQuality);
    if (!proof || proof->dataUri.isEmpty())
        return std::nullopt;
    return Result { proof->dataUri, proof->sizeLog() };
}

std::optional<Result> convertFile(const QString &path, ImageTools::FileProofKind kind)
{
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    std::optional<QByteArray> uri = ImageTools::fileProofDataUri(path, kind, &error);
    // Success without bytes counts as failure, so a completion can use the Result it gets without
    // testing the URI.
    if (!uri || uri->isEmpty()) {
        qWarning("ProofConversion: no proof from the file: %s", qPrintable(error));
        return std::nullopt;
    }
    return Result { std::move(*uri), {} };
}

} // namespace

QImage imageFromStoreFile(const QString &path)
{
    return PictureDecoder::decodeStoreFile(path).image;
}

QImage decodePicture(const QByteArray &bytes)
{
    return PictureDecoder::decode(bytes).image;
}

QImage previewImage(const SelectedProofModel *proof, std::optional<ServiceType> service,
    std::optional<bool> isAutoCapture, bool mirrorConsent, const QSize &fitInto)
{
    if (!proof)
        return QImage();
    // Mirroring also needs isAutoCapture to hold a value: false (the capture button) still
    // mirrors, none (a picked file) does not.
    const bool mirrored = service == ServiceType::face || (mirrorConsent && service == ServiceType::consent);
    if (proof->selectedUrl && !(mirrored && isAutoCapture.has_value()))
        return PictureDecoder::decodeStoreFile(localPath(proof->selectedUrl), fitInto).image;
    QImage image;
    // A mirrored camera shot comes from selectedImage even when a URL or a crop is set as well.
    if (mirrored && isAutoCapture.has_value())
        image = proof->selectedImage.value_or(QImage());
    else if (proof->croppedImage && !proof->croppedImage->isNull())
        image = *proof->croppedImage;
    else
        image = proof->selectedImage.value_or(QImage());
    if (image.isNull())
        return image;
    const QSize fitted = PictureDecoder::fittedSize(image.size(), fitInto);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return mirrored && isAutoCapture.has_value() ? ImageTools::mirroredHorizontally(image) : image;
}

PreparedPreview preparePreview(const SelectedProofModel &proof, std::optional<ServiceType> service,
    std::optional<bool> isAutoCapture, bool useProofQuality, const QSize &shownPixels)
{
    PreparedPreview prepared;
    QImage source;
    // As previewImage without the consent mirror: a camera face is mirrored, a file is read.
    const bool cameraFace = service == ServiceType::face && isAutoCapture.has_value();
    if (proof.selectedUrl && !cameraFace) {
        // Decoded without a target size, because the upload is made from these pixels; shownPixels
        // limits only the second decode below.
        PictureDecoder::Picture picture = PictureDecoder::decodeStoreFile(localPath(proof.selectedUrl));
        prepared.failure = picture.failure;
        if (picture.failure != PictureDecoder::Failure::none)
            return prepared;
        source = std::move(picture.image);
    } else {
        source = previewImage(&proof, service, isAutoCapture);
    }
    if (source.isNull())
        return prepared;
    const std::optional<ImageTools::ImageProof> proofImage = ImageTools::prepareImageProof(source, useProofQuality);
    // Dropped before the JPEG is decoded, so a picture read from a file is not held alongside it:
    // 4000 x 3000 pixels at four bytes each are 48 MB.
    source = QImage(); // the full-resolution pixels are done with
    if (!proofImage || proofImage->dataUri.isEmpty())
        return prepared;
    PictureDecoder::Picture shown
        = PictureDecoder::decode(proofImage->jpeg, shownPixels, PictureDecoder::Formats::pickable);
    // The upload is set only past this check, so a JPEG that cannot be read back is never offered
    // for sending.
    if (shown.failure != PictureDecoder::Failure::none) {
        prepared.failure = shown.failure;
        return prepared;
    }
    prepared.shown = std::move(shown.image);
    prepared.upload = Result { proofImage->dataUri, proofImage->sizeLog() };
    prepared.failure = PictureDecoder::Failure::none;
    return prepared;
}

void convertInBackground(const SelectedProofModel &proof, VerificationModeType mode, const QImage &shownImage,
    bool useProofQuality, const QObject *context, std::function<void(std::optional<Result>)> completion)
{
    const QString path = localPath(proof.selectedUrl);
    QPointer<const QObject> guard(context);
    // A null QPointer cannot tell a destroyed context from one never given, so this flag does;
    // without a context the completion runs regardless.
    const bool guarded = context != nullptr;
    // The image is an implicitly shared snapshot; the worker never touches the proof record.
    Background::pool().start(
        [path, mode, shownImage, useProofQuality, guard, guarded, completion = std::move(completion)]() mutable {
            std::optional<Result> result;
            switch (mode) {
            case VerificationModeType::imageOnly:
                result = convertImage(path, shownImage, useProofQuality);
                break;
            case VerificationModeType::videoOnly:
                result = convertFile(path, ImageTools::FileProofKind::Video);
                break;
            case VerificationModeType::any:
                result = convertFile(path, ImageTools::FileProofKind::Document);
                break;
            }
            // The closure queued below is not mutable, so its captures are const; the shared
            // pointer still lets the result be moved out.
            auto shared = std::make_shared<std::optional<Result>>(std::move(result));
            MainQueue::async([shared, guard, guarded, completion = std::move(completion)] {
                // Tested on the main thread right before the call, since the context may go while
                // the job runs or waits.
                if (guarded && !guard)
                    return;
                completion(std::move(*shared));
            });
        });
}

} // namespace NimbraPro::ProofConversion
