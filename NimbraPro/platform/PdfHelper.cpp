/*
 * Has a separate helper program open, check and draw PDF documents, under address-space and CPU
 * limits passed as its arguments. Workers use the blocking check and drawPage, which look up
 * verdicts kept by digest before they start a helper; the main thread uses PdfRenderSession, which
 * works by signals. Both write requests to the helper's input and decode its output with
 * AnswerReader. A spare helper can be started ahead for a session. stopAll ends the helpers and
 * forgets the verdicts and the prepared page.
 */
#include "PdfHelper.h"

#include "Crypto.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace NimbraPro {

namespace Protocol = PdfHelperProtocol;

namespace PdfHelper {

namespace {

// Shared by workers and the main thread, so its fields are reached under the mutex. An empty
// program stands for the default path.
struct Settings
{
    std::mutex mutex;
    Limits limits;
    QString program;
};

Settings &settings()
{
    static Settings shared;
    return shared;
}

// A stop of every helper (the teardown) moves this on; blocking runs started before it end.
std::atomic<quint64> stopGeneration = 0;
// Helpers not yet reaped: raised as one is created, lowered by reap or by the BlockingHelper
// destructor.
std::atomic<int> running = 0;

// The verdicts documents earned in this verification, by digest: bounded, forgotten by the
// teardown.
struct Verdicts
{
    static constexpr int MaxEntries = 512;
    std::mutex mutex;
    QHash<QByteArray, Checked> byDigest;
};

Verdicts &verdicts()
{
    static Verdicts shared;
    return shared;
}

// The first page of the document checked last, for the view that shows it next.
struct PreparedFirstPage
{
    // The page belongs to the document with this digest; an empty digest means that no page is
    // held.
    std::mutex mutex;
    QByteArray digest;
    FirstPage page;
};

PreparedFirstPage &preparedPage()
{
    static PreparedFirstPage shared;
    return shared;
}

void keepVerdict(const QByteArray &digest, const Checked &checked)
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    // At 512 entries the whole table is emptied before the insert, so it does not grow past that.
    // A forgotten document merely has to be checked again.
    if (known.byDigest.size() >= Verdicts::MaxEntries)
        known.byDigest.clear();
    known.byDigest.insert(digest, checked);
}

std::optional<Checked> verdictFor(const QByteArray &digest)
{
    Verdicts &known = verdicts();
    const std::lock_guard lock(known.mutex);
    const auto found = known.byDigest.constFind(digest);
    if (found == known.byDigest.constEnd())
        return std::nullopt;
    // Returned as a copy, since another thread may clear the table once the lock is released.
    return *found;
}

// Appends the value as four little-endian bytes, whatever the host's order: 258 becomes 02 01 00
// 00.
void putNumber(QByteArray &to, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    to.append(bytes, 4);
}

QByteArray header(quint32 kind, quint32 length)
{
    QByteArray bytes;
    putNumber(bytes, kind);
    putNumber(bytes, length);
    return bytes;
}

// The length counts bytes, not numbers: a draw request with three numbers announces 12.
QByteArray numbersRequest(Protocol::Request kind, std::initializer_list<quint32> numbers)
{
    QByteArray bytes = header(quint32(kind), quint32(numbers.size() * 4));
    for (quint32 number : numbers)
        putNumber(bytes, number);
    return bytes;
}

// The limits are read at this moment, so a later setLimits does not change the arguments of a
// helper already started.
void startHelper(QProcess &process)
{
    const Limits bounds = limits();
    process.setProgram(program());
    process.setArguments({ QStringLiteral("--address-space-mb"), QString::number(bounds.addressSpaceMiB),
        QStringLiteral("--cpu-seconds"), QString::number(bounds.cpuSeconds) });
    // Nothing reads its messages; a full pipe must not stop it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
}

// The size goes into a 32-bit field; callers compare it with MaxFileBytes first.
void sendOpen(QProcess &process, const QByteArray &pdf)
{
    process.write(header(quint32(Protocol::Request::open), quint32(pdf.size())));
    process.write(pdf);
}

// A side of zero or less is unbounded: a box of 800 x 0 takes a picture of 800 x 1100 but not one
// of 801 x 10.
bool fitsBox(const QImage &picture, const QSize &box)
{
    return (box.width() <= 0 || picture.width() <= box.width())
        && (box.height() <= 0 || picture.height() <= box.height());
}

// Negative sides become 0; a plain cast would turn -1 into 4294967295.
quint32 boxSide(int side)
{
    return side > 0 ? quint32(side) : 0;
}

// One helper on a worker: requests written, answers waited for in short slices so that a
// cancellation or the teardown ends it at once, each answer within the watchdog's time.
class BlockingHelper
{
public:
    // The generation is read before the helper starts, so next() notices a stopAll that comes at
    // any time after.
    explicit BlockingHelper(const CancelFlag &cancelled)
        : m_cancelled(cancelled)
        , m_generation(stopGeneration.load())
    {
        ++running;
        startHelper(m_process);
    }

