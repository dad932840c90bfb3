#pragma once

#include "PdfAnswerReader.h"
#include "PdfHelper.h"

#include <QDeadlineTimer>
#include <memory>
#include <optional>

namespace NimbraPro::PdfHelper {

// One helper for one request on a worker (never the main thread): it waits for one of the
// helpers' slots, then sends and waits for each answer in short slices, so that a cancellation,
// the teardown or the application's end ends it at once. The clock only ends a helper that makes
// no real progress (idle of its own more than half of the watchdog's period); that ending, like a
// cancellation or a helper that could not start, says nothing about the document (not earned).
class SpawnedHelper;

class OneShotHelper
{
public:
    explicit OneShotHelper(const CancelFlag &cancelled);
    ~OneShotHelper();
    OneShotHelper(const OneShotHelper &) = delete;
    OneShotHelper &operator=(const OneShotHelper &) = delete;

    void send(const QByteArray &request);
    void sendDocument(const Document &pdf);

    // The next answer; none when the helper failed (why in verdict(), and whether the document
    // earned that verdict in earned()). Waits as long as the helper works: the watchdog ends one
    // idle of its own more than half of its period, and one that used more than `cpuBudget`
    // (what the request's answers may take, in milliseconds) and a grace goes too.
    std::optional<Answer> next(qint64 cpuBudget);
    // An answer of the wrong kind or shape.
    std::nullopt_t unexpected() { return failed(PdfRewrite::Verdict::unreadable, true); }

    PdfRewrite::Verdict verdict() const { return m_verdict; }
    bool earned() const { return m_earned; }

    // What opening the document gave: its page sizes (an empty one for a page not read yet), or
    // the reason there are none.
    struct Opening
    {
        QList<QSizeF> pagePoints; // none when it did not open
        PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
        bool earned = false;
    };
    Opening open(const Document &pdf);
    // The same for bytes digested now.
    Opening open(const QByteArray &pdf) { return open(Document(pdf)); }
    // One page drawn to fit `box`; null when it was not (verdict() and earned() say why).
    QImage draw(int page, const QSize &box);
    // Every page's size, when the opening left some unknown; false when they were not read
    // (verdict() and earned() say why).
    bool sizes();
    QList<QSizeF> pagePoints() const { return m_pagePoints; }
    // Every page measured against the limits and the document written as it is sent; false when
    // it was not (verdict() and earned() say why). `pages`: the pages the kit judged the document
    // to have (0: none judged), whose answers' CPU time is all the kit waits for, whatever the
    // helper says the document has.
    bool measure(int pages);
    // The document re-written page by page, every page measured first; none when it was not.
    // `pages` as for measure(); `measuredCpu`: what a measure of the same document cost a helper
    // (in CPU milliseconds), which bounds the wait too: MeasuredCpuFactor times it and an
    // answer's budget.
    std::optional<QByteArray> rewrite(int pages, std::optional<qint64> measuredCpu = {});
    static constexpr qint64 MeasuredCpuFactor = 4;
    // The CPU time the last measure, re-write or reading of sizes cost the helper, in
    // milliseconds; none when it failed or could not be read.
    std::optional<qint64> spentMilliseconds() const { return m_spent; }

private:
    // The answer of kind `expected` to a request that carries nothing; none when it failed.
    std::optional<Answer> askPlain(PdfHelperProtocol::Request request, PdfHelperProtocol::Answer expected, int pages,
        std::optional<qint64> measuredCpu);
    bool abandoned() const;
    // False when not all was sent; a helper given up on goes.
    bool sendBytes(const QByteArray &bytes);
    std::nullopt_t failed(PdfRewrite::Verdict verdict, bool earned);

    CancelFlag m_cancelled;
    quint64 m_generation;
    QList<QSizeF> m_pagePoints;
    std::unique_ptr<class SpawnedHelper> m_helper;
    AnswerReader m_reader;
    PdfRewrite::Verdict m_verdict = PdfRewrite::Verdict::unreadable;
    bool m_earned = false;
    std::optional<qint64> m_spent;
};

} // namespace NimbraPro::PdfHelper
