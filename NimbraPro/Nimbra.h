#pragma once

#include "NimbraPro/NimbraProExport.h"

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
// verification, always from the application's event loop and never from inside the call that
// started the verification (a refusal reaches it on the loop's next turn): a host may start a
// verification before it runs the loop (QApplication::exec()) and quit from its completion
// (QApplication::exit()), whatever the outcome. The payload is a dictionary:
//
//   "event"      "request.invalid", "request.received", "request.pending",
//                "verification.accepted", "verification.declined",
//                "verification.cancelled" or "verification.error"
//   "reference"  the verification's reference
//   "message" or "error", and where they apply "proofs" and "country"
//
// Service settings. The kit reads them itself each time a verification starts (and at a
// registration): first the JSON file named by NIMBRA_SETTINGS_FILE (one object of key and
// text), then one environment variable per key, which wins over the file; a key given by
// neither keeps its built-in placeholder under ".invalid", which reaches no service. Addresses
// must use https or wss (http and ws only for loopback hosts). A malformed value (not an
// address, plain http off loopback, an unknown key, a file that is not a JSON object) is
// refused and the value before it stays; each problem is written to the application's log
// (qWarning, "NimbraPro settings:") naming the key, and the keys still at their placeholders
// are named together on one line (each once per process).
//
//   key                            environment variable                      what
//   apiHost                        NIMBRA_API_HOST                           API host (verification requests)
//   appHost                        NIMBRA_APP_HOST                           app host (set-up, status, services)
//   apiHostUS, appHostUS           NIMBRA_API_HOST_US, NIMBRA_APP_HOST_US    the US region's pair
//   stagingApiHost                 NIMBRA_STAGING_API_HOST                   staging API host
//   appSdkHost                     NIMBRA_APP_SDK_HOST                       customer creation (registration)
//   questionnaireHost              NIMBRA_QUESTIONNAIRE_HOST                 questionnaires
//   mainSocketHost                 NIMBRA_MAIN_SOCKET_HOST                   main socket (wss)
//   customerSocketHost             NIMBRA_CUSTOMER_SOCKET_HOST               customer-creation socket (wss)
//   frameServerHost                NIMBRA_FRAME_SERVER_HOST                  frame server socket (wss)
//   frameServerOrigin              NIMBRA_FRAME_SERVER_ORIGIN                Origin header sent to the frame server
//   autoCaptureHost                NIMBRA_AUTO_CAPTURE_HOST                  automatic-capture socket (wss)
//   documentChipHost               NIMBRA_DOCUMENT_CHIP_HOST                 document-chip socket (wss)
//   logsSocketHost                 NIMBRA_LOGS_SOCKET_HOST                   logs socket (wss)
//   errorReportHost                NIMBRA_ERROR_REPORT_HOST                  crash and error reports
//   bandwidthTestUrl               NIMBRA_BANDWIDTH_TEST_URL                 full URL of a ~1.5 MB file
//   backOfficeUrl                  NIMBRA_BACK_OFFICE_URL                    back office (web flow's redirect)
//   webAppHost                     NIMBRA_WEB_APP_HOST                       web verification pages
//   identityProviderHost           NIMBRA_IDENTITY_PROVIDER_HOST             outside sign-in of the web flow
//   privacyPolicyUrl               NIMBRA_PRIVACY_POLICY_URL                 privacy policy shown on consent
//   clientPrivacyPolicyEnglishUrl  NIMBRA_CLIENT_PRIVACY_POLICY_ENGLISH_URL  optional; empty: none
//   clientPrivacyPolicyArabicUrl   NIMBRA_CLIENT_PRIVACY_POLICY_ARABIC_URL   optional; empty: none
//   logTokenText                   NIMBRA_LOG_TOKEN_TEXT                     shared constant, 16 characters
//   integrityConstant              NIMBRA_INTEGRITY_CONSTANT                 shared constant, 25 characters
//   supportEmail                   NIMBRA_SUPPORT_EMAIL                      support address shown to users
//   clientDeclarationArabic        NIMBRA_CLIENT_DECLARATION_ARABIC          optional Arabic declaration text
//
// The request object. It goes to the service as the verification's request; the service decides
// what it asks of the person. The kit itself reads:
//   "reference"     required; carried by every payload
//   "country"       two-letter code (three or more characters are refused)
//   "encrypted_id"  a verification the host's back end created: no credentials needed
//   "consent"       when an object, its "text" has 6 to 100 characters
//   "platform"      "flutter" or "react": the source reported;  "demo_app": a demo's version
//   "redirect_url"  the web flow's return address
// The services are keys of their own, each with an object of the service's settings, sent as
// they are ({} takes the service's defaults); the service's set-up answers with the settings
// each step then uses. For example:
//   "face":               {"verification_mode": "image_only"}   (or "video_only", "any")
//   "document":           {"supported_types": ["passport", "id_card"], "backside_proof_required": "1"}
//   "document_two":       {"supported_types": ["driving_license"]}
//   "address":            {"supported_types": ["utility_bill", "bank_statement"], "allow_offline": "1"}
//   "consent":            {"text": "I open an account with Acme Bank", "supported_types": ["handwritten"]}
//   "background_checks":  {}   a form of the person's details (fields from the set-up)
//   "aml_for_businesses": {}   a form of a business's details (fields from the set-up)
//   "kyb":                {}   a business: its country, then its details
//   "phone":              {}   a number, then the code sent to it
//   "email_verify":       {}   an address, then the code sent to it
//   "questionnaire":      {"questionnaire_type": "post_kyc"}   (or "pre_kyc": before the others)
//   "ekyc":               {}   the service's web pages
//
// The configs, all optional (flags: true, 1, "true" or "1"; colours: hex texts, "#" optional):
//   base_url                        "" or the production API host: production; the US API host: US;
//                                   anything else is refused (unless video_kyc)
//   video_kyc                       create the verification at the real-time verification address
//   encryptRequest                  send the verification request sealed with the secret key
//   dravenk_global                  the person cannot leave: no swipe back, no Cancel or back that
//                                   ends the verification, the window's close is ignored, the
//                                   no-internet alert has Retry only; the service's outcome ends it
//   show_requirement_page           an overview of the steps before the first one
//   async                           the final upload ends the kit once its body is sent
//   allow_passport_additional_page  a passport asks for a second page
//   consent_age                     the age the consent names, 13 to 100 (else 16)
//   loading_text                    the loaders' text until the service words it
//   dark_mode_enabled               the dark palette and pictures
//   theme_color, theme_light_color, theme_background_color, background_color,
//   card_background_color, stroke_color, icon_color, loader_color, loader_text_color
//                                   colours of the screens (README: "The configs")
//   corner_radius                   corner radius in percent of a control's shorter side, up to 50 (a number)
//   nimbrapro_light_icon            the light maker's logo in the footer
//   altovel_customisation           a client's screen variant (loaders, consent, capture)
//   quorvanta_customisation         a client's wording of the face step and the preview's button
//
// Every operation is meant for the main (GUI) thread; a call from another thread is moved to
// the main thread and runs there. A Nimbra may be destroyed while the kit is on screen: the
// verification goes on and still reaches the completion.
class NIMBRAPRO_EXPORT Nimbra
{
public:
    using Completion = std::function<void(const QVariantMap &payload)>;