    // Kills a helper that is still alive and waits up to five seconds for its end. Blocking is
    // acceptable here because this class belongs on a worker.
    ~BlockingHelper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        --running;
    }

    void send(const QByteArray &request) { m_process.write(request); }
    void sendDocument(const QByteArray &pdf) { sendOpen(m_process, pdf); }

    // The next answer; none when the helper failed (why in verdict(), and whether the document
    // earned that verdict in earned()).
    std::optional<Answer> next()
    {
        constexpr int SliceMs = 25;
        // The time is for one answer and starts anew with each call, so a document of many pages
        // may take longer in total.
        const QDeadlineTimer deadline(limits().answerMilliseconds);
        for (;;) {
            // Comes before the other tests, so that a complete answer is still handed out when the
            // output broke or the helper ended right after it.
            if (std::optional<Answer> answer = m_reader.take())
                return answer;
            if (m_reader.isBroken())
                return failed(PdfRewrite::Verdict::unreadable, true);
            // Being stopped says nothing about the document, so the verdict is not earned and
            // callers do not keep it.
            if ((m_cancelled && m_cancelled->load()) || stopGeneration.load() != m_generation)
                return failed(PdfRewrite::Verdict::unreadable, false);
            if (m_process.state() == QProcess::NotRunning) {
                // A helper that has ended may have left output unread; it is read before the exit
                // status is judged.
                m_reader.readFrom(m_process);
                if (std::optional<Answer> answer = m_reader.take())
                    return answer;
                // A program that could not be started is no fault of the document either.
                if (m_process.error() == QProcess::FailedToStart)
                    return failed(PdfRewrite::Verdict::unreadable, false);
                // Killed by its limits (or crashed on the document): over the bounds. Ended
                // without its answer: unreadable.
                return failed(m_process.exitStatus() == QProcess::CrashExit ? PdfRewrite::Verdict::tooLarge
                                                                            : PdfRewrite::Verdict::unreadable,
                    true);
            }
            if (deadline.hasExpired()) {
                m_process.kill();
                return failed(PdfRewrite::Verdict::tooLarge, true);
            }
            // Waits for at most 25 ms, or for what is left when that is less: with 10 ms to go it
            // waits 10. The wait also pushes out requests still buffered, as this loop does not
            // return to an event loop that would.
            m_process.waitForReadyRead(int(std::min<qint64>(SliceMs, std::max<qint64>(1, deadline.remainingTime()))));
            m_reader.readFrom(m_process);
        }
    }

    // An answer of the wrong kind or shape.
    std::nullopt_t unexpected() { return failed(PdfRewrite::Verdict::unreadable, true); }

    PdfRewrite::Verdict verdict() const { return m_verdict; }
    bool earned() const { return m_earned; }

private:
    // Records the reason before the kill and returns nullopt, so that callers can return its
    // result directly.
    std::nullopt_t failed(PdfRewrite::Verdict verdict, bool earned)
    {
        m_verdict = verdict;
        m_earned = earned;
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
        return std::nullopt;
    }

    CancelFlag m_cancelled;
    quint64 m_generation;
    QProcess m_process;
    AnswerReader m_reader;
    PdfRewrite::Verdict m_verdict = PdfRewrite::Verdict::unreadable;
    bool m_earned = false;
};

