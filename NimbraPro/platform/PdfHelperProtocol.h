#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// What the kit and its PDF helper program (nimbra-pdf-render) say to each other over the
// helper's standard input and output. Every message is a header of two unsigned 32-bit
// little-endian numbers, its kind and the length of what follows, then that many bytes;
// numbers inside are unsigned 32-bit little-endian too.
//
// The kit sends one `open` with the document's digest and the document, then any number of `draw`, `sizes`, `measure` and
// `rewrite` requests; the helper answers each in order, and ends when its input ends. A page is
// drawn only once its size is known (the kit checks the picture against it).
namespace NimbraPro::PdfHelperProtocol {

inline constexpr std::uint32_t HeaderBytes = 8;
// The digest an `open` starts with: SHA-256 of the document's bytes.
inline constexpr std::uint32_t DigestBytes = 32;

// Requests.
enum class Request : std::uint32_t {
    // The kit's digest of the document (DigestBytes), then the PDF's bytes. What the pages as sent
    // add to their resources is named after the digest: no document can name it, and the same
    // bytes get the same names in any helper.
    open = 1,
    draw = 2, // page, box width, box height: the page fitted into the box (0: no bound that way)
    measure = 3, // nothing: the re-writing's work (below) without its document, so a pick judges what is sent
    // nothing: the first page drawn as a pick draws it (JudgedPageWidth wide), unless this helper
    // drew it so already, every page measured, then the document re-written page by page
    rewrite = 4,
    sizes = 5, // nothing: every page read, for its size
};

// Answers.
enum class Answer : std::uint32_t {
    // Page count, then each page's width and height in hundredths of a point: 0 x 0 for a page
    // not read yet (every page but the first of a long document), which `sizes` then reads.
    opened = 1,
    page = 2, // page, width, height, then width x height pixels, 4 bytes each (0xffRRGGBB)
    refused = 4, // the verdict (below) on the document; nothing follows
    measured = 5, // every page, and the document as it is sent, within the limits; nothing follows
    rewritten = 6, // the re-written document's bytes
    sized = 7, // each page's width and height in hundredths of a point, as in `opened`, all known
};

// Why the helper refuses a document.
enum class Refusal : std::uint32_t {
    tooLarge = 1, // over the limits of the document or a picture
    unreadable = 2, // no PDF, damaged, locked, without pages, or read differently by its readers
};

// The width a document's first page is drawn at to judge it, whoever asks (the largest the kit
// draws a page at): the pick's drawing, and the re-writing's, cost the same.
inline constexpr std::uint32_t JudgedPageWidth = 1280;

// No picture the helper sends has more pixels, nor a longer side; a larger page is drawn
// smaller (the kit scales it up where it shows it larger).
inline constexpr std::uint32_t MaxPicturePixels = 4u << 20;
inline constexpr std::uint32_t MaxPictureSide = 8192;
inline constexpr std::uint32_t PixelBytes = 4;
// The most a page answer carries after its header.
inline constexpr std::uint32_t MaxAnswerBytes = 12 + MaxPicturePixels * PixelBytes;
// The most a re-written document may have (no more than a document the kit opens); a larger one
// is refused as too large.
inline constexpr std::uint32_t MaxRewrittenBytes = 64u << 20;
// And the most it may have for a document of `documentBytes`: re-writing keeps the streams as they
// are compressed and packs the rest into object streams again, so a document comes back at about
// its size (0.9 to 1.07 times over the test documents); what grows is each page's new dictionary
// and form, about 100 bytes a page (a 4.5 KB document of 500 pages came back at 53 KB). Twice the
// size and 1 MiB leave room for that; a helper that answers more answers for its document, which
// is refused.
inline constexpr std::uint32_t maxRewrittenBytes(std::uint64_t documentBytes)
{
    return std::uint32_t(std::min<std::uint64_t>(MaxRewrittenBytes, 2 * documentBytes + (1u << 20)));
}

struct PixelSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The helper's exit code when its readers fail their first use, on a document of its own under
// its confinement, before it reads the kit's: this system refuses or breaks something they need,
// which is no verdict on any document. Plus the signal they crashed with (0: they answered
// wrongly), below 96.
inline constexpr int UnfitExitBase = 64;

// The pixels a page of `pointWidth` x `pointHeight` is drawn at to fit the box (aspect kept; a
// box side of 0 does not bound), within MaxPictureSide and MaxPicturePixels. Both sides use it,
// so the kit lays out a page before its picture comes.
inline PixelSize fittedPixels(double pointWidth, double pointHeight, std::uint32_t boxWidth, std::uint32_t boxHeight)
{
    if (!(pointWidth > 0) || !(pointHeight > 0))
        return {};
    double scale = 1;
    if (boxWidth > 0 && boxHeight > 0)
        scale = std::min(boxWidth / pointWidth, boxHeight / pointHeight);
    else if (boxWidth > 0)
        scale = boxWidth / pointWidth;
    else if (boxHeight > 0)
        scale = boxHeight / pointHeight;
    double width = pointWidth * scale;
    double height = pointHeight * scale;
    const double side = std::max(width, height);
    if (side > MaxPictureSide)
        scale = MaxPictureSide / side;
    else
        scale = 1;
    if (width * scale * height * scale > MaxPicturePixels)
        scale = std::sqrt(MaxPicturePixels / (width * height));
    width = std::max(1.0, std::floor(width * scale));
    height = std::max(1.0, std::floor(height * scale));
    return { std::uint32_t(std::min(width, double(MaxPictureSide))),
        std::uint32_t(std::min(height, double(MaxPictureSide))) };
}

// The helper's own bounds, given on its command line (these are also its defaults): its address
// space, and the CPU time of each answer (the opening, one page drawn or measured).
inline constexpr int DefaultAddressSpaceMiB = 512;
inline constexpr int DefaultCpuSeconds = 3;
// The CPU time a document earns, in answers. Judging it for a pick (opened, its first page drawn,
// every page measured) takes a long document up to about this many; its re-write for sending,
// once every page is measured again, has one answer's time for each page, as the pick's measure
// gave each page, up to as many.
inline constexpr int DocumentCpuAnswers = 60;
inline constexpr long long rewriteCpuMilliseconds(long long answerMilliseconds, long long pages)
{
    return answerMilliseconds * std::clamp<long long>(pages, 1, DocumentCpuAnswers);
}
// A helper's whole life: a document judged and re-written in one helper, as at the submission.
inline constexpr int LifetimeCpuAnswers = 2 * DocumentCpuAnswers;
// The CPU seconds of a helper's whole life when each answer has `answerMilliseconds`: its soft CPU
// limit, in whole seconds, where the kernel ends it with SIGXCPU, as an answer's budget does, so
// the signal itself says the document spent the life, whatever the machine's load. The hard limit
// is LifetimeKillSeconds over it: the kernel's SIGKILL there ends only a helper that set SIGXCPU
// aside (code inside it), which says nothing about the document. The kit's watchdog never ends a
// helper at work, so these and its address space are what stop it.
inline constexpr long long lifetimeCpuSeconds(long long answerMilliseconds)
{
    return (answerMilliseconds * LifetimeCpuAnswers + 999) / 1000;
}
inline constexpr long long LifetimeKillSeconds = 1;

// The warm-up's CPU budget (its readers' first use on a document of its own, Qt's start included),
// whatever an answer's: it spends about 10 ms.
inline constexpr long long WarmUpCpuMilliseconds = 3000;

// Between answers a helper spends next to nothing: it waits for the kit's next request, whose
// reading is part of that answer. Its second CPU timer ends it with SIGKILL past
// BetweenAnswersCpuMilliseconds there, or BackstopCpuMilliseconds past an answer's budget (code
// inside it that set SIGXCPU aside). Code inside could re-arm that timer too, so the kit also
// watches each helper's CPU time from outside: it ends one that spent BackstopCpuMilliseconds more
// than its request's answers may take, or IdleCpuMilliseconds while it waited for the kit (counted
// from the answer, whose end it may still be writing). Such an ending is no verdict.
inline constexpr long long BetweenAnswersCpuMilliseconds = 200;
inline constexpr long long BackstopCpuMilliseconds = 1000;
inline constexpr long long IdleCpuMilliseconds = 500;

// While the kit waits for an answer, a helper is at work: running, or ready to run and waiting for
// a processor, which a busy machine makes it do longer, never less. One at work less than half of
// a period this long on the clock (it hangs, or sleeps between small bursts of work) is ended;
// that ending, which only the clock decides, is no verdict on the document.
inline constexpr int ProgressPeriodMilliseconds = 20000;

} // namespace NimbraPro::PdfHelperProtocol
