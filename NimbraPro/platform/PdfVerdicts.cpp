#include "PdfHelper.h"

#include "Crypto.h"
#include "PdfHelperProcess.h"
#include "PdfOneShotHelper.h"
#include "PdfSpawnedHelper.h"

#include <QHash>
#include <QSet>
#include <condition_variable>
#include <mutex>

namespace NimbraPro::PdfHelper {

namespace {

// The verdicts documents earned in this verification, by digest, and the documents being judged
// now: bounded, forgotten by the teardown.
struct Verdicts
{
    static constexpr int MaxEntries = 512;
    std::mutex mutex;
    std::condition_variable judged;
    QHash<QByteArray, Checked> byDigest;
    QSet<QByteArray> beingJudged;
    // The first page of the document checked last for a view, for the view that shows it next.
    QByteArray firstPageDigest;
    FirstPage firstPage;
};

Verdicts &verdicts()
{
    static Verdicts shared;
    return shared;
}

std::optional<Checked> knownLocked(const Verdicts &known, const QByteArray &digest)
{
    const auto found = known.byDigest.constFind(digest);
    if (found == known.byDigest.constEnd())
        return std::nullopt;
    return *found;
}

bool cancelledOrGone(const CancelFlag &cancelled, quint64 generation)
{
    return (cancelled && cancelled->load()) || Process::generation() != generation;
}

Checked judge(const QByteArray &pdf, const CancelFlag &cancelled, const QSize &box, QList<QSizeF> &pagePoints)
{
    OneShotHelper helper(cancelled);
    const OneShotHelper::Opening opening = helper.open(pdf);
    Checked checked;
    checked.verdict = opening.verdict;
    checked.decided = opening.earned;
    if (opening.pagePoints.isEmpty())
        return checked;
    pagePoints = opening.pagePoints;
    checked.firstPage = helper.draw(0, box);
    checked.verdict = helper.verdict();
    checked.decided = helper.earned();
    if (checked.verdict == PdfRewrite::Verdict::fine)
        checked.pageCount = int(opening.pagePoints.size());
    return checked;
}

} // namespace

std::optional<Checked> knownVerdict(const QByteArray &pdf)
{
    const QByteArray digest = Crypto::sha256(pdf);
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    return knownLocked(known, digest);
}

Checked check(const QByteArray &pdf, const CancelFlag &cancelled, const QSize &firstPageBox)
{
    if (pdf.isEmpty())
        return { PdfRewrite::Verdict::unreadable, 0, true, {} };
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { PdfRewrite::Verdict::tooLarge, 0, true, {} };
    const QByteArray digest = Crypto::sha256(pdf);
    const quint64 generation = Process::generation();
    Verdicts &known = verdicts();
    {
        // The same bytes are judged once: a second asker waits for the first one's verdict.
        std::unique_lock lock(known.mutex);
        for (;;) {
            if (std::optional<Checked> verdict = knownLocked(known, digest))
                return *verdict;
            if (!known.beingJudged.contains(digest))
                break;
            if (cancelledOrGone(cancelled, generation))
                return {};
            known.judged.wait_for(lock, std::chrono::milliseconds(25));
        }
        known.beingJudged.insert(digest);
    }

    QList<QSizeF> pagePoints;
    const bool forView = firstPageBox.width() > 0 || firstPageBox.height() > 0;
    // Judged at one size whoever asks, the largest the kit draws a page at: the same file gets
    // the same verdict at the pick, the preview, the thumbnail and the submission.
    Checked checked = judge(pdf, cancelled, QSize(PageWidth, 0), pagePoints);

    const std::lock_guard lock(known.mutex);
    known.beingJudged.remove(digest);
    known.judged.notify_all();
    // What a helper answered after the teardown is not kept.
    if (Process::generation() != generation)
        return checked;
    if (checked.decided) {
        if (known.byDigest.size() >= Verdicts::MaxEntries)
            known.byDigest.clear();
        Checked kept = checked;
        kept.firstPage = QImage();
        known.byDigest.insert(digest, kept);
    }
    if (forView && checked.verdict == PdfRewrite::Verdict::fine && !checked.firstPage.isNull()) {
        known.firstPageDigest = digest;
        known.firstPage = { pagePoints, checked.firstPage };
    }
    return checked;
}

std::optional<FirstPage> preparedFirstPage(const QByteArray &pdf)
{
    return preparedFirstPageOf(Crypto::sha256(pdf));
}

QByteArray preparedFirstPageDigest()
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    return known.firstPageDigest;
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

void stopAll()
{
    Verdicts &known = verdicts();
    {
        const std::lock_guard lock(known.mutex);
        Process::nextGeneration();
        known.byDigest.clear();
        known.firstPageDigest.clear();
        known.firstPage = {};
        known.judged.notify_all();
    }
    SpawnedHelper::dropSpare();
    PdfRenderSession::stopEvery();
}

} // namespace NimbraPro::PdfHelper