// What opening a document in a helper gave: its page count, or the reason there is none and
// whether the document earned it.
struct Opening
{
    std::optional<int> pages;
    PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
    bool earned = false;
    QList<QSizeF> pagePoints;
};

// Sends the document and waits for one answer. A refusal by the helper counts as earned; a failure
// of the helper passes on what next() recorded.
Opening openIn(BlockingHelper &helper, const QByteArray &pdf)
{
    helper.sendDocument(pdf);
    const std::optional<Answer> answer = helper.next();
    if (!answer)
        return { std::nullopt, helper.verdict(), helper.earned(), {} };
    if (answer->kind == Protocol::Answer::refused)
        return { std::nullopt, answer->refusal, true, {} };
    if (answer->kind != Protocol::Answer::opened) {
        // Called for its effect: it sets the verdict and kills the helper, so it must come before
        // verdict() and earned() are read.
        helper.unexpected();
        return { std::nullopt, helper.verdict(), helper.earned(), {} };
    }
    return { int(answer->pagePoints.size()), PdfRewrite::Verdict::fine, true, answer->pagePoints };
}

// Sessions alive on the main thread, for the teardown.
QSet<PdfRenderSession *> &sessions()
{
    // There is no mutex, so sessions must be made, stopped and destroyed on the main thread.
    static QSet<PdfRenderSession *> alive;
    return alive;
}

// Lets go of a helper without waiting for it: killed, and reaped once it has ended.
void reap(QProcess *process)
{
    // Cuts the owner's connections first, so its slots no longer hear of this process, and then
    // the parent, so the owner's destruction does not take the process along.
    process->disconnect();
    process->setParent(nullptr);
    const auto reaped = [process] {
        --running;
        // Deferred because reap can run inside a signal of this very process.
        process->deleteLater();
    };
    // A process that has already ended sends no further finished signal, so it is cleaned up
    // directly.
    if (process->state() == QProcess::NotRunning) {
        reaped();
        return;
    }
    // Connected before the kill, so that the end cannot be missed.
    QObject::connect(process, &QProcess::finished, process, reaped);
    process->kill();
}

// The helper started ahead (main thread).
QPointer<QProcess> &spare()
{
    static QPointer<QProcess> waiting;
    return waiting;
}

// The spare, when one waits ready for its document; the caller owns it from now on.
QProcess *takeSpare(QObject *owner)
{
    QProcess *process = spare();
    // Cleared before the state is looked at, so that a helper found unusable is not offered again.
    spare().clear();
    if (!process)
        return nullptr;
    // A helper still starting is turned away as well; the caller then starts its own.
    if (process->state() != QProcess::Running) {
        reap(process);
        return nullptr;
    }
    // Drops the handlers set by prepareSpare, which would otherwise reap a helper that now belongs
    // to the session.
    process->disconnect();
    process->setParent(owner);
    return process;
}

} // namespace

Limits limits()
{
    const std::lock_guard lock(settings().mutex);
    return settings().limits;
}

void setLimits(const Limits &limits)
{
    const std::lock_guard lock(settings().mutex);
    settings().limits = limits;
}

QString defaultProgram()
{
    // Worked out on the first call and kept, as the place of the loaded module does not change.
    static const QString path = [] {
        // The file this code was loaded from: the kit's library, or the program it is linked
        // into (whose map entry has no name).
        Dl_info info {};
        link_map *map = nullptr;
        QString module;
        if (dladdr1(reinterpret_cast<void *>(&defaultProgram), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP)
            && map && map->l_name && map->l_name[0]) {
            module = QFile::decodeName(map->l_name);
        } else {
            module = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        }
        // For a module at /opt/app/lib/libkit.so this gives
        // /opt/app/lib/nimbrapro/nimbra-pdf-render.
        return QFileInfo(module).absoluteDir().filePath(QStringLiteral("nimbrapro/nimbra-pdf-render"));
    }();
    return path;
}

QString program()
{
    {
        // The lock ends with this block, so the default path is looked up without it.
        const std::lock_guard lock(settings().mutex);
        if (!settings().program.isEmpty())
            return settings().program;
    }
    return defaultProgram();
}

