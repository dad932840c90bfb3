#pragma once

#include "PdfAnswerReader.h"
#include "PdfDocument.h"
#include "PdfHelperProtocol.h"
#include "PdfRenderSession.h"
#include "PdfRewrite.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace NimbraPro {

// PDFs from outside (picked by a person, sent by the service) are counted, measured, drawn and
// re-written by the kit's helper program, nimbra-pdf-render, in a process of its own: its
// address space bounded, each of its answers (the opening, one page, the re-writing) within a
// CPU-time budget, and read back only as pictures or a document within the protocol's caps. The
// kit's process loads no PDF reader and unpacks nothing of a PDF. At most two helpers run at
// once, whoever asks.
//
// A document's verdict comes from what it is: its structure within the limits and its first
// page drawn within the bounds. It is earned once and kept for the verification. A helper that
// hangs, or makes no real progress, is ended by a watchdog, and that ending, like one that could
// not start or a crash beyond its bounds, is no verdict.
namespace PdfHelper {

struct Limits
{
    int addressSpaceMiB = PdfHelperProtocol::DefaultAddressSpaceMiB;
    // CPU time of each answer.
    int cpuMilliseconds = PdfHelperProtocol::DefaultCpuSeconds * 1000;
    // The watchdog's period on the clock: a helper the kit waits for that was at work less than
    // half of it is ended (PdfHelperProtocol::ProgressPeriodMilliseconds). A helper at work is
    // never ended by the clock, so that a busy machine only slows an answer down.
    int answerMilliseconds = PdfHelperProtocol::ProgressPeriodMilliseconds;
};
Limits limits();
// For tests: tighter (or looser) bounds for the helpers started from now on.
void setLimits(const Limits &limits);

// The helper installed with the library: <the library's folder>/nimbrapro/nimbra-pdf-render
// (for a program linked with the kit's objects, the program's folder).
QString defaultProgram();
QString program();
// For tests: another program in the helper's place; empty restores the installed one.
void setProgram(const QString &path);

// The largest size the kit draws a page at (a preview on a screen of three pixels a point):
// this wide, within the protocol's picture caps.
inline constexpr int PageWidth = int(PdfHelperProtocol::JudgedPageWidth);

// Set (from any thread) when whoever asked no longer needs the answer: the helper is killed.
using CancelFlag = std::shared_ptr<std::atomic_bool>;

// How much of a document a verdict covers.
enum class Extent {
    // Its structure and first page: enough to show it, since every later page is measured
    // before it is drawn.
    firstPage,
    // Every page measured against the limits too: what is re-written for sending must be.
    everyPage,
};

struct Checked
{
    PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
    int pageCount = 0;
    // Whether the verdict is the document's: false when the helper was cancelled, hung or could
    // not start (ask again later).
    bool decided = false;
    // The first page as judged, when this call drew it (not when the verdict was known).
    QImage firstPage;
    // The digest of the document's bytes, which the first page drawn here is kept under.
    QByteArray digest;
};

// Blocking, for workers only (never the main thread): the helper opens the document, measures
// its structure against the limits and draws its first page at PageWidth, whoever asks; for
// `Extent::everyPage` it then measures every other page (each within an answer's budget) before
// it answers. A decided verdict is kept per document and extent for the verification, so every
// path that asks later gets the same one at once; the same bytes asked for meanwhile wait for it
// rather than start a helper of their own. With a box (that of the view that shows it next), a
// document that passes leaves its first page for that view (preparedFirstPage).
// The document's digest keys its verdicts and goes to the helper with it.
Checked check(const Document &pdf, const CancelFlag &cancelled = {}, const QSize &firstPageBox = {},
    Extent extent = Extent::firstPage);
// The same for bytes digested now.
Checked check(const QByteArray &pdf, const CancelFlag &cancelled = {}, const QSize &firstPageBox = {},
    Extent extent = Extent::firstPage);

// A document re-written for sending, page by page, by the helper: judged as a pick judges it
// (its first page drawn, unless its verdict is known), then every page measured, whatever an
// earlier verdict said, all within the helper's bounds. The kit's process holds only the bytes
// and the helper's answer.
struct Rewritten
{
    std::optional<QByteArray> pdf; // none when it was not re-written
    PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
    // As for Checked: false when the helper was cancelled, hung or could not start.
    bool decided = false;
};
// Blocking, for workers only. A refusal is kept as the document's verdict for every page; a
// first page's verdict once earned stays.
Rewritten rewrite(const Document &pdf, const CancelFlag &cancelled = {});
Rewritten rewrite(const QByteArray &pdf, const CancelFlag &cancelled = {});

// The first page the last check with a box drew, with the sizes of the pages, when `pdf` is
// that document. One is kept; the teardown forgets it. Any thread.
struct FirstPage
{
    // Every page's; an empty one for a page the helper had not read (a long document's later
    // pages are read when they are wanted).
    QList<QSizeF> pagePoints;
    QImage picture;
};
std::optional<FirstPage> preparedFirstPage(const Document &pdf);
std::optional<FirstPage> preparedFirstPage(const QByteArray &pdf);
// The same by the digest of the document's bytes (Checked::digest).
std::optional<FirstPage> preparedFirstPageOf(const QByteArray &digest);
// The verdict already decided for these bytes and extent, if any. Any thread.
std::optional<Checked> knownVerdict(const Document &pdf, Extent extent = Extent::firstPage);
std::optional<Checked> knownVerdict(const QByteArray &pdf, Extent extent = Extent::firstPage);
// Blocking, for workers only: one page drawn on white to fit `box` (aspect kept). Null, with the
// reason in `verdict`, when the document is refused or this draw failed; a draw changes no
// document's verdict.
QImage drawPage(const Document &pdf, int page, const QSize &box, PdfRewrite::Verdict *verdict = nullptr,
    const CancelFlag &cancelled = {});
QImage drawPage(const QByteArray &pdf, int page, const QSize &box, PdfRewrite::Verdict *verdict = nullptr,
    const CancelFlag &cancelled = {});

// Main thread: starts a helper ahead for the next check (a person is choosing a file): the
// check's wait then has no program to load. At most one waits; dropSpare() ends it when no file
// came.
void startSpare();
void dropSpare();

// For tests: the most verdicts a verification keeps (0 restores the default, 10,000).
void setMostKeptVerdicts(int most);

// Ends every helper now running and forgets the verdicts and pictures (the verification's
// teardown); nothing a helper answers afterwards is kept. Main thread.
void stopAll();
// Helpers alive now, and their process ids (for tests and benchmarks).
int runningCount();
QList<qint64> runningProcessIds();

} // namespace PdfHelper

} // namespace NimbraPro
