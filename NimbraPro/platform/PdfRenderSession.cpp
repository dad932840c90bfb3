#include "PdfRenderSession.h"

#include "PdfHelper.h"
#include "PdfHelperProcess.h"

#include <QProcess>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace NimbraPro {

namespace Process = PdfHelper::Process;

namespace {

// Sessions alive (main thread), for the teardown.
QSet<PdfRenderSession *> &liveSessions()
{
    static QSet<PdfRenderSession *> alive;
    return alive;
}

} // namespace

PdfRenderSession::PdfRenderSession(QObject *parent)
    : QObject(parent)
    , m_watchdog(new QTimer(this))
    , m_cpuWatch(new QTimer(this))
{
    m_watchdog->setSingleShot(true);
    // A helper that hangs or makes no real progress is ended; that says nothing about the
    // document. One at work is stopped by its own bounds.
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        if (m_progress.atWork()) {
            m_watchdog->start(PdfHelper::limits().answerMilliseconds);
            return;
        }
        helperFailed(PdfRewrite::Verdict::unreadable);
    });
    // Its own timers end a helper past an answer's budget or at work between answers; one that
    // set them aside is ended here, also no verdict on the document.
    m_cpuWatch->setInterval(CpuWatchMs);
    connect(m_cpuWatch, &QTimer::timeout, this, [this] {
        const std::optional<qint64> cpu = helperCpu();
        if (cpu && *cpu - m_cpuMark > m_cpuAllowed)
            helperFailed(PdfRewrite::Verdict::unreadable);
    });
    liveSessions().insert(this);
}

PdfRenderSession::~PdfRenderSession()
{
    liveSessions().remove(this);
    stop();
}

void PdfRenderSession::stopEvery()
{
    const QSet<PdfRenderSession *> alive = liveSessions();
    for (PdfRenderSession *session : alive)
        session->stop();
}

void PdfRenderSession::open(const PdfHelper::Document &pdf, const QSize &firstPageBox)
{
    stop();
    if (pdf.isEmpty() || pdf.size() > PdfRewrite::MaxFileBytes) {
        const PdfRewrite::Verdict verdict
            = pdf.isEmpty() ? PdfRewrite::Verdict::unreadable : PdfRewrite::Verdict::tooLarge;
        QTimer::singleShot(0, this, [this, verdict] { emit failed(verdict); });
        return;
    }
    m_pdf = pdf;
    m_opening = true;
    // Every document has a first page; the helper draws it right after it has opened.
    if (firstPageBox.width() > 0 || firstPageBox.height() > 0)
        m_inFlight = Request { 0, firstPageBox };
    if (!m_paused)
        startHelper();
}

void PdfRenderSession::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        m_watchdog->stop();
        Process::Slots::cancel(m_waiting);
        m_waiting.reset();
        endHelper();
        if (isOpen()) {
            // The page the helper had is asked again when the session goes on, and the sizes.
            if (m_inFlight)
                m_queue.push_front(*m_inFlight);
            m_inFlight.reset();
            m_sizesInFlight = false;
            m_opening = false;
            m_reopening = false;
        }
        // Not open yet: it opens, with the first page asked, when the session goes on.
        return;
    }
    if (m_pdf.isEmpty())
        return;
    if (isOpen()) {
        m_opening = true;
        m_reopening = true;
    }
    startHelper();
}

void PdfRenderSession::startHelper()
{
    m_waiting = Process::Slots::acquireLater([this] { helperGranted(); });
}

void PdfRenderSession::helperGranted()
{
    m_waiting.reset();
    m_reader = PdfHelper::AnswerReader();
    m_process = new QProcess(this);
    ++Process::running();
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, &PdfRenderSession::readAnswers);
    connect(process, &QProcess::finished, this, &PdfRenderSession::ended);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process)
            helperFailed(PdfRewrite::Verdict::unreadable);
    });
    Process::start(*process);
    if (m_process != process)
        return; // it failed at once
    Process::sendOpen(*process, m_pdf);
    if (m_inFlight) {
        process->write(Process::numbersRequest(PdfHelperProtocol::Request::draw,
            { quint32(m_inFlight->page), Process::boxSide(m_inFlight->box.width()),
                Process::boxSide(m_inFlight->box.height()) }));
    }
    armWatchdog();
    // From its start: it warms up first, within a budget of its own.
    m_cpuMark = 0;
    m_cpuAllowed = PdfHelperProtocol::WarmUpCpuMilliseconds + pendingCpu();
    m_cpuWatch->start();
}

