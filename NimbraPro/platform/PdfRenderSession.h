#pragma once

#include "PdfAnswerReader.h"
#include "PdfHelperProcess.h"
#include "PdfRewrite.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <deque>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace NimbraPro {

// One document in one helper process, for a view on the main thread: opened, then pages drawn
// as they are asked, one at a time in that order. Nothing here waits: each answer arrives as a
// signal. A page the helper cannot draw within its bounds (or that hangs) fails alone: the
// helper is started again for the pages after it. Stopping or destroying the session kills the
// helper at once; it is reaped when it has ended, without waiting for it. A paused session (its
// view hidden) holds no helper: it keeps the document and its page sizes, and opens again once
// it goes on.
class PdfRenderSession : public QObject
{
    Q_OBJECT
public:
    explicit PdfRenderSession(QObject *parent = nullptr);
    ~PdfRenderSession() override;

    // Starts the helper on the document (once one of the helpers' slots is free); opened() or
    // failed() follows. With a box, the first page is asked for at once too (pageDrawn() follows
    // opened()).
    void open(const PdfHelper::Document &pdf, const QSize &firstPageBox = {});
    // The same for bytes digested now.
    void open(const QByteArray &pdf, const QSize &firstPageBox = {}) { open(PdfHelper::Document(pdf), firstPageBox); }
    // Queues a page to be drawn to fit `box` (0: that side unbounded); pageDrawn() or
    // pageFailed() follows.
    void draw(int page, const QSize &box);
    // Forgets the pages queued and not yet asked of the helper.
    void clearQueue();
    // Kills the helper; no signal follows.
    void stop();
    // Paused, the helper ends (or the wait for one is withdrawn) and the document, its page sizes
    // and the pages asked stay, a page with the helper asked again; nothing fails for it. Going
    // on, the helper opens the document again. A document opened while paused waits for that.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Stops every session (the verification's teardown). Main thread.
    static void stopEvery();

    bool isOpen() const { return !m_pagePoints.isEmpty() && !m_pdf.isEmpty(); }
    // Whether a request is with the helper or queued.
    bool isBusy() const { return m_inFlight || m_sizesInFlight || !m_queue.empty(); }
    // Every page's size; an empty one for a page not read yet (sized() follows once they are).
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
    // Every page's size is known now (the opening knew some only).
    void sized();
    void pageDrawn(int page, const QImage &picture, const QSize &box);
    // This page could not be drawn (over the bounds, unreadable, or its helper hung); the other
    // pages go on.
    void pageFailed(int page, PdfRewrite::Verdict verdict);
    // The document cannot be opened (refused, or its helper failed); the session is stopped.
    void failed(PdfRewrite::Verdict verdict);

private:
    void startHelper();
    bool sizesUnknown() const;
    // The page's size is not known and cannot be now: it fails as asked.
    bool failIfUnsized(const Request &request);
    void helperGranted();
    void sendNext();
    void readAnswers();
    void ended();
    // The helper went wrong: the document fails while it opens, the page in hand otherwise.
    void helperFailed(PdfRewrite::Verdict verdict);
    void fail(PdfRewrite::Verdict verdict);
    void endHelper();
    void armWatchdog();
    // The helper's CPU time so far, in milliseconds (none without a helper, or unknown).
    std::optional<qint64> helperCpu() const;
    // What the helper may use for what is asked of it now: the answers pending, or a waiting
    // helper's little.
    qint64 pendingCpu() const;
    // Counts the helper's CPU time from here, against what is asked of it now.
    void markCpu();

    QProcess *m_process = nullptr;
    std::shared_ptr<PdfHelper::Process::Slots::Waiter> m_waiting;
    QTimer *m_watchdog = nullptr;
    PdfHelper::Process::ProgressWatch m_progress;
    // Checks the helper's CPU time against what it may use since m_cpuMark.
    QTimer *m_cpuWatch = nullptr;
    static constexpr int CpuWatchMs = 250;
    qint64 m_cpuMark = 0;
    qint64 m_cpuAllowed = 0;
    PdfHelper::AnswerReader m_reader;
    PdfHelper::Document m_pdf;
    QList<QSizeF> m_pagePoints;
    std::deque<Request> m_queue;
    std::optional<Request> m_inFlight;
    bool m_sizesInFlight = false;
    // The helper could not read every page's size: a page without one cannot be drawn.
    std::optional<PdfRewrite::Verdict> m_sizesFailed;
    bool m_opening = false;
    bool m_reopening = false; // opened again after a page failed or a pause: no second opened()
    bool m_paused = false;
};

} // namespace NimbraPro
