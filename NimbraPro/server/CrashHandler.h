#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// Crash reports. Once installed, the handlers catch every fatal signal of the process and
// every uncaught C++ exception, write one report, and then let the crash go on as before:
// the handlers that were there before are called, the default action is restored and the
// signal raised again, so the host and the system still see the crash. A broken pipe is no
// crash: it writes no report, and the host's own handling of it (a handler, ignoring it, or
// the default end of the process) goes on as without the kit.
//
// Inside a signal handler only async-signal-safe calls are made: the report goes to a small
// file beside the user defaults, written from parts prepared at installation. At the next
// start, sendStoredReport() moves it into the user defaults under "crashLogs" (replacing any
// older report: there is never more than one), posts it, and removes it once the service
// accepts it (2xx). A report that is not accepted stays and goes again at the next start.
class CrashHandler
{
public:
    static constexpr const char *StorageKey = "crashLogs";
    // The signals caught, in the order they are registered: abort, illegal instruction,
    // segmentation fault, floating-point error, bus error, broken pipe.
    static const int caughtSignals[6];

    CrashHandler() = delete;

    // Registers the handlers (once per process; later calls only refresh the prepared parts,
    // such as the place of the user defaults).
    static void installHandlers();
    static bool handlersInstalled();
    // Puts back the handlers that were there before. For tests.
    static void uninstallHandlers();

    // The reports, built in ordinary (not signal) context.
    static QVariantMap handleException(const QString &name, const std::optional<QString> &reason,
        const QVariantMap &userInfo, const QStringList &callStackSymbols);
    static QVariantMap handleSignal(int signal, const QStringList &callStackSymbols);
    // "Crash Reason" of a signal number; empty for other signals.
    static QString crashReason(int signal);
    // The lines that contain "NimbraPro", in order. The stacks the handlers take start below
    // the reporting code, so its own frames are never among them.
    static QStringList filteredStackTrace(const QStringList &callStackSymbols);

    // Writes the report under "crashLogs", replacing any earlier one. False when it cannot
    // be written as JSON.
    static bool storeReport(const QVariantMap &report);
    static std::optional<QVariantMap> storedReport();

    // Posts the report to the error-report address; removes the stored report on a 2xx reply.
    static void sendCrashReport(const QVariantMap &report);
    // The start-up's part: takes over a report that a crash left beside the user defaults,
    // then posts the stored report when there is one.
    static void sendStoredReport();
    // Moves a report left by a crash into "crashLogs"; true when there was one.
    static bool collectPendingReport();
    // Where a crash leaves its report until the next start.
    static QString pendingReportPath();
};

} // namespace NimbraPro
