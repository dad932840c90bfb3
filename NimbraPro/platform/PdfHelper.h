#pragma once

#include "PdfHelperProtocol.h"
#include "PdfRewrite.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

class QIODevice;
class QProcess;
class QTimer;

namespace NimbraPro {

// PDFs from outside (picked by a person, sent by the service) are counted and drawn by the
// kit's helper program, nimbra-pdf-render, in a process of its own: its address space and CPU
// time bounded, killed by a watchdog when an answer takes too long, and read back only as
// pictures within the protocol's caps. The kit's process loads no PDF renderer. A helper that
// refuses a document, dies or overruns its bounds means "too large"; one that cannot be
// started or answers outside the protocol means "unreadable".
namespace PdfHelper {

struct Limits
{
    int addressSpaceMiB = PdfHelperProtocol::DefaultAddressSpaceMiB;
    int cpuSeconds = PdfHelperProtocol::DefaultCpuSeconds;
    // The watchdog: real time the helper has for each answer before it is killed.
    int answerMilliseconds = 5000;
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

// Every page of a document is checked at the largest size the kit draws a page (a preview on a
// screen of three pixels a point): this wide, within the protocol's picture caps.
inline constexpr int PageWidth = 1280;

// Set (from any thread) when whoever asked no longer needs the answer: the helper is killed.
using CancelFlag = std::shared_ptr<std::atomic_bool>;

// One answer of the helper.
struct Answer
{
    PdfHelperProtocol::Answer kind = PdfHelperProtocol::Answer::refused;
    quint32 page = 0; // page, checked
    QList<QSizeF> pagePoints; // opened
    QImage picture; // page: Format_RGB32
    PdfRewrite::Verdict refusal = PdfRewrite::Verdict::unreadable; // refused
};

// Reads the helper's output as it comes, in pieces of any size, within the protocol's bounds:
// an unknown kind, a length that does not fit its kind, a page count or picture over the caps
// breaks it, and nothing more is read. A picture is read straight into its image.
class AnswerReader
{
public:
    // Reads what `device` holds now; false once the output is broken.
    bool readFrom(QIODevice &device);
    // The same for bytes in memory.
    bool readFrom(const QByteArray &bytes);
    // The oldest complete answer, if any.
    std::optional<Answer> take();
    bool isBroken() const { return m_broken; }
    // Whether an answer has begun and is not complete.
    bool isPartial() const { return m_headerRead > 0 || m_inAnswer; }

private:
    template<class Read> bool readWith(Read read);
    bool beginAnswer();
    bool finishAnswer();
    bool fail();

    char m_header[PdfHelperProtocol::HeaderBytes] {};
    quint32 m_headerRead = 0;
    bool m_inAnswer = false;
    PdfHelperProtocol::Answer m_kind = PdfHelperProtocol::Answer::refused;
    quint32 m_length = 0;
    QByteArray m_numbers; // what precedes a page's pixels, or a whole small answer
    quint32 m_numbersLength = 0;
    QImage m_picture;
    quint32 m_pixelsRead = 0;
    std::deque<Answer> m_answers;
    bool m_broken = false;
};

struct Checked
{
    PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
    int pageCount = 0;
};

// Blocking, for workers only (never the main thread): the helper opens the document, counts
// its pages and draws every one at PageWidth. A verdict the document earned (not one of a
// cancelled request or a helper that could not start) is kept per document for the
// verification, so every path that asks later gets the same one at once. With a box, a
// document that passes also has its first page drawn to fit it, for the view that shows it
// next (preparedFirstPage).
Checked check(const QByteArray &pdf, const CancelFlag &cancelled = {}, const QSize &firstPageBox = {});

// The first page the last check drew, with the sizes of all pages, when `pdf` is that
// document. One is kept, for the view it was drawn for; the teardown forgets it. Any thread.
struct FirstPage
{
    QList<QSizeF> pagePoints;
    QImage picture;
};
std::optional<FirstPage> preparedFirstPage(const QByteArray &pdf);
// The verdict already earned by these bytes, if any. Any thread.
std::optional<Checked> knownVerdict(const QByteArray &pdf);
// Blocking, for workers only: one page drawn on white to fit `box` (aspect kept). Null, with
// the reason in `verdict`, when the helper refuses or fails; a refusal is kept as the
// document's verdict.
QImage drawPage(const QByteArray &pdf, int page, const QSize &box, PdfRewrite::Verdict *verdict = nullptr,
    const CancelFlag &cancelled = {});

// Starts a helper ahead, to wait for the document a view will open next (a preview after a
// pick), so that its first page does not wait for the program to load. The next session takes
// it; at most one waits. Main thread.
void prepareSpare();

// Ends every helper now running and forgets the verdicts (the verification's teardown).
// Main thread.
void stopAll();
// Helpers running now (for tests).
int runningCount();

} // namespace PdfHelper

// One document in one helper process, for a view on the main thread: opened, then pages drawn
// as they are asked, one at a time in that order. Nothing here waits: each answer arrives as a
// signal. Stopping or destroying the session kills the helper at once; it is reaped when it
// has ended, without waiting for it.
class PdfRenderSession : public QObject
{
    Q_OBJECT
public:
    explicit PdfRenderSession(QObject *parent = nullptr);
    ~PdfRenderSession() override;

    // Starts the helper on the document; opened() or failed() follows. With a box, the first
    // page is asked for at once too (pageDrawn() follows opened()).
    void open(const QByteArray &pdf, const QSize &firstPageBox = {});
    // Queues a page to be drawn to fit `box` (0: that side unbounded); pageDrawn() follows.
    void draw(int page, const QSize &box);
    // Forgets the pages queued and not yet asked of the helper.
    void clearQueue();
    // Kills the helper; no signal follows.
    void stop();

    bool isOpen() const { return !m_pagePoints.isEmpty() && m_process; }
    // Whether a request is with the helper or queued.
    bool isBusy() const { return m_inFlight || !m_queue.empty(); }
    QList<QSizeF> pagePoints() const { return m_pagePoints; }

    struct Request
    {
        int page = 0;
        QSize box;
    };
    // The request the helper is working on.
    std::optional<Request> requestInFlight() const { return m_inFlight; }

signals:
    void opened();
    void pageDrawn(int page, const QImage &picture, const QSize &box);
    // The document is refused (too large or unreadable) or the helper failed; the session is
    // stopped.
    void failed(PdfRewrite::Verdict verdict);

private:
    void sendNext();
    void readAnswers();
    void ended();
    void fail(PdfRewrite::Verdict verdict);
    void armWatchdog();

    QProcess *m_process = nullptr;
    QTimer *m_watchdog = nullptr;
    PdfHelper::AnswerReader m_reader;
    QList<QSizeF> m_pagePoints;
    std::deque<Request> m_queue;
    std::optional<Request> m_inFlight;
    bool m_opening = false;
};

} // namespace NimbraPro
