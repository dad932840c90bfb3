// Picture and PDF files a user picks: the kit's bounded picture decoder (at full size and at a
// shown size); the PDF helper's limits, run here in the target's process; and the same bytes as
// the PDF helper's output, which the kit reads within the protocol's bounds. (The helper's
// drawing runs in a process of its own, which this target does not start.)
#include "FuzzSupport.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "tools/pdf-render/PdfPages.h"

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

    int pages = 0;
    if (PdfRewrite::checkLimits(bytes, &pages) == PdfRewrite::Verdict::fine)
        NIMBRA_FUZZ_CHECK(pages >= 1 && pages <= PdfRewrite::MaxPages);

    // Whatever the helper writes, the kit takes only answers within the caps.
    PdfHelper::AnswerReader reader;
    reader.readFrom(bytes);
    while (const std::optional<PdfHelper::Answer> answer = reader.take()) {
        NIMBRA_FUZZ_CHECK(answer->pagePoints.size() <= PdfRewrite::MaxPages);
        NIMBRA_FUZZ_CHECK(
            qint64(answer->picture.width()) * answer->picture.height() <= qint64(PdfHelperProtocol::MaxPicturePixels));
        NIMBRA_FUZZ_CHECK(answer->document.size() <= qint64(PdfHelperProtocol::MaxRewrittenBytes));
    }
    return 0;
}
