/*
 * Turns a crash of the process into one small file and, at a later start, into a JSON report
 * posted to the service. Two entry points write the file: signalHandler(), which works from text
 * that prepare() laid out beforehand, and terminateHandler(), which builds the report as JSON
 * right away. sendStoredReport() runs in ordinary context: it parses the file, moves the report
 * into the user defaults and posts it, and a 2xx reply removes it. The handlers work on shared
 * globals, so prepare() has to run before they are registered; with no prepared path nothing is
 * written.
 */
#include "CrashHandler.h"

#include "DeviceModel.h"
#include "JsonSerialization.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "RequestLog.h"
#include "ServiceURLs.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

namespace NimbraPro {

// installHandlers() and uninstallHandlers() both walk this table. A signal added here also needs a
// text in crashReason() and a larger array size in the class declaration.
const int CrashHandler::caughtSignals[6] = { SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE };

namespace {

// Both writers start the file with this line, and readPendingReport() rejects a file that doesn't
// begin with it.
constexpr const char *reportHeader = "nimbra-crash-report 1\n";
constexpr int maxFrames = 128;
// Bounds the reference in a signal report: 1024 UTF-16 units become at most 4096 hex digits.
constexpr int maxReferenceUnits = 1024;

// Everything the signal handler needs, prepared in ordinary context.
struct Prepared
{
    // Fixed arrays rather than strings, so the signal handler can read them without allocating. An
    // empty path means prepare() has not run, and both writers then give up.
    char path[4096] = {};
    char temporaryPath[4096] = {};
    char model[256] = {};
    char osVersion[256] = {};
};

Prepared prepared;
// Indexed by signal number, not by position in caughtSignals, so signalHandler() finds the earlier
// action directly from its argument.
struct sigaction previousActions[NSIG];
bool installed = false;
std::terminate_handler previousTerminate = nullptr;
// Set by the first reported signal and not cleared again, so a second fault while the report is
// being written skips the writing and goes straight on to the earlier handler.
volatile sig_atomic_t handlingSignal = 0;
// Atomic because several threads may reach std::terminate at once; the first to set it writes the
// report.
std::atomic<bool> handlingException { false };
// Where the C++ runtime called the terminate handler; see firstFrameBelowReporter().
std::atomic<void *> terminateCaller { nullptr };

// Cuts the text to capacity - 1 bytes and always ends it with a zero: a 256-byte field keeps 255
// bytes. Newlines become spaces because the signal report is read back line by line, and a newline
// inside the model would start a false header line.
void copyText(char *target, size_t capacity, const QByteArray &text)
{
    QByteArray clean = text;
    clean.replace('\n', ' ');
    const size_t length = std::min(capacity - 1, size_t(clean.size()));
    std::memcpy(target, clean.constData(), length);
    target[length] = '\0';
}

// --- async-signal-safe writing ----------------------------------------------

void writeAll(int fd, const char *data, size_t length)
{
    // write() may take fewer bytes than asked: if 4 of 10 go out, the next round starts at the
    // fifth byte with 6 left. An error or a zero result ends the loop, which would otherwise not
    // advance.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Formats by hand because printf-style functions are not async-signal-safe. Digits are filled in
// from the end of the buffer: for 11 the ones go to index 23 and 22, and two bytes from index 22
// are written. 24 bytes hold the 20 characters of the longest 64-bit value with its sign.
void writeNumber(int fd, long value)
{
    char digits[24];
    int position = sizeof digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long valid, whose positive value does not
    // fit in a long.
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Runs at least once, so that zero is written as "0" and not as nothing.
    do {
        digits[--position] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        digits[--position] = '-';
    writeAll(fd, digits + position, sizeof digits - size_t(position));
}

// Writes the global encryptedId as four hex digits per UTF-16 unit, so no text conversion is
// needed in the handler and no character can break the line format. "A" is 0x0041 and becomes
// "0041"; readPendingReport() turns each group of four back into one unit.
void writeReferenceHex(int fd)
{
    static const char hex[] = "0123456789abcdef";
    const QChar *units = encryptedId.constData();
    const qsizetype count = std::min<qsizetype>(encryptedId.size(), maxReferenceUnits);
    char buffer[4];
    for (qsizetype index = 0; index < count; ++index) {
        const char16_t unit = units[index].unicode();
        buffer[0] = hex[(unit >> 12) & 0xF];
        buffer[1] = hex[(unit >> 8) & 0xF];
        buffer[2] = hex[(unit >> 4) & 0xF];
        buffer[3] = hex[unit & 0xF];
        writeAll(fd, buffer, 4);
    }
}

// The index of the first frame that is not the reporting code's own. `caller` is where the
// reporting code was entered from: the signal's return trampoline (or a handler of the host's
// that called ours), or the C++ runtime's terminate call; the frames before it are the
// handler's. An abort that follows an uncaught exception passes through both, so the deeper
// one counts. Without either in the trace every frame is the handler's: none is listed, so a
// crash in the host's code never looks like the kit's. Async-signal-safe.
int firstFrameBelowReporter(void *const *frames, int count, const void *caller)
{
    const void *const terminating = terminateCaller.load();
    // Starts at count, the answer for "no match". The loop does not stop at a match, so the last
    // one wins: with the caller at index 3 and the terminate call at index 6, the result is 6.
    int first = count;
    for (int index = 0; index < count; ++index) {
        if (frames[index] == caller || (terminating && frames[index] == terminating))
            first = index;
    }
    return first;
}

// Writes the report as text lines: the header, "kind signal", then "signal 11" and the like, each
// a key and a value parted by one space, and after "stack" one line per frame. readPendingReport()
// depends on this layout, so the two must change together.
void writeSignalReport(int signal, const void *caller)
{
    if (prepared.path[0] == '\0')
        return;
    // The text goes to a temporary file that is renamed at the end, so a process that dies halfway
    // leaves no half-written report under the real path. Mode 0600 lets only the owner read it.
    const int fd = ::open(prepared.temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, reportHeader);
    writeText(fd, "kind signal\nsignal ");
    writeNumber(fd, signal);
    writeText(fd, "\nmodel ");
    writeText(fd, prepared.model);
    writeText(fd, "\nos ");
    writeText(fd, prepared.osVersion);
    writeText(fd, "\nreference ");
    writeReferenceHex(fd);
    writeText(fd, "\nstack\n");
    void *frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    const int first = firstFrameBelowReporter(frames, count, caller);
    // Writes the lines straight to the file, without the memory that backtrace_symbols() would
    // allocate. When no frame matched, first equals count and the stack section stays empty.
    backtrace_symbols_fd(frames + first, count - first, fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(prepared.temporaryPath, prepared.path);
}

// Declared ahead because handleBrokenPipe() calls it, while its body has to name signalHandler(),
// which is defined further down.
bool isOurs(const struct sigaction &action);

// Ends the process the way the system would have without a handler. While a handler for this
// signal runs, the signal is blocked in that thread, so the raised one takes effect once the
// handler returns.
void restoreDefaultAndRaise(int signal)
{
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
}

// A broken pipe is no crash: a host that handles or ignores it lives on, so it gets no report
// and the handler it had runs as if the kit were not there.
void handleBrokenPipe(const struct sigaction &previous, siginfo_t *info, void *context)
{
    // sa_sigaction and sa_handler may share storage; the SA_SIGINFO flag tells which of the two is
    // valid, so it is tested before either is used.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction && !isOurs(previous))
            previous.sa_sigaction(SIGPIPE, info, context);
        return;
    }
    // Returning is enough to keep the signal ignored: the write that caused it fails with EPIPE
    // and the host goes on.
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler && previous.sa_handler != SIG_DFL) {
        previous.sa_handler(SIGPIPE);
        return;
    }
    restoreDefaultAndRaise(SIGPIPE);
}

// Runs for each caught signal. SIGPIPE branches off first and gets no report; for the others the
// report is written before the earlier handler is called, since that handler may end the process
// itself.
void signalHandler(int signal, siginfo_t *info, void *context)
{
    const struct sigaction &previous = previousActions[signal];
    const bool previousHasInfo = (previous.sa_flags & SA_SIGINFO) != 0;
    if (signal == SIGPIPE) {
        handleBrokenPipe(previous, info, context);
        return;
    }
    if (!handlingSignal) {
        handlingSignal = 1;
        // The return address has to be taken here, in the handler's own frame. Taken inside
        // writeSignalReport() it would point into this function, and the kit's own frame would be
        // listed as part of the crash.
        writeSignalReport(signal, __builtin_return_address(0));
    }
    if (previousHasInfo) {
        if (previous.sa_sigaction && !isOurs(previous))
            previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
    }
    // Reached when the earlier handler returns or there was none. It also applies where the
    // earlier action was to ignore the signal.
    restoreDefaultAndRaise(signal);
}

// Calling an earlier action that is this same handler would recurse without end, so callers check
// here first.
bool isOurs(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == signalHandler;
}

// --- uncaught exceptions ------------------------------------------------------

QString demangledCurrentExceptionType()
{
    // Gives the type of the exception being handled, also for thrown values that do not derive
    // from std::exception.
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("std::terminate");
    int status = 0;
    char *name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails, so the report still carries a type.
    const QString text = QString::fromUtf8(status == 0 && name ? name : type->name());
    std::free(name);
    return text;
}

// Writes a finished report where a crash leaves it, replacing what is there.
void writePendingJson(const QByteArray &json)
{
    // Uses the same path and temporary file as the signal report, so whichever is written last is
    // the one found at the next start. The "kind" line tells the reader which format follows.
    if (prepared.path[0] == '\0')
        return;
    const int fd = ::open(prepared.temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, reportHeader);
    writeText(fd, "kind exception\n");
    writeAll(fd, json.constData(), size_t(json.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(prepared.temporaryPath, prepared.path);
}

// The current thread's call stack from `caller` on (see firstFrameBelowReporter()).
QStringList callStackBelow(const void *caller)
{
    void *frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    const int first = firstFrameBelowReporter(frames, count, caller);
    QStringList lines;
    // No frame of the reporting code's caller was found, so the stack is left empty rather than
    // filled with the handler's own frames.
    if (first >= count)
        return lines;
    char **symbols = backtrace_symbols(frames + first, count - first);
    if (!symbols)
        return lines;
    for (int index = 0; index < count - first; ++index)
        lines.append(QString::fromUtf8(symbols[index]));
    // backtrace_symbols() returns the pointers and their texts in one allocated block, so freeing
    // the array frees the lines too; they have been copied by then.
    std::free(symbols);
    return lines;
}

void terminateHandler()
{
    // Stored before anything else, because firstFrameBelowReporter() compares frames with it, both
    // for this report and for the abort signal that may follow.
    terminateCaller.store(__builtin_return_address(0));
    const std::exception_ptr current = std::current_exception();
    // Without a current exception, as on a direct call of std::terminate, nothing is written here.
    if (current && !handlingException.exchange(true)) {
        std::optional<QString> reason;
        try {
            // An exception_ptr gives no access to its object, so the exception is thrown again to
            // read what(). For a type outside std::exception the reason stays empty and the report
            // says "No reason".
            std::rethrow_exception(current);
        } catch (const std::exception &exception) {
            reason = QString::fromUtf8(exception.what());
        } catch (...) { }
        const QVariantMap report = CrashHandler::handleException(
            demangledCurrentExceptionType(), reason, QVariantMap(), callStackBelow(terminateCaller.load()));
        if (const std::optional<QByteArray> json = JsonSerialization::data(RequestLog::redacted(report)))
            writePendingJson(*json);
        else
            qWarning("Failed to save crash log to UserDefaults: the report is no JSON");
    }
    if (previousTerminate)
        previousTerminate();
    // A terminate handler must not return, so the process is aborted if the earlier handler does.
    std::abort();
}

// Does ahead of time the work that allocates or asks the system, so the signal handler only has to
// copy bytes. The temporary file lies beside the final one, which keeps the rename within one
// directory.
void prepare()
{
    const QByteArray path = CrashHandler::pendingReportPath().toLocal8Bit();
    copyText(prepared.path, sizeof prepared.path, path);
    copyText(prepared.temporaryPath, sizeof prepared.temporaryPath, path + ".tmp");
    copyText(prepared.model, sizeof prepared.model, crashDeviceModelName().toUtf8());
    copyText(prepared.osVersion, sizeof prepared.osVersion, crashSystemName().toUtf8());
    // The first backtrace loads the unwinder; do it here rather than inside a signal handler.
    void *frames[4];
    backtrace(frames, 4);
}

// An alternate stack, so a stack overflow can still be reported (installing thread only).
void ensureAlternateStack()
{
    stack_t current;
    // An alternate stack that the thread already has is kept, since the host may rely on it.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    // Static because the system goes on using this memory after the function has returned.
    static char alternateStack[64 * 1024];
    stack_t stack;
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

// The fields that exception and signal reports share, taken from the running process. For a signal
// report read at a later start, readPendingReport() therefore overwrites the model, system and
// reference.
QVariantMap baseReport()
{
    return QVariantMap {
        { QStringLiteral("Device Model"), crashDeviceModelName() },
        { QStringLiteral("OS Version"), crashSystemName() },
        { QStringLiteral("initiated_source"), QLatin1String(DefaultInitiatedSource) },
        { QStringLiteral("initiated_source_version"), QLatin1String(DefaultInitiatedSourceVersion) },
        { QStringLiteral("reference"), encryptedId },
    };
}

// Reads a report left by a crash; none when the file is no report.
std::optional<QVariantMap> readPendingReport(const QByteArray &content)
{
    if (!content.startsWith(reportHeader))
        return std::nullopt;
    QByteArray rest = content.mid(qsizetype(std::strlen(reportHeader)));
    if (rest.startsWith("kind exception\n")) {
        // 15 is the length of "kind exception\n"; the rest of the file is the JSON object.
        const QJsonDocument document = QJsonDocument::fromJson(rest.mid(15));
        if (!document.isObject())
            return std::nullopt;
        return document.object().toVariantMap();
    }
    if (!rest.startsWith("kind signal\n"))
        return std::nullopt;
    // The first match is the real separator, because copyText() left no newline in the values
    // before it. Its 7 characters are skipped to reach the first frame.
    const qsizetype stackStart = rest.indexOf("\nstack\n");
    if (stackStart < 0)
        return std::nullopt;
    const QList<QByteArray> header = rest.left(stackStart).split('\n');
    const QStringList stack = QString::fromUtf8(rest.mid(stackStart + 7)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int signal = 0;
    QString model;
    QString osVersion;
    QString reference;
    for (const QByteArray &line : header) {
        // Splits at the first space only, so a value may hold spaces itself. The "kind" line
        // matches no key below and is passed over.
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "signal") {
            signal = value.toInt();
        } else if (key == "model") {
            model = QString::fromUtf8(value);
        } else if (key == "os") {
            osVersion = QString::fromUtf8(value);
        } else if (key == "reference") {
            // Rebuilds one UTF-16 unit from each four digits: "00410042" gives "AB". An incomplete
            // group at the end is dropped.
            for (qsizetype index = 0; index + 4 <= value.size(); index += 4)
                reference += QChar(char16_t(value.mid(index, 4).toUShort(nullptr, 16)));
        }
    }
    // toInt() gives 0 for text that is no number, so a missing or damaged signal line makes the
    // whole file no report.
    if (signal <= 0)
        return std::nullopt;
    QVariantMap report = CrashHandler::handleSignal(signal, stack);
    // handleSignal() filled these in from the current process; the values that the crashed process
    // wrote take their place.
    report.insert(QStringLiteral("Device Model"), model);
    report.insert(QStringLiteral("OS Version"), osVersion);
    report.insert(QStringLiteral("reference"), reference);
    return report;
}

} // namespace

QString CrashHandler::pendingReportPath()
{
    return UserDefaults::standard().filePath() + QStringLiteral(".crash");
}

void CrashHandler::installHandlers()
{
    // Runs before the check so that a repeated call still refreshes the paths and texts, and
    // before registration so that the handlers find them filled in.
    prepare();
    if (installed)
        return;
    ensureAlternateStack();
    for (const int signal : caughtSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = signalHandler;
        // SA_SIGINFO selects the three-argument handler; SA_ONSTACK runs it on the alternate
        // stack, without which a stack overflow would leave it no room.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previousActions[signal]);
    }
    previousTerminate = std::set_terminate(terminateHandler);
    installed = true;
}

bool CrashHandler::handlersInstalled()
{
    return installed;
}

void CrashHandler::uninstallHandlers()
{
    if (!installed)
        return;
    for (const int signal : caughtSignals)
        ::sigaction(signal, &previousActions[signal], nullptr);
    // With the flag cleared below, a later installHandlers() registers again and records the
    // handlers in place at that time.
    std::set_terminate(previousTerminate);
    previousTerminate = nullptr;
    installed = false;
}

QString CrashHandler::crashReason(int signal)
{
    switch (signal) {
    case SIGILL:
        return QStringLiteral("Illegal instruction - illegal hardware instruction");
    case SIGABRT:
        return QStringLiteral("Abort signal - app called abort()");
    case SIGFPE:
        return QStringLiteral("Floating point exception");
    case SIGBUS:
        return QStringLiteral("Bus error - invalid memory access");
    case SIGSEGV:
        return QStringLiteral("Segmentation fault - illegal memory access");
    case SIGPIPE:
        return QStringLiteral("Broken pipe - write on a pipe with no readers");
    default:
        return QString();
    }
}

// Plain case-sensitive search in the raw symbol line. It also matches mangled names, where the
// namespace appears as "9NimbraPro", as well as a module path that contains the word.
QStringList CrashHandler::filteredStackTrace(const QStringList &callStackSymbols)
{
    QStringList lines;
    for (const QString &line : callStackSymbols) {
        if (line.contains(QLatin1String("NimbraPro")))
            lines.append(line);
    }
    return lines;
}

QVariantMap CrashHandler::handleException(const QString &name, const std::optional<QString> &reason,
    const QVariantMap &userInfo, const QStringList &callStackSymbols)
{
    QVariantMap report = baseReport();
    report.insert(QStringLiteral("Exception"), name);
    report.insert(QStringLiteral("Reason"), reason.value_or(QStringLiteral("No reason")));
    report.insert(QStringLiteral("User Info"), userInfo);
    report.insert(QStringLiteral("Filtered Stack Trace"), filteredStackTrace(callStackSymbols));
    return report;
}

QVariantMap CrashHandler::handleSignal(int signal, const QStringList &callStackSymbols)
{
    QVariantMap report = baseReport();
    report.insert(QStringLiteral("Signal"), signal);
    report.insert(QStringLiteral("Crash Reason"), crashReason(signal));
    report.insert(QStringLiteral("Filtered Stack Trace"), filteredStackTrace(callStackSymbols));
    return report;
}

bool CrashHandler::storeReport(const QVariantMap &report)
{
    // Reasons and stacks may quote a secret: the report goes through the log's redaction.
    const std::optional<QByteArray> json = JsonSerialization::data(RequestLog::redacted(report));
    if (!json) {
        qWarning("Failed to save crash log to UserDefaults: the report is no JSON");
        return false;
    }
    // Stored as JSON bytes under a single key, so a new report replaces the old one;
    // storedReport() parses the same bytes.
    UserDefaults::standard().set(QLatin1String(StorageKey), *json);
    UserDefaults::standard().synchronize();
    return true;
}

std::optional<QVariantMap> CrashHandler::storedReport()
{
    const QVariant stored = UserDefaults::standard().value(QLatin1String(StorageKey));
    if (!stored.isValid())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    // Unreadable content counts as no report, so nothing is posted; the entry stays until the next
    // storeReport() replaces it.
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "Failed to retrieve crash log from UserDefaults: " + error.errorString();
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

bool CrashHandler::collectPendingReport()
{
    QFile file(pendingReportPath());
    if (!file.exists())
        return false;
    std::optional<QVariantMap> report;
    if (file.open(QIODevice::ReadOnly))
        report = readPendingReport(file.readAll());
    file.close();
    // Removed whether or not it could be parsed, so a damaged file is not read again at each
    // start. The result is true only when a report was both parsed and stored.
    file.remove();
    return report && storeReport(*report);
}

void CrashHandler::sendStoredReport()
{
    // Comes first so that a fresh crash replaces an older stored report before sending. Its result
    // is not needed: a report left from an earlier failed attempt is sent even when there is no
    // new file.
    collectPendingReport();
    if (const std::optional<QVariantMap> report = storedReport())
        sendCrashReport(*report);
}

void CrashHandler::sendCrashReport(const QVariantMap &report)
{
    const QVariantMap clean = RequestLog::redacted(report);
    const std::optional<QByteArray> body = JsonSerialization::data(clean);
    if (!body) {
        qWarning("Error serializing JSON: the report holds a value JSON cannot carry");
        return;
    }
    HttpRequest request("POST", QUrl(ServiceURLs::errorReportURL()), HttpRequest::DefaultTimeoutSeconds);
    request.setHeader("Content-Type", "application/json");
    request.body = *body;
    request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
    // The reply comes later, so the callback holds its own copy of the report to compare with what
    // is stored by then. A transport failure or a status outside 200 to 299 leaves the stored
    // report for another try.
    HttpClient::shared().send(request, [clean](const HttpResponse &response) {
        if (response.isTransportFailure()) {
            qWarning().noquote() << "Error sending crash log: " + response.errorString;
            return;
        }
        if (response.statusCode < 200 || response.statusCode > 299)
            return;
        // Only the report that was accepted goes: a newer crash's report stays for the next start.
        if (storedReport() != std::optional<QVariantMap>(clean))
            return;
        UserDefaults::standard().remove(QLatin1String(StorageKey));
        UserDefaults::standard().synchronize();
    });
}

} // namespace NimbraPro
