/*
 * Reads the store's PDF files, has PdfHelper judge or draw them, and remembers enough to spare
 * repeated reading. A path normally goes through readStoreDocument(), which answers from the kept
 * documents or loads the file with readStoreFile() and keeps it; the checks, page counts and
 * thumbnails then hand that document to PdfHelper. Two shared records, each under its own mutex,
 * hold those documents and the file whose first page was drawn last. Work begun before the process
 * generation moved on still returns its result but records nothing, so the generation has to move
 * before forgetPreparedFile() empties both.
 */
#include "PdfTools.h"

#include "PdfHelperProcess.h"
#include "PrivateFileStore.h"
#include "ThumbnailCache.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <memory>
#include <mutex>

namespace NimbraPro::PdfTools {

std::optional<QByteArray> readStoreFile(const QString &path, PdfRewrite::Verdict *verdict)
{
    const auto refused = [verdict](PdfRewrite::Verdict why) -> std::optional<QByteArray> {
        if (verdict)
            *verdict = why;
        return std::nullopt;
    };
    PrivateFileStore &store = PrivateFileStore::shared();
    if (!store.owns(path))
        return refused(PdfRewrite::Verdict::unreadable);
    // Looked up first so that an oversized file is never loaded; exactly MaxFileBytes still
    // passes.
    if (QFileInfo(path).size() > PdfRewrite::MaxFileBytes)
        return refused(PdfRewrite::Verdict::tooLarge);
    std::optional<QByteArray> bytes = store.readFile(path);
    // An empty file counts as unreadable, the same as one the store failed to read.
    if (!bytes || bytes->isEmpty())
        return refused(PdfRewrite::Verdict::unreadable);
    // The file may have grown since its size was looked up, so the bytes actually read are
    // measured too.
    if (bytes->size() > PdfRewrite::MaxFileBytes)
        return refused(PdfRewrite::Verdict::tooLarge);
    if (verdict)
        *verdict = PdfRewrite::Verdict::fine;
    return bytes;
}

namespace {

// The store's file whose first page was kept last, as it was then.
struct PreparedFile
{
    // Guards the four fields below, which change together: a path must never be seen with another
    // file's digest.
    std::mutex mutex;
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest;
};

PreparedFile &preparedFile()
{
    // Never destroyed, as the verdicts are: workers may still use it as the process exits.
    static PreparedFile &shared = *new PreparedFile;
    return shared;
}

// The store's files read as documents, newest first, each as its file was when it was read.
struct KeptDocuments
{
    struct Kept
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        PdfHelper::Document document;
    };
    std::mutex mutex;
    QList<Kept> newestFirst;

    // `file`: the store's file opened after its checks; none when it refused it.
    std::optional<PdfHelper::Document> find(const QString &path, const QFile *file)
    {
        // The caller holds the mutex. keep() leaves one entry per path at most, so the first match
        // settles the answer.
        for (qsizetype index = 0; index < newestFirst.size(); ++index) {
            const Kept &kept = newestFirst.at(index);
            if (kept.path != path)
                continue;
            // A file the store refuses now, or one with another size or time, loses its entry, and
            // the caller has to read it afresh.
            if (!file || kept.size != file->size()
                || kept.modified != file->fileTime(QFileDevice::FileModificationTime)) {
                newestFirst.removeAt(index);
                return std::nullopt;
            }
            // A hit moves to the front, so the order is by last use and keep() drops what was used
            // longest ago.
            newestFirst.move(index, 0);
            return newestFirst.constFirst().document;
        }
        return std::nullopt;
    }

