#pragma once

#include "Nimbra.h"

class QWidget;

namespace NimbraPro {

class DataLoadingScreenViewController;

// The steps of a Nimbra's start-up that the entry's other roads (the main socket's customer
// start, the registration) share, and the state of an entry object. Hosts see none of it:
// they have Nimbra.h.
class NimbraStartup
{
public:
    static constexpr const char *DemoInitiatedSourceVersion = "1.0.20";

    // Where `entry` reports verifications to have been started from, and its version.
    static QString initiatedSourceStr(const Nimbra &entry);
    static QString initiatedSourceVersionStr(const Nimbra &entry);
    // Whether `entry` has installed crash reporting and sent the stored report.
    static bool crashHandlersSet(const Nimbra &entry);

    // The start-up road of Nimbra::nimbraProVerification, on the main thread.
    static void runVerification(Nimbra &entry, const QVariantMap &requestObject, const QVariantMap &authKeys,
        QWidget *parentVC, const std::optional<QVariantMap> &configs, Nimbra::Completion completion);
    // The customer road's start: no request of the host's is sent, nor anything an earlier
    // verification or a refused request left.
    static void startWithoutRequest();
    // The request's "platform": "flutter" and "react" change the source of `entry`.
    static void applyPlatformSource(Nimbra &entry, const QVariantMap &requestObject);
    // Checks the configs' "base_url" (else the current API base) against the service's hosts
    // and selects the production or US pair of base URLs; false for any other address.
    static bool checkBaseURL(const std::optional<QVariantMap> &configs);
    // The refusal payload for a message (looked up in the host's translations), with the
    // current request reference or the one given.
    static QVariantMap invalidRequestResponse(const QString &message);
    static QVariantMap invalidRequestResponse(const QString &message, const QString &reference);
    // Sends the start-up records "KQMOB0" (request object and configs) and "KQMOB76" (device)
    // over the main socket.
    static void sendStartupDetailedLog(const QVariantMap &requestObject, const std::optional<QVariantMap> &configs);
    // Presents the data-loading scene from `parentVC`, forwarding its outcome to `completion`.
    // When the kit cannot be shown there, `completion` gets the refusal on the event loop's
    // next turn and the result is null.
    static DataLoadingScreenViewController *openDataLoadingScreen(QWidget *parentVC, Nimbra::Completion completion);

    // The vendor identifier of this installation, as an upper-case UUID text; empty when the
    // system gives no machine identity.
    static QString deviceVendorIdentifier();

private:
    static void installCrashReporting(Nimbra &entry);
};

// `count` characters drawn independently and uniformly from `alphabet` (system random source,
// no modulo bias). Empty when the alphabet is empty or the random source fails.
QString randomCharacters(int count, const QString &alphabet);

} // namespace NimbraPro
