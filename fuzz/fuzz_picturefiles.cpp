// Picture and PDF files a user picks, through the kit's own loaders: the bounded decoder (at
// full size and at a shown size), the PDF limits, and the store's PDF tools and thumbnails.
#include "FuzzSupport.h"

#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ThumbnailCache.h"

#include <QGuiApplication>

using namespace NimbraPro;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);

    const PictureDecoder::Picture header = PictureDecoder::inspect(bytes);
    const PictureDecoder::Picture whole = PictureDecoder::decode(bytes);
    // A decoded picture is within the limits, and only what the header let through is.
    NIMBRA_FUZZ_CHECK(whole.image.isNull() == (whole.failure != PictureDecoder::Failure::none));
    if (!whole.image.isNull()) {
        NIMBRA_FUZZ_CHECK(PictureDecoder::withinLimits(whole.image.size()));
        NIMBRA_FUZZ_CHECK(header.failure == PictureDecoder::Failure::none);
    }
    // Nothing the header refuses is decoded.
    if (header.failure == PictureDecoder::Failure::tooLarge)
        NIMBRA_FUZZ_CHECK(whole.failure == PictureDecoder::Failure::tooLarge);
    const QSize box(64, 48);
    const PictureDecoder::Picture shown = PictureDecoder::decode(bytes, box);
    if (!shown.image.isNull())
        NIMBRA_FUZZ_CHECK(shown.image.width() <= box.width() && shown.image.height() <= box.height());
    PictureDecoder::decode(bytes, box, PictureDecoder::Formats::any);

    const PdfRewrite::Verdict verdict = PdfRewrite::checkLimits(bytes);
    if (verdict == PdfRewrite::Verdict::fine && PdfTools::hasPdfSignature(bytes)) {
        PrivateFileStore &store = PrivateFileStore::shared();
        if (const std::optional<QString> path = store.importData(bytes, QStringLiteral("pdf"))) {
            NIMBRA_FUZZ_CHECK(PdfTools::pageCount(*path) <= PdfRewrite::MaxPages);
            PdfTools::firstPageThumbnail(*path, QSize(60, 80));
        }
        store.discard();
        ThumbnailCache::shared().clear();
    }
    return 0;
}
