#include "PdfOneShotHelper.h"

#include "ApplicationEnd.h"
#include "Background.h"
#include "PdfHelperProcess.h"
#include "PdfSpawnedHelper.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <csignal>

namespace NimbraPro::PdfHelper {

namespace Protocol = PdfHelperProtocol;

namespace {

// The application waits for the kit's workers as it ends: what they ask of helpers is given up
// first, as at the teardown.
void abandonAtApplicationEnd()
{
    Process::nextGeneration();
}

} // namespace

OneShotHelper::OneShotHelper(const CancelFlag &cancelled)
    : m_cancelled(cancelled)
    , m_generation(Process::generation())
{
    // Registered after the workers' wait, so it runs before it (the last registered runs first).
    Background::pool();
    runAtApplicationEnd<abandonAtApplicationEnd>();
    // One started ahead has loaded already.
    m_helper = SpawnedHelper::takeSpare();
    if (!m_helper && Process::Slots::acquire([this] { return abandoned(); }))
        m_helper = SpawnedHelper::start();
}

OneShotHelper::~OneShotHelper() = default;

bool OneShotHelper::abandoned() const
{
    return (m_cancelled && m_cancelled->load()) || Process::generation() != m_generation || Background::exiting();
}

bool OneShotHelper::sendBytes(const QByteArray &bytes)
{
    if (!m_helper)
        return false;
    // A helper that stops reading is given up as one that stops answering is, by the watchdog,
    // not by the clock alone. It waits for the kit while it has read all the kit sent.
    const qint64 period = limits().answerMilliseconds;
    QDeadlineTimer watchdog(period);
    Process::ProgressWatch progress;
    const SpawnedHelper *helper = m_helper.get();
    progress.start(helper->id(), [helper] { return helper->inputRead(); });
    bool stalled = false;
    const auto givenUp = [&] {
        if (abandoned())
            return true;
        progress.glance();
        if (watchdog.hasExpired()) {
            if (!progress.atWork()) {
                stalled = true;
                return true;
            }
            watchdog.setRemainingTime(period);
        }
        return false;
    };
    if (m_helper->write(bytes, givenUp))
        return true;
    // Given up (whoever asked went, the teardown, a helper that stopped reading): the helper
    // goes, and what follows is no verdict. One that went of itself may have answered first.
    if (abandoned() || stalled)
        m_helper.reset();
    return false;
}

void OneShotHelper::send(const QByteArray &request)
{
    sendBytes(request);
}

void OneShotHelper::sendDocument(const Document &pdf)
{
    // Nothing it answers for this document is taken beyond what the document could give.
    m_reader.limitRewritten(PdfHelperProtocol::maxRewrittenBytes(quint64(pdf.size())));
    if (sendBytes(Process::openHeader(pdf.digest(), quint32(pdf.size()))))
        sendBytes(pdf.bytes());
}

std::optional<Answer> OneShotHelper::next(qint64 cpuBudget)
{
    if (!m_helper)
        return failed(PdfRewrite::Verdict::unreadable, false);
    constexpr int SliceMs = 25;
    constexpr int CpuCheckMs = 250;
    // The watchdog ends only a helper that makes no real progress: one idle of its own more than
    // half of a period (it hangs, or sleeps between small bursts of work). A helper at work, or
    // waiting for the kit or the kernel, however busy the machine, is stopped by its own bounds
    // (each answer's CPU time, its whole life's, its memory), which are the document's verdict.
    const qint64 period = limits().answerMilliseconds;
    QDeadlineTimer watchdog(period);
    Process::ProgressWatch progress;
    // A helper whose answer fills its output waits for the kit to read it.
    SpawnedHelper *helper = m_helper.get();
    progress.start(helper->id(), [helper] { return helper->outputBacklog(); });
    const std::optional<qint64> cpuAtStart = Process::cpuMilliseconds(m_helper->id());
    QDeadlineTimer cpuCheck(CpuCheckMs);
    for (;;) {
        if (std::optional<Answer> answer = m_reader.take())
            return answer;
        if (m_reader.isBroken())
            return failed(PdfRewrite::Verdict::unreadable, true);
        if (abandoned())
            return failed(PdfRewrite::Verdict::unreadable, false);
        if (cpuCheck.hasExpired()) {
            // Its own timers end a helper at its budget: one still at work past it has had them
            // set aside, and goes (no verdict: the document is checked again when asked).
            cpuCheck.setRemainingTime(CpuCheckMs);
            const std::optional<qint64> cpuNow = Process::cpuMilliseconds(m_helper->id());
            if (cpuNow && cpuAtStart && *cpuNow - *cpuAtStart > cpuBudget + Protocol::BackstopCpuMilliseconds)
                return failed(PdfRewrite::Verdict::unreadable, false);
        }
        if (watchdog.hasExpired()) {
            if (!progress.atWork())
                return failed(PdfRewrite::Verdict::unreadable, false);
            watchdog.setRemainingTime(period);
        }
        progress.glance();
        bool ended = false;
        const QByteArray bytes
            = m_helper->read(int(std::min<qint64>(SliceMs, std::max<qint64>(1, watchdog.remainingTime()))), &ended);
        if (!bytes.isEmpty())
            m_reader.readFrom(bytes);
        if (!ended)
            continue;
        if (std::optional<Answer> answer = m_reader.take())
            return answer;
        // Ended by its own bounds: over the bounds. Ended from outside (the system short of
        // memory, a person), by a crash that is none of its bounds, of itself without the answer,
        // or never started: the helper failed, not the document.
        if (m_helper->endedByDocument())
            return failed(PdfRewrite::Verdict::tooLarge, true);
        return failed(PdfRewrite::Verdict::unreadable, false);
    }
}

std::nullopt_t OneShotHelper::failed(PdfRewrite::Verdict verdict, bool earned)
{
    m_verdict = verdict;
    m_earned = earned;
    if (m_helper)
        m_helper->kill();
    return std::nullopt;
}

OneShotHelper::Opening OneShotHelper::open(const Document &pdf)
{
    sendDocument(pdf);
    // A helper started for it warms up first, within a budget of its own.
    const std::optional<Answer> answer = next(Protocol::WarmUpCpuMilliseconds + limits().cpuMilliseconds);
    if (!answer)
        return { {}, m_verdict, m_earned };
    if (answer->kind == Protocol::Answer::refused)
        return { {}, answer->refusal, true };
    if (answer->kind != Protocol::Answer::opened) {
        unexpected();
        return { {}, m_verdict, m_earned };
    }
    m_pagePoints = answer->pagePoints;
    return { answer->pagePoints, PdfRewrite::Verdict::fine, true };
}

QImage OneShotHelper::draw(int page, const QSize &box)
{
    // A page is drawn only once its size is known: its picture is checked against it.
    if (m_pagePoints.value(page).isEmpty() && !sizes())
        return {};
    send(Process::numbersRequest(
        Protocol::Request::draw, { quint32(page), Process::boxSide(box.width()), Process::boxSide(box.height()) }));
    const std::optional<Answer> answer = next(limits().cpuMilliseconds);
    if (!answer)
        return {};
    if (answer->kind == Protocol::Answer::refused) {
        failed(answer->refusal, true);
        return {};
    }
    // A picture is trusted only within its page's shape, as the opening gave it.
    if (answer->kind != Protocol::Answer::page || answer->page != quint32(page)
        || answer->picture.size() != Process::pictureSize(m_pagePoints.value(page), box)) {
        unexpected();
        return {};
    }
    m_verdict = PdfRewrite::Verdict::fine;
    m_earned = true;
    return answer->picture;
}

std::optional<Answer> OneShotHelper::askPlain(
    Protocol::Request request, Protocol::Answer expected, int pages, std::optional<qint64> measuredCpu)
{
    m_spent.reset();
    const std::optional<qint64> cpuBefore = m_helper ? Process::cpuMilliseconds(m_helper->id()) : std::nullopt;
    send(Process::numbersRequest(request, {}));
    // Every page measured, each within an answer's budget, and then the re-writing's own: for the
    // pages the kit judged the document to have. Where the kit judged none, the pages this helper
    // says it has count only up to its whole life's CPU time, which the kit set: a helper whose
    // own timers were set aside could say anything.
    const qint64 answerBudget = limits().cpuMilliseconds;
    const bool judged = pages > 0;
    pages = std::max(1, judged ? pages : int(m_pagePoints.size()));
    qint64 cpuBudget = answerBudget * pages;
    // Measuring does the re-writing's work too, and that draws the first page as it was judged.
    if (request == Protocol::Request::rewrite || request == Protocol::Request::measure)
        cpuBudget += answerBudget + Protocol::rewriteCpuMilliseconds(answerBudget, pages);
    if (!judged)
        cpuBudget = std::min<qint64>(cpuBudget, Protocol::lifetimeCpuSeconds(answerBudget) * 1000);
    // What the pick's measure of this document cost says what its re-writing costs, with room,
    // and an answer more for the first page's drawing, which a measure by a helper that had drawn
    // it already did not pay.
    if (measuredCpu)
        cpuBudget = std::min(cpuBudget, MeasuredCpuFactor * *measuredCpu + 2 * answerBudget);
    std::optional<Answer> answer = next(cpuBudget);
    if (!answer)
        return std::nullopt;
    if (answer->kind == Protocol::Answer::refused) {
        failed(answer->refusal, true);
        return std::nullopt;
    }
    if (answer->kind != expected) {
        unexpected();
        return std::nullopt;
    }
    const std::optional<qint64> cpuAfter = m_helper ? Process::cpuMilliseconds(m_helper->id()) : std::nullopt;
    m_spent = cpuBefore && cpuAfter ? std::optional(*cpuAfter - *cpuBefore) : std::nullopt;
    m_verdict = PdfRewrite::Verdict::fine;
    m_earned = true;
    return answer;
}

bool OneShotHelper::sizes()
{
    if (!std::any_of(m_pagePoints.cbegin(), m_pagePoints.cend(), [](const QSizeF &size) { return size.isEmpty(); }))
        return true;
    const std::optional<Answer> answer = askPlain(Protocol::Request::sizes, Protocol::Answer::sized, 1, {});
    if (!answer)
        return false;
    // The sizes the opening gave stay what they were.
    if (!Process::sameKnownSizes(m_pagePoints, answer->pagePoints)) {
        unexpected();
        return false;
    }
    m_pagePoints = answer->pagePoints;
    return true;
}

bool OneShotHelper::measure(int pages)
{
    return askPlain(Protocol::Request::measure, Protocol::Answer::measured, pages, {}).has_value();
}

std::optional<QByteArray> OneShotHelper::rewrite(int pages, std::optional<qint64> measuredCpu)
{
    std::optional<Answer> answer
        = askPlain(Protocol::Request::rewrite, Protocol::Answer::rewritten, pages, measuredCpu);
    if (!answer)
        return std::nullopt;
    return std::move(answer->document);
}

} // namespace NimbraPro::PdfHelper
