// nimbra-pdf-render: counts, measures, draws and re-writes the pages of one PDF for the kit, in a
// process of its own.
// The kit starts it for a document and speaks to it over its standard input and output
// (NimbraPro/platform/PdfHelperProtocol.h). Before it reads anything it confines and bounds
// itself (Sandbox.h): whatever a document makes of it reaches nothing outside its own work. Each
// answer (the opening, one page drawn or measured) has a CPU-time budget of its own, so a long
// document is never refused for its length while one page that takes too long is; a document over
// a bound is refused as too large (SIGXCPU ends the process for the CPU time; an allocation the
// address space refuses and a stack that overflows are answered so, Sandbox::answerExhaustion()),
// which the kit takes as a refusal; any other crash stays a crash.
// Time on the clock is the kit's to watch: a busy machine slows the helper down but changes no
// verdict.
//
//   nimbra-pdf-render [--address-space-mb N] [--cpu-seconds N | --cpu-milliseconds N]
//                     [--parent ID]
//   (--cpu-seconds, --cpu-milliseconds: each answer's budget, 3 s by default; --parent: the
//   process that started it, which it ends with)
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "PdfPages.h"
#include "Sandbox.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

using namespace NimbraPro;
namespace Protocol = NimbraPro::PdfHelperProtocol;

