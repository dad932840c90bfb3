#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/PictureDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

// Turning a previewed proof into the data URI the verification request uploads. Files are
// read only from the PrivateFileStore; the work runs on a worker thread over a snapshot and
// the result comes back on the main thread.
namespace NimbraPro::ProofConversion {

// A JPEG, PNG or HEIC/HEIF picture, upright; null when the bytes are no such picture or it is
// over PictureDecoder's limits.
QImage decodePicture(const QByteArray &bytes);
// An image file of the store, decoded; null when the store refuses it or it is no image.
QImage imageFromStoreFile(const QString &path);

// The image the preview shows of a proof: a face captured with the camera mirrored (a consent
// one too when `mirrorConsent`), else the picked file's image, else the crop, else the photo.
// Null when there is nothing to show. With a valid `fitInto` the image is at most that many
// pixels (aspect kept, never enlarged).
QImage previewImage(const SelectedProofModel *proof, std::optional<ServiceType> service,
    std::optional<bool> isAutoCapture, bool mirrorConsent = false, const QSize &fitInto = QSize());

struct Result
{
    QByteArray dataUri; // never empty
    // Image proofs: {"crop_original_size", "compress_size"}; empty for files.
    QVariantMap sizeLog;
};

// An image proof as the preview shows it and as it will be sent: the full-resolution work
// (decoding, choosing the quality, encoding, Base64) done once, and the JPEG that is sent
// decoded again at the size it is shown, so the preview shows what the service gets.
struct PreparedPreview
{
    QImage shown; // null when the proof is missing, no picture or over the limits
    std::optional<Result> upload; // set with `shown`
    PictureDecoder::Failure failure = PictureDecoder::Failure::unreadable;
};
// Any thread; `proof` is a snapshot the caller no longer changes.
PreparedPreview preparePreview(const SelectedProofModel &proof, std::optional<ServiceType> service,
    std::optional<bool> isAutoCapture, bool useProofQuality, const QSize &shownPixels);

// The data URI of the proof in `mode`: an image ("data:image/png;base64," over JPEG, 64-character
// lines) from the picked file when there is one, else from `shownImage`; a PDF or a movie file
// on one line. `completion` runs on the main thread (unless `context` is gone) with none when
// the source is missing, unreadable or empty.
void convertInBackground(const SelectedProofModel &proof, VerificationModeType mode, const QImage &shownImage,
    bool useProofQuality, const QObject *context, std::function<void(std::optional<Result>)> completion);

} // namespace NimbraPro::ProofConversion
