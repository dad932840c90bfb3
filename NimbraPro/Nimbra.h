#pragma once

#include "NimbraPro/NimbraProExport.h"
#include "NimbraPro/core/EntryGlobals.h"

#include <QDir>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace NimbraPro {

// The kit's public entry point. A host application makes a Nimbra and calls one of the
// verification operations with its own widget to present from and a completion callback.
//
// The kit shows its steps full screen over the host and talks to the verification service on
// its own. The host learns the outcome from the completion, which is called exactly once per
// verification with a payload dictionary:
//
//   "event"      "request.invalid", "request.received", "request.pending",
//                "verification.accepted", "verification.declined",
//                "verification.cancelled" or "verification.error"
//   "reference"  the verification's reference
//   "message" or "error", and where they apply "proofs" and "country"
//
// Every operation is meant for the main (GUI) thread; a call from another thread is moved to
// the main thread and runs there. A Nimbra may be destroyed while the kit is on screen: the
// verification goes on and still reaches the completion.
class NIMBRAPRO_EXPORT Nimbra
{
public:
    using Completion = std::function<void(const QVariantMap &payload)>;

    static constexpr const char *DefaultInitiatedSource = NimbraPro::DefaultInitiatedSource;
    static constexpr const char *DefaultInitiatedSourceVersion = NimbraPro::DefaultInitiatedSourceVersion;
    static constexpr const char *DemoInitiatedSourceVersion = "1.0.20";

    // A new entry object: source "ios_ruzido", version "1.3.14", crash reporting not yet
    // installed by this object.
    Nimbra();
    ~Nimbra();
    Nimbra(const Nimbra &) = delete;
    Nimbra &operator=(const Nimbra &) = delete;

    // Kept for hosts that call it; does nothing.
    static void nimbraProSDKDemoRun();

    // Registers a customer: the kit watches the service for the verification it creates for
    // that customer and, once there is one, shows it over the application's top-most window
    // and reports to `completion`. Returns at once; a new registration replaces the last.
    void registerWithClientID(const QString &clientID, const QString &customerID,
        const std::optional<QVariantMap> &configs, Completion completion);
    // Stops watching for the registered customer's verification (the registration stays).
    void unRegister();

    // Shows the verification that the service has for an existing customer, from `parentVC`.
    // The two ids are not used: the service identifies the customer from the registration.
    void nimbraProCustomerVerification(const QString &clientID, const QString &customerID,
        const std::optional<QVariantMap> &configs, QWidget *parentVC, Completion completion);

    // Starts a verification.
    //   requestObject  the verification request: "reference", "country", "language",
    //                  "verification_mode", the services ("face", "document", ...) and their
    //                  settings, or "encrypted_id" of a verification created by the host's back end
    //   authKeys       "auth_type" ("basic_auth" with "client_id" and "secret_key", or
    //                  "access_token" with "access_token"); not needed with "encrypted_id"
    //   parentVC       the host widget to present from (a kit ViewController or any widget;
    //                  null: the kit opens a window of its own)
    //   configs        appearance and flags ("base_url", "theme_color", "dark_mode_enabled", ...)
    //   completion     called once with the outcome
    // A request that fails a check is refused: the completion gets {"event": "request.invalid",
    // "error": <reason>, "reference", "proofs": "", "country": ""} and an alert with the reason
    // shows over the host. A host widget that already presents a kit screen is refused the
    // same way, without the alert.
    void nimbraProVerification(const QVariantMap &requestObject, const QVariantMap &authKeys, QWidget *parentVC,
        const std::optional<QVariantMap> &configs, Completion completion);

    // The kit's resources (images, fonts): the resource folder ":/nimbra".
    static QDir bundle();

    // A new reference for a request: "<version>:<source>:SDK-iOS-" followed by ten random
    // letters and digits, for example "1.3.14:ios_ruzido:SDK-iOS-aZ3k9QpL0x".
    QString getUniqueReference() const;

    // Always false.
    bool stagingCheck() const { return false; }

    // Where this object reports verifications to have been started from, and its version.
    QString initiatedSourceStr() const;
    QString initiatedSourceVersionStr() const;
    // Whether this object has installed crash reporting and sent the stored report.
    bool crashHandlersSet() const;

    // --- Parts of the start-up, used by the socket start and by tests ---------------------

    // The request's "platform": "flutter" and "react" change the source of this object.
    void applyPlatformSource(const QVariantMap &requestObject);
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
    static void openDataLoadingScreen(QWidget *parentVC, Completion completion);

    // The vendor identifier of this installation, as an upper-case UUID text; empty when the
    // system gives no machine identity.
    static QString deviceVendorIdentifier();

private:
    struct State;
    void runVerification(const QVariantMap &requestObject, const QVariantMap &authKeys, QWidget *parentVC,
        const std::optional<QVariantMap> &configs, Completion completion);
    void installCrashReporting();

    std::shared_ptr<State> d;
};

// `count` characters drawn independently and uniformly from `alphabet` (system random source,
// no modulo bias). Empty when the alphabet is empty or the random source fails.
NIMBRAPRO_EXPORT QString randomCharacters(int count, const QString &alphabet);

} // namespace NimbraPro
