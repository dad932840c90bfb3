#include "PdfHelper.h"

#include "Background.h"
#include "PdfHelperProcess.h"
#include "PdfOneShotHelper.h"
#include "PdfSpawnedHelper.h"

#include <QHash>
#include <QSet>
#include <condition_variable>
#include <mutex>

namespace NimbraPro::PdfHelper {

namespace {

// The verdicts documents earned in this verification, by digest and extent, and the documents
// being judged now: forgotten by the teardown only. A verification that judged more documents
// than a person could pick keeps no new verdict (each later ask judges again).
struct Verdicts
{
    static constexpr int MaxEntries = 10000;
    std::mutex mutex;
    int mostEntries = MaxEntries;
    std::condition_variable judged;
    QHash<QByteArray, Checked> firstPages;
    QHash<QByteArray, Checked> everyPage;
    QSet<QByteArray> beingJudged;
    // What measuring every page cost a helper, in CPU milliseconds, for the documents whose every
    // page's verdict is kept: their re-writing does that work again, and bounds the wait for it.
    QHash<QByteArray, qint64> measureCost;
    // The first page of the document checked last for a view, for the view that shows it next.
    QByteArray firstPageDigest;
    FirstPage firstPage;

    // The verdict that answers for `extent`: a refusal of the first page refuses every page.
    std::optional<Checked> known(const QByteArray &digest, Extent extent) const
    {
        const auto first = firstPages.constFind(digest);
        if (extent == Extent::firstPage)
            return first == firstPages.constEnd() ? std::nullopt : std::optional(*first);
        if (const auto whole = everyPage.constFind(digest); whole != everyPage.constEnd())
            return *whole;
        if (first != firstPages.constEnd() && first->verdict != PdfRewrite::Verdict::fine)
            return *first;
        return std::nullopt;
    }

    void keep(QHash<QByteArray, Checked> &verdicts, const QByteArray &digest, Checked checked)
    {
        if (firstPages.size() + everyPage.size() >= mostEntries && !verdicts.contains(digest))
            return;
        checked.firstPage = QImage();
        checked.digest.clear();
        verdicts.insert(digest, checked);
    }

    // The pages a verdict kept for these bytes counted (0: none kept, or none counted): what the
    // kit waits for a helper to measure and re-write, whatever that helper says.
    int judgedPages(const QByteArray &digest) const
    {
        if (const auto whole = everyPage.constFind(digest); whole != everyPage.constEnd() && whole->pageCount > 0)
            return whole->pageCount;
        return firstPages.value(digest).pageCount;
    }

    // The cost of measuring a document whose every page's verdict is kept; none when unknown.
    std::optional<qint64> costOfMeasure(const QByteArray &digest) const
    {
        const auto cost = measureCost.constFind(digest);
        if (cost == measureCost.constEnd() || !everyPage.contains(digest))
            return std::nullopt;
        return *cost;
    }

    // A first page's verdict, once earned, stands for the verification: a later refusal (at
    // another helper's opening, near the bounds) replaces no verdict a preview was shown under.
    void keepFirstPage(const QByteArray &digest, const Checked &checked)
    {
        if (!firstPages.contains(digest))
            keep(firstPages, digest, checked);
    }
};

Verdicts &verdicts()
{
    // Never destroyed: workers may still use it as a host's exit() runs the statics' destructors.
    static Verdicts &shared = *new Verdicts;
    return shared;
}

bool cancelledOrGone(const CancelFlag &cancelled, quint64 generation)
{
    return (cancelled && cancelled->load()) || Process::generation() != generation || Background::exiting();
}

// What one helper found: the first page's verdict (when this helper drew it) and, when asked,
// every page's.
struct Judged
{
    std::optional<Checked> firstPage;
    std::optional<Checked> everyPage;
    // What measuring every page cost the helper, when it did.
    std::optional<qint64> measureCost;
    // What the asker gets.
    Checked answer;
};

// `judgedPages`: the pages an earlier verdict counted (0: none), which the measure is waited for.
Judged judge(const Document &pdf, const CancelFlag &cancelled, const QSize &box, bool drawFirst, bool measureAll,
    int judgedPages, QList<QSizeF> &pagePoints)
{
    Judged judged;
    Checked &checked = judged.answer;
    OneShotHelper helper(cancelled);
    const OneShotHelper::Opening opening = helper.open(pdf);
    checked.verdict = opening.verdict;
    checked.decided = opening.earned;
    if (opening.pagePoints.isEmpty()) {
        // Refused as it opened: no page of it passes.
        if (checked.decided) {
            judged.firstPage = checked;
            judged.everyPage = checked;
        }
        return judged;
    }
    pagePoints = opening.pagePoints;
    const int pageCount = int(opening.pagePoints.size());
    if (drawFirst) {
        checked.firstPage = helper.draw(0, box);
        checked.verdict = helper.verdict();
        checked.decided = helper.earned();
        if (checked.verdict == PdfRewrite::Verdict::fine)
            checked.pageCount = pageCount;
        if (!checked.decided)
            return judged;
        judged.firstPage = checked;
        if (checked.verdict != PdfRewrite::Verdict::fine) {
            judged.everyPage = checked;
            return judged;
        }
    }
    if (!measureAll)
        return judged;
    // The rest of the pages, once the first is drawn; then their sizes, read by then, for a view.
    const bool pagesMeasured = helper.measure(judgedPages);
    const std::optional<qint64> measureCost = helper.spentMilliseconds();
    const bool measured = pagesMeasured && helper.sizes();
    checked.verdict = helper.verdict();
    checked.decided = helper.earned();
    checked.pageCount = measured ? pageCount : 0;
    if (measured)
        pagePoints = helper.pagePoints();
    if (checked.decided && checked.verdict == PdfRewrite::Verdict::fine)
        judged.measureCost = measureCost;
    if (checked.decided)
        judged.everyPage = checked;
    return judged;
}

} // namespace

std::optional<Checked> knownVerdict(const Document &pdf, Extent extent)
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    return known.known(pdf.digest(), extent);
}