    // A new entry object: source "ios_ruzido", version "1.3.14".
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
    //   requestObject  the verification request (above): "reference", "country", "language",
    //                  "verification_mode", the services ("face", "document", ...) and their
    //                  settings, or "encrypted_id" of a verification created by the host's back end
    //   authKeys       "auth_type" ("basic_auth" with "client_id" and "secret_key", or
    //                  "access_token" with "access_token"); not needed with "encrypted_id"
    //   parentVC       the host widget to present from (a kit ViewController or any widget;
    //                  null: the kit opens a window of its own); the kit's window opens over
    //                  the widget's window, centred on it
    //   configs        appearance and flags (the configs above)
    //   completion     called once with the outcome
    // A request that fails a check is refused: the completion gets {"event": "request.invalid",
    // "error": <reason>, "reference", "proofs": "", "country": ""} and an alert with the reason
    // shows over the host, both on the event loop's next turn. A host widget that already
    // presents a kit screen is refused the same way.
    void nimbraProVerification(const QVariantMap &requestObject, const QVariantMap &authKeys, QWidget *parentVC,
        const std::optional<QVariantMap> &configs, Completion completion);

    // The kit's resources (images, fonts): the resource folder ":/nimbra".
    static QDir bundle();

    // A new reference for a request: "<version>:<source>:SDK-iOS-" followed by ten random
    // letters and digits, for example "1.3.14:ios_ruzido:SDK-iOS-aZ3k9QpL0x".
    QString getUniqueReference() const;

    // Always false.
    bool stagingCheck() const { return false; }

private:
    friend class NimbraStartup;
    struct State;
    std::shared_ptr<State> d;
};

} // namespace NimbraPro