void setProgram(const QString &path)
{
    // An empty path restores the default.
    const std::lock_guard lock(settings().mutex);
    settings().program = path;
}

// --- AnswerReader ---------------------------------------------------------------------------

bool AnswerReader::fail()
{
    // Final for this reader: readWith does not enter its loop again, though answers queued earlier
    // can still be taken.
    m_broken = true;
    m_picture = QImage();
    m_numbers.clear();
    return false;
}

bool AnswerReader::beginAnswer()
{
    m_kind = Protocol::Answer(qFromLittleEndian<quint32>(m_header));
    m_length = qFromLittleEndian<quint32>(m_header + 4);
    // Reset for the header of the next answer; from here m_inAnswer marks the answer as begun.
    m_headerRead = 0;
    m_inAnswer = true;
    m_numbers.clear();
    m_pixelsRead = 0;
    switch (m_kind) {
    case Protocol::Answer::opened:
        // Four bytes of count and eight a page: 12 is the least, for one page, and two pages need
        // 4 + 8 * 2 = 20.
        if (m_length < 12 || m_length > 4 + 8 * quint32(PdfRewrite::MaxPages) || (m_length - 4) % 8 != 0)
            return fail();
        m_numbersLength = m_length;
        return true;
    case Protocol::Answer::page:
        if (m_length < 12 || m_length > Protocol::MaxAnswerBytes)
            return fail();
        // The first 12 bytes hold page number, width and height; pixels make up the rest of the
        // length.
        m_numbersLength = 12;
        return true;
    case Protocol::Answer::checked:
    case Protocol::Answer::refused:
        if (m_length != 4)
            return fail();
        m_numbersLength = 4;
        return true;
    }
    return fail();
}

bool AnswerReader::finishAnswer()
{
    const auto number = [this](int index) { return qFromLittleEndian<quint32>(m_numbers.constData() + 4 * index); };
    Answer answer;
    answer.kind = m_kind;
    switch (m_kind) {
    case Protocol::Answer::opened: {
        const quint32 pages = number(0);
        // The stated count must match the length before it drives the loop below, which would
        // otherwise index past the numbers read.
        if (pages < 1 || pages != (m_length - 4) / 8)
            return fail();
        constexpr double MaxHundredths = PdfRewrite::MaxPageSide * 100;
        for (quint32 page = 0; page < pages; ++page) {
            const quint32 width = number(1 + 2 * int(page));
            const quint32 height = number(2 + 2 * int(page));
            if (width == 0 || height == 0 || width > MaxHundredths || height > MaxHundredths)
                return fail();
            answer.pagePoints.append(QSizeF(width / 100.0, height / 100.0));
        }
        break;
    }
    case Protocol::Answer::page:
        answer.page = number(0);
        answer.picture = std::move(m_picture);
        m_picture = QImage();
        break;
    case Protocol::Answer::checked:
        answer.page = number(0);
        break;
    case Protocol::Answer::refused:
        switch (Protocol::Refusal(number(0))) {
        case Protocol::Refusal::tooLarge:
            answer.refusal = PdfRewrite::Verdict::tooLarge;
            break;
        case Protocol::Refusal::unreadable:
            answer.refusal = PdfRewrite::Verdict::unreadable;
            break;
        default:
            return fail();
        }
        break;
    }
    // Reached with a fully checked answer; the failing paths above leave nothing in the queue.
    m_answers.push_back(std::move(answer));
    m_inAnswer = false;
    m_numbers.clear();
    return true;
}