    void keep(Kept kept)
    {
        // Two workers can miss and read the same file at once; the later one replaces the earlier
        // one's entry instead of adding a second.
        for (qsizetype index = 0; index < newestFirst.size(); ++index) {
            if (newestFirst.at(index).path == kept.path) {
                newestFirst.removeAt(index);
                break;
            }
        }
        newestFirst.prepend(std::move(kept));
        // Cuts the list where the running total first passes the limit of 64 MiB. With 30, 40 and
        // 10 MiB, newest first, the total is 70 at index 1, so only the first stays; the 10 goes
        // too, though it would have fitted. The newest entry stays in any case.
        qint64 together = 0;
        for (qsizetype index = 0; index < newestFirst.size(); ++index) {
            together += newestFirst.at(index).document.size();
            if (together > PdfRewrite::MaxFileBytes) {
                newestFirst.resize(std::max<qsizetype>(index, 1));
                break;
            }
        }
    }
};

KeptDocuments &keptDocuments()
{
    static KeptDocuments &shared = *new KeptDocuments;
    return shared;
}

} // namespace

std::optional<PdfHelper::Document> keptStoreDocument(const QString &path)
{
    // Only while the store would read the file still: the very file it wrote, linked nowhere else.
    const std::unique_ptr<QFile> file = PrivateFileStore::shared().openFile(path);
    // The file was opened before this lock is taken. A null one is passed on as well, so that
    // find() drops the entry.
    KeptDocuments &kept = keptDocuments();
    const std::lock_guard lock(kept.mutex);
    return kept.find(path, file.get());
}

std::optional<PdfHelper::Document> readStoreDocument(const QString &path, PdfRewrite::Verdict *verdict)
{
    if (std::optional<PdfHelper::Document> document = keptStoreDocument(path)) {
        // Fine says here only that the bytes are at hand and within the size limit; whether they
        // are an acceptable PDF is for PdfHelper::check().
        if (verdict)
            *verdict = PdfRewrite::Verdict::fine;
        return document;
    }
    // Taken before the file is read, so that a teardown during the read shows as a difference
    // below.
    const quint64 generation = PdfHelper::Process::generation();
    // As the file is before it is read: one changed meanwhile is not found again.
    const QFileInfo file(path);
    KeptDocuments::Kept read { path, file.size(), file.lastModified(), {} };
    const std::optional<QByteArray> bytes = readStoreFile(path, verdict);
    if (!bytes)
        return std::nullopt;
    read.document = PdfHelper::Document(*bytes);
    // Copied out before `read` is moved into the list; the caller gets it even when nothing is
    // kept.
    const PdfHelper::Document document = read.document;
    KeptDocuments &kept = keptDocuments();
    const std::lock_guard lock(kept.mutex);
    // The teardown moves the generation on before it forgets the documents (under this lock).
    if (PdfHelper::Process::generation() == generation)
        kept.keep(std::move(read));
    return document;
}

PdfHelper::Checked checkStoreFile(const QString &path, const PdfHelper::CancelFlag &cancelled, const QSize &previewBox)
{
    const quint64 generation = PdfHelper::Process::generation();
    PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
    const std::optional<PdfHelper::Document> document = readStoreDocument(path, &verdict);
    // Refused without asking a helper: a decided verdict with no pages, picture or digest.
    if (!document)
        return { verdict, 0, true, {}, {} };
    const PdfHelper::Checked checked = PdfHelper::check(*document, cancelled, previewBox);
    // A verdict answered from memory carries no picture, so such a check leaves the record as it
    // was.
    if (checked.verdict == PdfRewrite::Verdict::fine && !checked.firstPage.isNull()) {
        const QFileInfo file(path);
        PreparedFile &prepared = preparedFile();
        const std::lock_guard lock(prepared.mutex);
        // The teardown moves the generation on before it forgets the file (under this lock).
        if (PdfHelper::Process::generation() != generation)
            return checked;
        prepared.path = path;
        prepared.size = file.size();
        prepared.modified = file.lastModified();
        prepared.digest = checked.digest;
    }
    return checked;
}

std::optional<PdfHelper::FirstPage> preparedFirstPage(const QString &path)
{
    QByteArray digest;
    {
        // This lock ends with the block, before PdfHelper takes the lock on its verdicts.
        PreparedFile &prepared = preparedFile();
        const std::lock_guard lock(prepared.mutex);
        if (prepared.path.isEmpty() || prepared.path != path)
            return std::nullopt;
        // An unchanged size and time stand for unchanged content, which spares reading and
        // digesting the file again.
        const QFileInfo file(path);
        if (file.size() != prepared.size || file.lastModified() != prepared.modified)
            return std::nullopt;
        digest = prepared.digest;
    }
    // PdfHelper holds a single first page, so this still gives none once another document was
    // checked for a view.
    return digest.isEmpty() ? std::nullopt : PdfHelper::preparedFirstPageOf(digest);
}