void PdfRenderSession::draw(int page, const QSize &box)
{
    if (page < 0 || page >= m_pagePoints.size())
        return;
    m_queue.push_back({ page, box });
    sendNext();
}

void PdfRenderSession::clearQueue()
{
    m_queue.clear();
}

void PdfRenderSession::stop()
{
    m_watchdog->stop();
    Process::Slots::cancel(m_waiting);
    m_waiting.reset();
    m_queue.clear();
    m_inFlight.reset();
    m_sizesInFlight = false;
    m_sizesFailed.reset();
    m_opening = false;
    m_reopening = false;
    m_pagePoints.clear();
    m_pdf = {};
    endHelper();
}

bool PdfRenderSession::sizesUnknown() const
{
    return std::any_of(m_pagePoints.cbegin(), m_pagePoints.cend(), [](const QSizeF &size) { return size.isEmpty(); });
}

bool PdfRenderSession::failIfUnsized(const Request &request)
{
    if (!m_sizesFailed || !m_pagePoints.value(request.page).isEmpty())
        return false;
    emit pageFailed(request.page, *m_sizesFailed);
    return true;
}

void PdfRenderSession::endHelper()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    m_cpuWatch->stop();
    // Reaped once it has ended: the main thread never waits for it.
    Process::reap(process, [] {
        --Process::running();
        Process::Slots::release();
    });
}

void PdfRenderSession::sendNext()
{
    if (m_paused)
        return;
    // A page whose size cannot be known now fails as it comes.
    while (!m_queue.empty() && m_sizesFailed && m_pagePoints.value(m_queue.front().page).isEmpty()) {
        const Request unsized = m_queue.front();
        m_queue.pop_front();
        failIfUnsized(unsized);
    }
    if (!m_process) {
        // The helper of a page that failed is gone: another opens the document for the next page.
        if (!m_waiting && !m_opening && !m_queue.empty() && isOpen()) {
            m_inFlight = m_queue.front();
            m_queue.pop_front();
            m_opening = true;
            m_reopening = true;
            startHelper();
        }
        return;
    }
    if (m_opening || m_inFlight || m_sizesInFlight)
        return;
    // The sizes of the pages the opening did not read, before any page but the first is drawn:
    // a picture is taken only at the size its page gives it.
    if (sizesUnknown() && !m_sizesFailed) {
        m_sizesInFlight = true;
        m_process->write(Process::numbersRequest(PdfHelperProtocol::Request::sizes, {}));
        armWatchdog();
        markCpu();
        return;
    }
    if (m_queue.empty())
        return;
    m_inFlight = m_queue.front();
    m_queue.pop_front();
    m_process->write(Process::numbersRequest(PdfHelperProtocol::Request::draw,
        { quint32(m_inFlight->page), Process::boxSide(m_inFlight->box.width()),
            Process::boxSide(m_inFlight->box.height()) }));
    armWatchdog();
    markCpu();
}

void PdfRenderSession::armWatchdog()
{
    m_progress.start(m_process ? Process::startedId(*m_process) : 0);
    m_watchdog->start(PdfHelper::limits().answerMilliseconds);
}

std::optional<qint64> PdfRenderSession::helperCpu() const
{
    return m_process ? Process::cpuMilliseconds(Process::startedId(*m_process)) : std::nullopt;
}

qint64 PdfRenderSession::pendingCpu() const
{
    const qint64 answers = (m_opening ? 1 : 0) + (m_inFlight ? 1 : 0) + (m_sizesInFlight ? 1 : 0);
    if (answers == 0)
        return PdfHelperProtocol::IdleCpuMilliseconds;
    return answers * PdfHelper::limits().cpuMilliseconds + PdfHelperProtocol::BackstopCpuMilliseconds;
}