template<class Read> bool AnswerReader::readWith(Read read)
{
    while (!m_broken) {
        if (!m_inAnswer) {
            const qint64 got = read(m_header + m_headerRead, Protocol::HeaderBytes - m_headerRead);
            // Nothing to read now is not an error: the bytes had so far stay in m_header for the
            // next call.
            if (got <= 0)
                return true;
            m_headerRead += quint32(got);
            if (m_headerRead == Protocol::HeaderBytes && !beginAnswer())
                return false;
            continue;
        }
        if (quint32(m_numbers.size()) < m_numbersLength) {
            const qsizetype had = m_numbers.size();
            m_numbers.resize(m_numbersLength);
            const qint64 got = read(m_numbers.data() + had, m_numbersLength - quint32(had));
            // Trimmed to the bytes that came, since the size is what tells how many are still
            // wanted. A failed read counts as none.
            m_numbers.resize(had + std::max<qint64>(0, got));
            if (got <= 0)
                return true;
            if (quint32(m_numbers.size()) < m_numbersLength)
                continue;
            if (m_kind != Protocol::Answer::page) {
                if (!finishAnswer())
                    return false;
                continue;
            }
            // A page: its size is known, and it must be what the length says.
            const quint32 width = qFromLittleEndian<quint32>(m_numbers.constData() + 4);
            const quint32 height = qFromLittleEndian<quint32>(m_numbers.constData() + 8);
            if (width == 0 || height == 0 || width > Protocol::MaxPictureSide || height > Protocol::MaxPictureSide
                || quint64(width) * height > Protocol::MaxPicturePixels
                || quint64(m_length) != 12 + quint64(width) * height * Protocol::PixelBytes)
                return fail();
            m_picture = QImage(int(width), int(height), QImage::Format_RGB32);
            // The pixels are read as one run through bits(), so rows must follow each other
            // without padding.
            if (m_picture.isNull() || m_picture.bytesPerLine() != qsizetype(width) * Protocol::PixelBytes)
                return fail();
            continue;
        }
        const quint32 pixelBytes = m_length - 12;
        const qint64 got = read(reinterpret_cast<char *>(m_picture.bits()) + m_pixelsRead, pixelBytes - m_pixelsRead);
        if (got <= 0)
            return true;
        m_pixelsRead += quint32(got);
        if (m_pixelsRead == pixelBytes && !finishAnswer())
            return false;
    }
    return false;
}

bool AnswerReader::readFrom(QIODevice &device)
{
    return readWith([&device](char *into, qint64 most) { return device.read(into, most); });
}

bool AnswerReader::readFrom(const QByteArray &bytes)
{
    qsizetype offset = 0;
    return readWith([&bytes, &offset](char *into, qint64 most) {
        const qint64 count = std::min<qint64>(most, bytes.size() - offset);
        if (count > 0)
            std::memcpy(into, bytes.constData() + offset, size_t(count));
        offset += qsizetype(std::max<qint64>(count, 0));
        return count;
    });
}