PdfHelper::Checked checkBytes(const QByteArray &bytes, const PdfHelper::CancelFlag &cancelled, PdfHelper::Extent extent)
{
    // The empty box means no view is waiting: the page is judged, but not kept for
    // preparedFirstPage().
    return PdfHelper::check(bytes, cancelled, {}, extent);
}

PdfHelper::Checked checkDocument(
    const PdfHelper::Document &document, const PdfHelper::CancelFlag &cancelled, PdfHelper::Extent extent)
{
    return PdfHelper::check(document, cancelled, {}, extent);
}

bool isPdf(const QString &path)
{
    return pageCount(path) > 0;
}

int pageCount(const QString &path)
{
    const std::optional<PdfHelper::Document> document = readStoreDocument(path);
    if (!document)
        return -1;
    const PdfHelper::Checked checked = PdfHelper::check(*document);
    // A refusal is -1, not 0, and isPdf() takes both as no.
    return checked.verdict == PdfRewrite::Verdict::fine ? checked.pageCount : -1;
}

void forgetPreparedFile()
{
    // A worker that recorded before this lock is wiped here; one that comes after it sees the new
    // generation and records nothing.
    PreparedFile &prepared = preparedFile();
    const std::lock_guard lock(prepared.mutex);
    prepared.path.clear();
    prepared.size = -1;
    prepared.modified = {};
    prepared.digest.clear();
    // The only place that holds both locks. Code that needs both must take them in this order, or
    // two threads could block each other.
    KeptDocuments &kept = keptDocuments();
    const std::lock_guard keptLock(kept.mutex);
    kept.newestFirst.clear();
}

QImage firstPageThumbnail(
    const QString &path, const QSize &maxPixelSize, const PdfHelper::CancelFlag &cancelled, quint64 cacheClears)
{
    if (maxPixelSize.isEmpty() || !PrivateFileStore::shared().owns(path))
        return {};
    const QFileInfo info(path);
    // Time and size are part of the key, so a changed file misses its old picture; 200x100 and
    // 100x200 of one file are separate entries.
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(info.canonicalFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(maxPixelSize.width())
                            .arg(maxPixelSize.height());
    const QByteArray cacheKey = ThumbnailCache::keyFor(key, maxPixelSize);
    // A hit needs neither the file's bytes nor a helper.
    if (std::optional<QImage> cached = ThumbnailCache::shared().find(cacheKey))
        return *cached;
    const std::optional<PdfHelper::Document> document = readStoreDocument(path);
    // Only a document that passed is drawn (the verdict it earned when picked).
    if (!document)
        return {};
    const PdfHelper::Checked checked = PdfHelper::check(*document, cancelled);
    // The check brings a picture only if a helper drew the page in this call; with a known
    // verdict, page 0 is drawn separately. Scaling keeps the aspect: 1000x1250 in a 200x200 box
    // becomes 160x200.
    if (checked.verdict != PdfRewrite::Verdict::fine)
        return {};
    // Judged just now: its first page is at hand.
    const QImage thumbnail = !checked.firstPage.isNull()
        ? checked.firstPage.scaled(maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : PdfHelper::drawPage(*document, 0, maxPixelSize, nullptr, cancelled);
    // Not kept when the teardown emptied the cache since it was asked for.
    if (!thumbnail.isNull())
        ThumbnailCache::shared().insertUnless(
            cacheKey, thumbnail, [cacheClears] { return ThumbnailCache::shared().clears() != cacheClears; });
    // Returned even when the cache did not take it. A null picture is never cached, so the next
    // ask tries again.
    return thumbnail;
}

void clearThumbnailCache()
{
    ThumbnailCache::shared().clear();
}

} // namespace NimbraPro::PdfTools