namespace {

[[noreturn]] void quit(const char *why)
{
    std::fprintf(stderr, "nimbra-pdf-render: %s\n", why);
    std::_Exit(2);
}

long long answerCpuMilliseconds = Protocol::DefaultCpuSeconds * 1000LL;

// The next answer's budget, exactly its own CPU time from here: the process ends with SIGXCPU
// once it has used the budget, unless answer() ends the answer first. The CPU limit bounds the
// helper's whole life.
void budgetNextAnswer()
{
    Sandbox::startAnswer(answerCpuMilliseconds);
}

void prepareAnswers(long long cpuMilliseconds)
{
    answerCpuMilliseconds = cpuMilliseconds;
    // A page's picture goes to the kit in one piece rather than in many small ones, each a turn
    // of the kit's event loop (the system may refuse; the default then serves). Before the
    // filter, which leaves no fcntl.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
}

bool readFully(void *into, size_t length)
{
    auto *bytes = static_cast<char *>(into);
    while (length > 0) {
        const ssize_t got = read(STDIN_FILENO, bytes, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

void writeFully(const void *from, size_t length)
{
    const auto *bytes = static_cast<const char *>(from);
    while (length > 0) {
        const ssize_t put = write(STDOUT_FILENO, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            std::_Exit(3); // the kit went away
        bytes += put;
        length -= size_t(put);
    }
}

void writeNumber(char *to, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        to[shift / 8] = char((value >> shift) & 0xff);
}

void putNumber(std::vector<char> &to, std::uint32_t value)
{
    char bytes[4];
    writeNumber(bytes, value);
    to.insert(to.end(), bytes, bytes + 4);
}

std::uint32_t number(const char *from)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(from);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

// An answer: its numbers, then its bulk (a page's pixels, a document's bytes).
void answer(Protocol::Answer kind, const std::vector<char> &numbers, const uchar *bulk = nullptr, size_t bulkBytes = 0)
{
    std::vector<char> header;
    putNumber(header, std::uint32_t(kind));
    putNumber(header, std::uint32_t(numbers.size() + bulkBytes));
    writeFully(header.data(), header.size());
    writeFully(numbers.data(), numbers.size());
    if (bulkBytes)
        writeFully(bulk, bulkBytes);
    Sandbox::endAnswer(); // sent: the budget is spent no further
}

// An allocation its address space refused: the document is too large, whoever would have caught
// the failure. Answered without allocating anything.
[[noreturn]] void outOfMemory()
{
    Sandbox::answerTooLarge();
}

[[noreturn]] void refuse(Protocol::Refusal why)
{
    std::vector<char> numbers;
    putNumber(numbers, std::uint32_t(why));
    answer(Protocol::Answer::refused, numbers);
    std::_Exit(0);
}

// Whether `document`, opened from `bytes` read through `buffer` (which outlives it), is ready
// with `pages` pages: the renderer reads the very pages the helper measured.
bool loaded(QPdfDocument &document, QBuffer &buffer, const QByteArray &bytes, int pages)
{
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready && document.error() == QPdfDocument::Error::None
        && document.pageCount() == pages;
}

class Document
{
public:
    // Measured against the kit's limits first (qpdf: its layers, the count its page tree
    // declares and its first page now, the other pages once they are wanted, each page's streams
    // before it is drawn, unpacked no further than the limits allow). The opening tells the kit
    // the page count and the sizes known so far (the first page's; the others are 0 x 0 until
    // sizes() reads them), so a long document opens as fast as a short one.
    // `digest`: the kit's, of these bytes, which what the pages as sent add is named after.
    void open(QByteArray bytes, const QByteArray &digest)
    {
        int pages = 0;
        m_bytes = std::move(bytes);
        refuseUnlessFine(m_sent.open(m_bytes, &pages, digest));
        if (pages < 1 || !m_sent.knowsPageSize(0))
            refuse(Protocol::Refusal::unreadable);
        std::vector<char> numbers;
        putNumber(numbers, std::uint32_t(pages));
        for (int page = 0; page < pages; ++page)
            putSize(numbers, page);
        answer(Protocol::Answer::opened, numbers);
    }

    // Every page's size, every page read.
    void sizes()
    {
        refuseUnlessFine(m_sent.readAllPages());
        std::vector<char> numbers;
        for (int page = 0; page < m_sent.pageCount(); ++page)
            putSize(numbers, page);
        answer(Protocol::Answer::sized, numbers);
    }

    // The page as it is sent, on white, fitted into the box: what the service receives is what
    // the person sees. The process ends with a refusal when the renderer cannot draw it.
    QImage draw(std::uint32_t page, std::uint32_t boxWidth, std::uint32_t boxHeight)
    {
        if (page >= std::uint32_t(m_sent.pageCount()))
            quit("no such page");
        refuseUnlessFine(m_sent.checkPage(int(page)));
        QByteArray sent;
        refuseUnlessFine(m_sent.pageAsSent(int(page), &sent));
        // In hundredths of a point, as the kit was told: both sides fit the same numbers.
        const QSizeF points = QSizeF(std::lround(m_sent.pageSize(int(page)).width() * 100),
                                  std::lround(m_sent.pageSize(int(page)).height() * 100))
            / 100.0;
        const Protocol::PixelSize pixels = Protocol::fittedPixels(points.width(), points.height(), boxWidth, boxHeight);
        const QSize size(int(pixels.width), int(pixels.height));
        QImage image = drawnAlone(sent, size);
        if (image.isNull() || image.size() != size)
            refuse(Protocol::Refusal::tooLarge);
        if (page == 0 && boxWidth == Protocol::JudgedPageWidth && boxHeight == 0)
            m_firstPageJudged = true;
        onWhite(image);
        return image;
    }

    // Every page measured against the limits, each within an answer's budget, then the document
    // written as it is sent within the budget its pages earned (Protocol::rewriteCpuMilliseconds):
    // the process ends with a refusal at the first page over them, or when what would be sent is.
    QByteArray rewrite()
    {
        // What a pick judged, judged here too: a document whose cost is in drawing its first page
        // is not sent by a helper that never drew it. Under the request's own budget.
        if (!m_firstPageJudged) {
            draw(0, Protocol::JudgedPageWidth, 0);
            budgetNextAnswer();
        }
        refuseUnlessFine(m_sent.readAllPages());
        for (int page = 0; page < m_sent.pageCount(); ++page) {
            budgetNextAnswer();
            refuseUnlessFine(m_sent.checkPage(page));
        }
        Sandbox::startAnswer(Protocol::rewriteCpuMilliseconds(answerCpuMilliseconds, m_sent.pageCount()));
        // From the document its pages were measured and drawn from, not read again.
        QByteArray rewritten;
        refuseUnlessFine(m_sent.rewrite(&rewritten));
        return rewritten;
    }

private:
    // Pages without a background are transparent; they are shown on paper. In place, by hand:
    // a picture of several megabytes is not copied, and Qt's conversion would start threads,
    // which a process near its address-space limit may not get.
    static void onWhite(QImage &image)
    {
        const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
        if (!premultiplied && image.format() != QImage::Format_ARGB32)
            quit("the renderer's picture has another format");
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 pixel = line[x];
                const quint32 alpha = pixel >> 24;
                const auto channel = [&](int shift) {
                    const quint32 value = (pixel >> shift) & 0xff;
                    return (premultiplied ? value : (value * alpha + 127) / 255) + (255 - alpha);
                };
                line[x] = 0xff000000u | channel(16) << 16 | channel(8) << 8 | channel(0);
            }
        }
    }

    // The one page of `pdf`, drawn by a renderer of its own; the process ends with a refusal
    // when it cannot open it.
    static QImage drawnAlone(const QByteArray &pdf, const QSize &size)
    {
        QBuffer buffer;
        QPdfDocument document;
        if (!loaded(document, buffer, pdf, 1))
            refuse(Protocol::Refusal::unreadable);
        return document.render(0, size);
    }

    static void refuseUnlessFine(PdfRewrite::Verdict verdict)
    {
        switch (verdict) {
        case PdfRewrite::Verdict::fine:
            return;
        case PdfRewrite::Verdict::tooLarge:
            refuse(Protocol::Refusal::tooLarge);
        case PdfRewrite::Verdict::unreadable:
            refuse(Protocol::Refusal::unreadable);
        }
    }

    // A page's size in hundredths of a point, 0 x 0 while it is not read; a known size no renderer
    // can draw is no document the helper reads.
    void putSize(std::vector<char> &numbers, int page) const
    {
        const bool known = m_sent.knowsPageSize(page);
        const QSizeF points = known ? m_sent.pageSize(page) : QSizeF(0, 0);
        if (known
            && (!(points.width() > 0) || !(points.height() > 0) || points.width() > PdfRewrite::MaxPageSide
                || points.height() > PdfRewrite::MaxPageSide))
            refuse(Protocol::Refusal::unreadable);
        putNumber(numbers, std::uint32_t(std::lround(points.width() * 100)));
        putNumber(numbers, std::uint32_t(std::lround(points.height() * 100)));
    }

    QByteArray m_bytes;
    PdfRewrite::SentDocument m_sent;
    bool m_firstPageJudged = false;
};

std::vector<char> readPayload(std::uint32_t length)
{
    std::vector<char> payload(length);
    if (!readFully(payload.data(), length))
        std::_Exit(0);
    return payload;
}

void sendPage(Document &document, std::uint32_t page, std::uint32_t boxWidth, std::uint32_t boxHeight)
{
    const QImage image = document.draw(page, boxWidth, boxHeight);
    std::vector<char> numbers;
    putNumber(numbers, page);
    putNumber(numbers, std::uint32_t(image.width()));
    putNumber(numbers, std::uint32_t(image.height()));
    answer(Protocol::Answer::page, numbers, image.constBits(), size_t(image.sizeInBytes()));
}

// The readers' first use (their code, their allocations, the renderer's fonts, the viewer's note
// made and drawn over the page) on a small document of the helper's own, so a person's document
// does not pay for it; and a proof that they work under the confinement on this system. False
// when they answered otherwise than they do.
bool warmUp()
{
    static const char pdf[]
        = "%PDF-1.4\n"
          "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
          "2 0 obj<</Type/Pages/Count 1/Kids[3 0 R]>>endobj\n"
          "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
          "/Resources<</Font<</F1 5 0 R>>>>/Annots[6 0 R]>>endobj\n"
          "4 0 obj<</Length 44>>stream\nBT /F1 12 Tf 20 100 Td (Warm up 0123) Tj ET\nendstream endobj\n"
          "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
          "6 0 obj<</Type/Annot/Subtype/FreeText/Rect[20 20 180 60]/Contents(Warm up)/DA(/Helv 10 Tf 0 g)>>endobj\n"
          "trailer<</Root 1 0 R>>\n%%EOF\n";
    const QByteArray bytes = QByteArray::fromRawData(pdf, sizeof pdf - 1);
    PdfRewrite::SentDocument sent;
    int pages = 0;
    QByteArray page;
    if (sent.open(bytes, &pages) != PdfRewrite::Verdict::fine || sent.checkPage(0) != PdfRewrite::Verdict::fine
        || sent.pageAsSent(0, &page) != PdfRewrite::Verdict::fine || page.isEmpty())
        return false;
    sent.pageSize(0);
    QBuffer buffer;
    QPdfDocument document;
    return loaded(document, buffer, page, 1) && !document.render(0, QSize(64, 64)).isNull();
}

// The signals a crash of the readers ends the process with, and its CPU budget's.
constexpr int CrashSignals[] = { SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGXCPU };

void onCrashInWarmUp(int signal)
{
    _exit(Protocol::UnfitExitBase + signal);
}

void catchCrashes(void (*handler)(int))
{
    struct sigaction action
    { };
    action.sa_handler = handler;
    for (const int signal : CrashSignals)
        sigaction(signal, &action, nullptr);
}

void serve()
{
    Document document;
    bool opened = false;
    for (;;) {
        char header[Protocol::HeaderBytes];
        if (!readFully(header, sizeof header))
            return; // the kit is done
        const auto kind = Protocol::Request(number(header));
        const std::uint32_t length = number(header + 4);
        // Reading a request's payload is part of its answer.
        budgetNextAnswer();
        if (kind == Protocol::Request::open) {
            if (opened)
                quit("a second document");
            if (length < Protocol::DigestBytes)
                quit("an opening without its digest");
            QByteArray digest(qsizetype(Protocol::DigestBytes), Qt::Uninitialized);
            if (!readFully(digest.data(), Protocol::DigestBytes))
                return;
            const std::uint32_t documentBytes = length - Protocol::DigestBytes;
            // Refused before it is read: nothing larger is ever held.
            if (documentBytes > std::uint32_t(PdfRewrite::MaxFileBytes))
                refuse(Protocol::Refusal::tooLarge);
            QByteArray bytes(qsizetype(documentBytes), Qt::Uninitialized);
            if (!readFully(bytes.data(), documentBytes))
                return;
            document.open(std::move(bytes), digest);
            opened = true;
        } else if (kind == Protocol::Request::draw && opened && length == 12) {
            const std::vector<char> request = readPayload(length);
            sendPage(document, number(request.data()), number(request.data() + 4), number(request.data() + 8));
        } else if (kind == Protocol::Request::sizes && opened && length == 0) {
            document.sizes();
        } else if (kind == Protocol::Request::measure && opened && length == 0) {
            // The same work as the re-writing, so what passes here is sent.
            document.rewrite();
            answer(Protocol::Answer::measured, {});
        } else if (kind == Protocol::Request::rewrite && opened && length == 0) {
            const QByteArray rewritten = document.rewrite();
            answer(Protocol::Answer::rewritten, {}, reinterpret_cast<const uchar *>(rewritten.constData()),
                size_t(rewritten.size()));
        } else {
            quit("unknown request");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *why = nullptr;
    const std::optional<Sandbox::Options> options = Sandbox::readOptions(argc, argv, &why);
    if (!options)
        quit(why);
    prepareAnswers(options->cpuMilliseconds);
    if (!Sandbox::enter(*options, &why))
        quit(why);
    // The warm-up, Qt's start included, under the confinement and an answer's budget before any
    // document is read: a crash or a wrong answer now is this system's (a call the libraries make
    // here that the filter does not list), never a document's, and the helper ends with a code
    // that says so.
    catchCrashes(onCrashInWarmUp);
    Sandbox::startAnswer(Protocol::WarmUpCpuMilliseconds);
    QCoreApplication application(argc, argv);
    const bool worked = warmUp();
    Sandbox::endAnswer();
    catchCrashes(SIG_DFL);
    if (!worked)
        std::_Exit(Protocol::UnfitExitBase);
    if (!Sandbox::warmedUp(&why))
        quit(why);
    std::set_new_handler(outOfMemory);
    Sandbox::answerExhaustion();
    serve();
    return 0;
}