std::optional<Answer> AnswerReader::take()
{
    if (m_answers.empty())
        return std::nullopt;
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

// --- blocking requests -----------------------------------------------------------------------

std::optional<Checked> knownVerdict(const QByteArray &pdf)
{
    return verdictFor(Crypto::sha256(pdf));
}

// Opens the document in a helper, has its pages checked and keeps the verdict by digest, so that a
// second ask for the same bytes needs no helper.
Checked check(const QByteArray &pdf, const CancelFlag &cancelled, const QSize &firstPageBox)
{
    if (pdf.isEmpty())
        return {};
    // Answered before the digest is taken, so an oversized document is not hashed and leaves no
    // entry.
    if (pdf.size() > PdfRewrite::MaxFileBytes)
        return { PdfRewrite::Verdict::tooLarge, 0 };
    const QByteArray digest = Crypto::sha256(pdf);
    if (const std::optional<Checked> known = verdictFor(digest))
        return *known;

    BlockingHelper helper(cancelled);
    const Opening opening = openIn(helper, pdf);
    Checked checked { opening.verdict, 0 };
    // Stays true while the outcome stems from the document. A cancellation at the third page makes
    // it false: the caller gets a verdict, but it is not kept.
    bool earned = opening.earned;
    if (opening.pages) {
        // One request covers the whole document; the answers then come page by page, starting at
        // 0.
        helper.send(numbersRequest(Protocol::Request::check,
            { quint32(PageWidth), 0, boxSide(firstPageBox.width()), boxSide(firstPageBox.height()) }));
        for (int page = 0; page < *opening.pages && checked.verdict == PdfRewrite::Verdict::fine; ++page) {
            const std::optional<Answer> answer = helper.next();
            if (answer && answer->kind == Protocol::Answer::checked && answer->page == quint32(page))
                continue;
            if (answer && answer->kind == Protocol::Answer::refused) {
                // The loop condition sees the new verdict and ends the loop. The refusal is kept,
                // as earned is still true from the opening.
                checked.verdict = answer->refusal;
                continue;
            }
            if (answer)
                helper.unexpected();
            checked.verdict = helper.verdict();
            earned = helper.earned();
        }
        // The count stays 0 unless the pages have all passed.
        if (checked.verdict == PdfRewrite::Verdict::fine)
            checked.pageCount = *opening.pages;
        // The first page for the view, when asked; a document without it still passed.
        if (checked.verdict == PdfRewrite::Verdict::fine && (firstPageBox.width() > 0 || firstPageBox.height() > 0)) {
            // A timeout, cancellation or odd answer here changes neither checked nor earned; there
            // is just no prepared page.
            const std::optional<Answer> answer = helper.next();
            if (answer && answer->kind == Protocol::Answer::page && answer->page == 0
                && fitsBox(answer->picture, firstPageBox)) {
                PreparedFirstPage &prepared = preparedPage();
                const std::lock_guard lock(prepared.mutex);
                // Digest and page change under one lock, so a reader cannot pair a digest with
                // another document's page.
                prepared.digest = digest;
                prepared.page = { opening.pagePoints, answer->picture };
            }
        }
    }
    if (earned)
        keepVerdict(digest, checked);
    return checked;
}

std::optional<FirstPage> preparedFirstPage(const QByteArray &pdf)
{
    const QByteArray digest = Crypto::sha256(pdf);
    PreparedFirstPage &prepared = preparedPage();
    const std::lock_guard lock(prepared.mutex);
    // stopAll leaves the digest empty; otherwise a page is handed out just for the very bytes it
    // was drawn from.
    if (prepared.digest.isEmpty() || prepared.digest != digest)
        return std::nullopt;
    return prepared.page;
}

// Returns a null image on failure. The reason goes to `verdict`, which may be null when the caller
// does not need it.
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
    const QByteArray digest = Crypto::sha256(pdf);
    // A bad verdict spares the helper; a fine one does not end the call, since the page still has
    // to be drawn.
    if (const std::optional<Checked> known = verdictFor(digest); known && known->verdict != PdfRewrite::Verdict::fine)
        return result(known->verdict);

    BlockingHelper helper(cancelled);
    // A refusal the document earned here is its verdict everywhere.
    const auto refused = [&](PdfRewrite::Verdict why, bool earned) {
        if (earned)
            keepVerdict(digest, { why, 0 });
        return result(why);
    };
    const Opening opening = openIn(helper, pdf);
    if (!opening.pages)
        return refused(opening.verdict, opening.earned);
    // Three pages allow 0 to 2. A page past the end is the caller's mistake, so it is not kept
    // against the document.
    if (page >= *opening.pages)
        return result(PdfRewrite::Verdict::unreadable);
    helper.send(
        numbersRequest(Protocol::Request::draw, { quint32(page), boxSide(box.width()), boxSide(box.height()) }));
    const std::optional<Answer> answer = helper.next();
    if (!answer)
        return refused(helper.verdict(), helper.earned());
    if (answer->kind == Protocol::Answer::refused)
        return refused(answer->refusal, true);
    if (answer->kind != Protocol::Answer::page || answer->page != quint32(page) || !fitsBox(answer->picture, box)) {
        helper.unexpected();
        return refused(helper.verdict(), helper.earned());
    }
    // No fine verdict is kept here, because the other pages were not looked at.
    return result(PdfRewrite::Verdict::fine, answer->picture);
}

// Starts at most one helper ahead and leaves it waiting; PdfRenderSession::open takes it through
// takeSpare.
void prepareSpare()
{
    if (spare())
        return;
    auto *process = new QProcess;
    ++running;
    // Set before the start, so that a handler running during the start finds the spare and clears
    // it.
    spare() = process;
    // A spare that ends by itself is not taken.
    QObject::connect(process, &QProcess::finished, process, [process] {
        if (spare() == process)
            spare().clear();
        reap(process);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // Other errors are left alone here; a crash also brings finished, whose handler does the
        // cleanup.
        if (error != QProcess::FailedToStart)
            return;
        if (spare() == process)
            spare().clear();
        reap(process);
    });
    startHelper(*process);
}

