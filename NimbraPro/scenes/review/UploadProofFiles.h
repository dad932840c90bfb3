#pragma once

#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PictureDecoder.h"

#include <QImage>
#include <QString>
#include <QStringList>

// What the upload screen offers in its pickers and how it reads what was picked.
namespace NimbraPro::UploadProofFiles {

// The kind of a picked file by its extension, without regard to case: "mov", "mp4" a movie,
// "jpeg", "jpg", "png", "heic" a picture, anything else (PDF, none) a document.
VerificationModeType fileKind(const QString &extension);
// The picker's media type of a gallery file: "public.image" for a picture, else "public.movie".
QString mediaType(const QString &path);

// "Gallery": pictures for image only, movies for video only, both for any.
PickerRequest galleryRequest(VerificationModeType mode);
// "Downloads": MPEG-4 and movies for video only; JPEG, PNG, PDF (and HEIC when it can be
// read) for image only; all of them for any.
PickerRequest documentRequest(VerificationModeType mode, bool heicReadable);

// Bytes in MiB (1,048,576 bytes).
double megabytes(qint64 bytes);

// A gallery picture as the preview gets it: drawn to fit `box` (points) at a scale of 3.0, and
// the size in MiB of its JPEG at quality 0.3, which is what the 20 MB rule measures.
struct PreparedPicture
{
    QImage image;
    double megabytes = 0;
};
PreparedPicture preparePicture(const QImage &picture, const QSizeF &box);

// A picture file of the store, decoded at the size preparePicture draws it and prepared; the
// failure tells a file over the limits from one that is no picture. Any thread.
struct PreparedPictureFile
{
    PreparedPicture prepared; // null image unless failure is none
    PictureDecoder::Failure failure = PictureDecoder::Failure::unreadable;
};
PreparedPictureFile preparePictureFile(const QString &path, const QSizeF &box);

// Whether a picked document can be used: a picture (`kind` imageOnly) that decodes, or a
// document (any) that is a PDF the kit's PDF helper opens and draws the first page of within its
// bounds (drawn to fit `previewBox` and kept for the preview); movies are not opened. `decided`
// is false when the helper could not judge it now (cancelled, hung, not started). Workers only:
// it waits for the helper (ended when `cancelled` is set).
PictureDecoder::Failure checkDocumentFile(const QString &path, VerificationModeType kind,
    const PdfHelper::CancelFlag &cancelled = {}, const QSize &previewBox = {}, bool *decided = nullptr);

} // namespace NimbraPro::UploadProofFiles