std::optional<Checked> knownVerdict(const QByteArray &pdf, Extent extent)
{
    return knownVerdict(Document(pdf), extent);
}

Checked check(const QByteArray &pdf, const CancelFlag &cancelled, const QSize &firstPageBox, Extent extent)
{
    // Neither digested nor read beyond its size when it is refused for that.
    if (pdf.isEmpty())
        return { PdfRewrite::Verdict::unreadable, 0, true, {}, {} };
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { PdfRewrite::Verdict::tooLarge, 0, true, {}, {} };
    return check(Document(pdf), cancelled, firstPageBox, extent);
}

Checked check(const Document &pdf, const CancelFlag &cancelled, const QSize &firstPageBox, Extent extent)
{
    if (pdf.isEmpty())
        return { PdfRewrite::Verdict::unreadable, 0, true, {}, {} };
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { PdfRewrite::Verdict::tooLarge, 0, true, {}, {} };
    const QByteArray &digest = pdf.digest();
    const quint64 generation = Process::generation();
    const auto withDigest = [&digest](Checked checked) {
        checked.digest = digest;
        return checked;
    };
    Verdicts &known = verdicts();
    bool firstPageKnown = false;
    int judgedPages = 0;
    {
        // The same bytes are judged once: a second asker waits for the first one's verdict.
        std::unique_lock lock(known.mutex);
        for (;;) {
            if (std::optional<Checked> verdict = known.known(digest, extent))
                return withDigest(*verdict);
            if (!known.beingJudged.contains(digest))
                break;
            if (cancelledOrGone(cancelled, generation))
                return withDigest({});
            known.judged.wait_for(lock, std::chrono::milliseconds(25));
        }
        // Only every page is asked for now: the first page passed already.
        firstPageKnown = known.firstPages.contains(digest);
        judgedPages = known.judgedPages(digest);
        known.beingJudged.insert(digest);
    }

    QList<QSizeF> pagePoints;
    const bool forView = firstPageBox.width() > 0 || firstPageBox.height() > 0;
    // Judged at one size whoever asks, the largest the kit draws a page at: the same file gets
    // the same verdict at the pick, the preview, the thumbnail and the submission.
    Judged judged = judge(
        pdf, cancelled, QSize(PageWidth, 0), !firstPageKnown, extent == Extent::everyPage, judgedPages, pagePoints);

    const std::lock_guard lock(known.mutex);
    known.beingJudged.remove(digest);
    known.judged.notify_all();
    // What a helper answered after the teardown is not kept, nor is its picture handed on.
    if (Process::generation() != generation) {
        judged.answer.firstPage = QImage();
        return withDigest(judged.answer);
    }
    if (judged.firstPage)
        known.keepFirstPage(digest, *judged.firstPage);
    if (judged.everyPage) {
        known.keep(known.everyPage, digest, *judged.everyPage);
        if (judged.measureCost && known.everyPage.contains(digest))
            known.measureCost.insert(digest, *judged.measureCost);
    }
    const Checked &checked = judged.answer;
    if (forView && checked.verdict == PdfRewrite::Verdict::fine && !checked.firstPage.isNull()) {
        known.firstPageDigest = digest;
        known.firstPage = { pagePoints, checked.firstPage };
    }
    return withDigest(checked);
}

Rewritten rewrite(const QByteArray &pdf, const CancelFlag &cancelled)
{
    if (pdf.isEmpty())
        return { std::nullopt, PdfRewrite::Verdict::unreadable, true };
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { std::nullopt, PdfRewrite::Verdict::tooLarge, true };
    return rewrite(Document(pdf), cancelled);
}