void PdfRenderSession::markCpu()
{
    if (const std::optional<qint64> cpu = helperCpu()) {
        m_cpuMark = *cpu;
        m_cpuAllowed = pendingCpu();
    }
}

void PdfRenderSession::readAnswers()
{
    if (!m_process)
        return;
    m_reader.readFrom(*m_process);
    while (m_process) {
        std::optional<PdfHelper::Answer> answer = m_reader.take();
        if (!answer)
            break;
        if (answer->kind == PdfHelperProtocol::Answer::refused) {
            helperFailed(answer->refusal);
            return;
        }
        if (m_opening && answer->kind == PdfHelperProtocol::Answer::opened) {
            m_opening = false;
            if (m_inFlight)
                armWatchdog(); // the first page's own time
            else
                m_watchdog->stop();
            markCpu();
            if (m_reopening) {
                m_reopening = false;
                if (!Process::agreeingSizes(answer->pagePoints, m_pagePoints)) {
                    fail(PdfRewrite::Verdict::unreadable);
                    return;
                }
                sendNext();
                continue;
            }
            m_pagePoints = answer->pagePoints;
            emit opened();
            sendNext();
            continue;
        }
        if (m_sizesInFlight && answer->kind == PdfHelperProtocol::Answer::sized) {
            m_sizesInFlight = false;
            m_watchdog->stop();
            markCpu();
            if (!Process::sameKnownSizes(m_pagePoints, answer->pagePoints)) {
                fail(PdfRewrite::Verdict::unreadable);
                return;
            }
            m_pagePoints = answer->pagePoints;
            sendNext();
            emit sized();
            continue;
        }
        // A picture is taken only at the size its page's shape gives it in the box.
        if (m_inFlight && answer->kind == PdfHelperProtocol::Answer::page && answer->page == quint32(m_inFlight->page)
            && answer->picture.size() == Process::pictureSize(m_pagePoints.value(m_inFlight->page), m_inFlight->box)) {
            const Request done = *m_inFlight;
            m_inFlight.reset();
            m_watchdog->stop();
            markCpu();
            // The next request goes out before the view takes this page.
            sendNext();
            emit pageDrawn(done.page, answer->picture, done.box);
            continue;
        }
        helperFailed(PdfRewrite::Verdict::unreadable);
        return;
    }
    if (m_reader.isBroken())
        helperFailed(PdfRewrite::Verdict::unreadable);
}

void PdfRenderSession::ended()
{
    if (!m_process)
        return;
    readAnswers();
    if (!m_process)
        return;
    // Ended by its bounds: too large; ended from outside, by a crash that is none of its bounds or
    // without the answer asked for: unreadable. (A crash's exit code is its signal.)
    const bool byDocument
        = m_process->exitStatus() == QProcess::CrashExit && Process::endedByDocument(m_process->exitCode());
    helperFailed(byDocument ? PdfRewrite::Verdict::tooLarge : PdfRewrite::Verdict::unreadable);
}

void PdfRenderSession::helperFailed(PdfRewrite::Verdict verdict)
{
    m_watchdog->stop();
    if (m_opening && !m_reopening) {
        fail(verdict);
        return;
    }
    // The document opened before: what fails now is the page asked, never the document; sizes
    // that could not be read leave the pages without one undrawn.
    m_opening = false;
    m_reopening = false;
    if (m_sizesInFlight) {
        m_sizesInFlight = false;
        m_sizesFailed = verdict;
    }
    std::optional<Request> page = m_inFlight;
    m_inFlight.reset();
    if (!page && !m_queue.empty()) {
        page = m_queue.front();
        m_queue.pop_front();
    }
    endHelper();
    if (page)
        emit pageFailed(page->page, verdict);
    sendNext();
}

void PdfRenderSession::fail(PdfRewrite::Verdict verdict)
{
    stop();
    emit failed(verdict);
}

} // namespace NimbraPro