void stopAll()
{
    // Moved on first: blocking runs compare it between their short waits and end themselves,
    // without recording a verdict.
    ++stopGeneration;
    if (QProcess *waiting = spare()) {
        spare().clear();
        reap(waiting);
    }
    // A copy, so that the walk does not depend on the set staying unchanged.
    const QSet<PdfRenderSession *> alive = sessions();
    for (PdfRenderSession *session : alive)
        session->stop();
    {
        const std::lock_guard lock(preparedPage().mutex);
        preparedPage().digest.clear();
        preparedPage().page = {};
    }
    const std::lock_guard lock(verdicts().mutex);
    verdicts().byDigest.clear();
}

int runningCount()
{
    return running.load();
}

} // namespace PdfHelper

// --- PdfRenderSession --------------------------------------------------------------------------

PdfRenderSession::PdfRenderSession(QObject *parent)
    : QObject(parent)
    , m_watchdog(new QTimer(this))
{
    m_watchdog->setSingleShot(true);
    // Runs out when one awaited answer takes too long; this is judged as too large, just as in the
    // blocking calls.
    connect(m_watchdog, &QTimer::timeout, this, [this] { fail(PdfRewrite::Verdict::tooLarge); });
    PdfHelper::sessions().insert(this);
}

PdfRenderSession::~PdfRenderSession()
{
    // stop() emits nothing and does not wait, so the helper may outlive the session until it is
    // reaped.
    PdfHelper::sessions().remove(this);
    stop();
}

void PdfRenderSession::open(const QByteArray &pdf, const QSize &firstPageBox)
{
    // Lets go of the former helper first, so answers about an earlier document no longer reach
    // this session.
    stop();
    if (pdf.isEmpty() || pdf.size() > PdfRewrite::MaxFileBytes) {
        const PdfRewrite::Verdict verdict
            = pdf.isEmpty() ? PdfRewrite::Verdict::unreadable : PdfRewrite::Verdict::tooLarge;
        // Sent on a later turn, so that open() does not signal before it has returned. With the
        // session as context, nothing is sent once it is destroyed.
        QTimer::singleShot(0, this, [this, verdict] { emit failed(verdict); });
        return;
    }
    // A fresh reader, so that half an answer from the former helper is not joined to this one's
    // output.
    m_reader = PdfHelper::AnswerReader();
    // A helper started ahead has loaded already.
    m_process = PdfHelper::takeSpare(this);
    // A spare is already running and counted, so both the count and the start are skipped for it.
    const bool started = m_process != nullptr;
    if (!started) {
        m_process = new QProcess(this);
        ++PdfHelper::running;
    }
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PdfRenderSession::readAnswers);
    connect(m_process, &QProcess::finished, this, &PdfRenderSession::ended);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(PdfRewrite::Verdict::unreadable);
    });
    // The connections come first because a failure may be signalled from within the start; fail()
    // then clears m_process, which the next test catches.
    if (!started)
        PdfHelper::startHelper(*m_process);
    if (!m_process)
        return; // it failed at once
    // Holds back queued draws until the page sizes are known.
    m_opening = true;
    PdfHelper::sendOpen(*m_process, pdf);
    if (firstPageBox.width() > 0 || firstPageBox.height() > 0) {
        // Every document has a first page; the helper draws it right after it has opened.
        m_inFlight = Request { 0, firstPageBox };
        // Written without waiting for the opening. As m_inFlight is already set, readAnswers
        // expects this page and sendNext holds other requests back.
        m_process->write(PdfHelper::numbersRequest(PdfHelperProtocol::Request::draw,
            { 0, PdfHelper::boxSide(firstPageBox.width()), PdfHelper::boxSide(firstPageBox.height()) }));
    }
    armWatchdog();
}

void PdfRenderSession::draw(int page, const QSize &box)
{
    // The sizes are empty until the document has opened, so a draw asked for before opened() is
    // dropped, not queued.
    if (page < 0 || page >= m_pagePoints.size())
        return;
    m_queue.push_back({ page, box });
    sendNext();
}