Rewritten rewrite(const Document &pdf, const CancelFlag &cancelled)
{
    if (pdf.isEmpty())
        return { std::nullopt, PdfRewrite::Verdict::unreadable, true };
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { std::nullopt, PdfRewrite::Verdict::tooLarge, true };
    const QByteArray &digest = pdf.digest();
    const quint64 generation = Process::generation();
    Verdicts &known = verdicts();
    {
        const std::lock_guard lock(known.mutex);
        if (const std::optional<Checked> verdict = known.known(digest, Extent::everyPage);
            verdict && verdict->verdict != PdfRewrite::Verdict::fine)
            return { std::nullopt, verdict->verdict, true };
    }
    bool firstPageKnown = false;
    int judgedPages = 0;
    std::optional<qint64> measureCost;
    {
        const std::lock_guard lock(known.mutex);
        firstPageKnown = known.firstPages.contains(digest);
        judgedPages = known.judgedPages(digest);
        measureCost = known.costOfMeasure(digest);
    }
    Rewritten rewritten;
    std::optional<Checked> firstPage;
    OneShotHelper helper(cancelled);
    const OneShotHelper::Opening opening = helper.open(pdf);
    rewritten.verdict = opening.verdict;
    rewritten.decided = opening.earned;
    if (!opening.pagePoints.isEmpty() && !firstPageKnown) {
        // Judged as a pick judges it first: what a pick would refuse is not sent either.
        const bool drawn = !helper.draw(0, QSize(PageWidth, 0)).isNull();
        rewritten.verdict = helper.verdict();
        rewritten.decided = helper.earned();
        if (rewritten.decided)
            firstPage = Checked { rewritten.verdict, drawn ? int(opening.pagePoints.size()) : 0, true, {}, {} };
    }
    if (!opening.pagePoints.isEmpty() && rewritten.decided && rewritten.verdict == PdfRewrite::Verdict::fine) {
        rewritten.pdf = helper.rewrite(judgedPages, measureCost);
        rewritten.verdict = helper.verdict();
        rewritten.decided = helper.earned();
    }
    if (!rewritten.decided)
        return rewritten;
    Checked checked;
    checked.verdict = rewritten.verdict;
    checked.decided = true;
    checked.pageCount = rewritten.pdf ? int(opening.pagePoints.size()) : 0;
    const std::lock_guard lock(known.mutex);
    // Checked under the lock the teardown forgets the verdicts under: nothing answered after it
    // is kept or handed on.
    if (Process::generation() != generation)
        return { std::nullopt, rewritten.verdict, false };
    known.keep(known.everyPage, digest, checked);
    // Refused as it opened: no page of it passes, unless its first page earned its verdict.
    if (opening.pagePoints.isEmpty())
        known.keepFirstPage(digest, checked);
    if (firstPage)
        known.keepFirstPage(digest, *firstPage);
    return rewritten;
}

std::optional<FirstPage> preparedFirstPage(const Document &pdf)
{
    return preparedFirstPageOf(pdf.digest());
}

std::optional<FirstPage> preparedFirstPage(const QByteArray &pdf)
{
    return preparedFirstPage(Document(pdf));
}

std::optional<FirstPage> preparedFirstPageOf(const QByteArray &digest)
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    if (known.firstPageDigest.isEmpty() || known.firstPageDigest != digest)
        return std::nullopt;
    return known.firstPage;
}

QImage drawPage(
    const QByteArray &pdf, int page, const QSize &box, PdfRewrite::Verdict *verdict, const CancelFlag &cancelled)
{
    // Not digested when it is refused for its size.
    if (pdf.size() > PdfRewrite::MaxFileBytes) {
        if (verdict)
            *verdict = page < 0 ? PdfRewrite::Verdict::unreadable : PdfRewrite::Verdict::tooLarge;
        return {};
    }
    return drawPage(Document(pdf), page, box, verdict, cancelled);
}

QImage drawPage(
    const Document &pdf, int page, const QSize &box, PdfRewrite::Verdict *verdict, const CancelFlag &cancelled)
{
    const auto result = [verdict](PdfRewrite::Verdict why, const QImage &picture = {}) {
        if (verdict)
            *verdict = why;
        return picture;
    };
    if (pdf.isEmpty() || page < 0)
        return result(PdfRewrite::Verdict::unreadable);
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return result(PdfRewrite::Verdict::tooLarge);
    if (const std::optional<Checked> known = knownVerdict(pdf); known && known->verdict != PdfRewrite::Verdict::fine)
        return result(known->verdict);
    OneShotHelper helper(cancelled);
    const OneShotHelper::Opening opening = helper.open(pdf);
    if (opening.pagePoints.isEmpty())
        return result(opening.verdict);
    if (page >= opening.pagePoints.size())
        return result(PdfRewrite::Verdict::unreadable);
    const QImage picture = helper.draw(page, box);
    return result(picture.isNull() ? helper.verdict() : PdfRewrite::Verdict::fine, picture);
}

void startSpare()
{
    SpawnedHelper::startSpare();
}

void dropSpare()
{
    SpawnedHelper::dropSpare();
}

void setMostKeptVerdicts(int most)
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    known.mostEntries = most > 0 ? most : Verdicts::MaxEntries;
}

void stopAll()
{
    Verdicts &known = verdicts();
    {
        const std::lock_guard lock(known.mutex);
        Process::nextGeneration();
        known.firstPages.clear();
        known.everyPage.clear();
        known.measureCost.clear();
        known.firstPageDigest.clear();
        known.firstPage = {};
        known.judged.notify_all();
    }
    SpawnedHelper::dropSpare();
    PdfRenderSession::stopEvery();
}

} // namespace NimbraPro::PdfHelper