void PdfRenderSession::clearQueue()
{
    // A request already sent is left alone, and its page is still delivered.
    m_queue.clear();
}

// Returns the session to its idle state without a signal; with no helper running it just clears
// the leftovers.
void PdfRenderSession::stop()
{
    m_watchdog->stop();
    m_queue.clear();
    m_inFlight.reset();
    m_opening = false;
    m_pagePoints.clear();
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    // Reaped once it has ended: the main thread never waits for it.
    PdfHelper::reap(process);
}

void PdfRenderSession::sendNext()
{
    // One request is out at a time, so an answer can be matched to m_inFlight, and clearQueue can
    // still drop those that wait.
    if (!m_process || m_opening || m_inFlight || m_queue.empty())
        return;
    m_inFlight = m_queue.front();
    m_queue.pop_front();
    m_process->write(PdfHelper::numbersRequest(PdfHelperProtocol::Request::draw,
        { quint32(m_inFlight->page), PdfHelper::boxSide(m_inFlight->box.width()),
            PdfHelper::boxSide(m_inFlight->box.height()) }));
    armWatchdog();
}

void PdfRenderSession::armWatchdog()
{
    // Starting a running timer restarts it, so each awaited answer gets the full time.
    m_watchdog->start(PdfHelper::limits().answerMilliseconds);
}

void PdfRenderSession::readAnswers()
{
    if (!m_process)
        return;
    // The result is not used here, because answers completed before a break are handed out first;
    // isBroken() is asked after the loop.
    m_reader.readFrom(*m_process);
    // Tested on each turn, because a slot called from the signals below may stop the session.
    while (m_process) {
        std::optional<PdfHelper::Answer> answer = m_reader.take();
        if (!answer)
            break;
        if (answer->kind == PdfHelperProtocol::Answer::refused) {
            fail(answer->refusal);
            return;
        }
        if (m_opening && answer->kind == PdfHelperProtocol::Answer::opened) {
            m_opening = false;
            // The timer still runs from open(): it is restarted for the first page, or stopped
            // when nothing more is awaited.
            if (m_inFlight)
                armWatchdog(); // the first page's own time
            else
                m_watchdog->stop();
            m_pagePoints = answer->pagePoints;
            emit opened();
            // Sends a draw queued by a slot of opened(); with the first page still in flight it
            // does nothing.
            sendNext();
            continue;
        }
        if (m_inFlight && answer->kind == PdfHelperProtocol::Answer::page && answer->page == quint32(m_inFlight->page)
            && PdfHelper::fitsBox(answer->picture, m_inFlight->box)) {
            // Copied because sendNext may put the next request into m_inFlight before the signal
            // goes out.
            const Request done = *m_inFlight;
            m_inFlight.reset();
            // Must come before sendNext, which starts the timer again when another request is
            // sent.
            m_watchdog->stop();
            // The next request goes out before the view takes this page.
            sendNext();
            emit pageDrawn(done.page, answer->picture, done.box);
            continue;
        }
        // Whatever was not asked for ends the session: another page's picture, one larger than its
        // box, or a second opening.
        fail(PdfRewrite::Verdict::unreadable);
        return;
    }
    if (m_reader.isBroken())
        fail(PdfRewrite::Verdict::unreadable);
}

void PdfRenderSession::ended()
{
    if (!m_process)
        return;
    // The last output may still complete an answer. Reading it can also fail or stop the session,
    // hence the second test.
    readAnswers();
    if (!m_process)
        return;
    // Killed by its limits or crashed on the document: too large; ended without the answer
    // asked for: unreadable.
    fail(m_process->exitStatus() == QProcess::CrashExit ? PdfRewrite::Verdict::tooLarge
                                                        : PdfRewrite::Verdict::unreadable);
}

void PdfRenderSession::fail(PdfRewrite::Verdict verdict)
{
    // Stops before the signal, so that a slot may open another document at once without having it
    // torn down afterwards.
    stop();
    emit failed(verdict);
}

} // namespace NimbraPro
