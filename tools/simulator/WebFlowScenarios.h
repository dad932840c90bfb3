#pragma once

#include "HttpServer.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace NimbraPro::Sim {

class ServiceEndpoints;
class Simulator;

// The flow-start steps after the set-up as the service plays them: the requirements overview,
// the web verification (a small web application and the status questions that end it) and the
// persistent-profiles skip (end of the wait and the second set-up).
class WebFlowScenarios
{
public:
    // The reference of the other verification the web application can move to.
    static constexpr const char *OtherReference = "enc-web-other";

    // --- requirements overview ------------------------------------------------------------
    // The realistic set-up with a document of three types, a face, a phone and a second
    // document whose title the phrases leave out, so two sections share an empty title.
    static QJsonObject requirementsSetup();

    // --- web verification -----------------------------------------------------------------
    // A web application on the simulator: GET /verify/<id> is the verification page, with
    // links (by id) to the redirect address ("done"), the process path of this verification
    // ("process") and of another ("other"), a page in a new window ("popup"), the identity
    // provider's sign-in ("signin") and a local file ("local"); GET /help and GET
    // /verification/process/* answer with small pages.
    static void installWebApplication(
        Simulator &simulator, const QString &encryptedId, const QUrl &redirectUrl, const QUrl &identityProvider);
    // The verification page's HTML.
    static QByteArray verificationPage(
        const QString &encryptedId, const QUrl &redirectUrl, const QUrl &identityProvider);

    enum class WebSetup {
        ShowResults, // "show_results" on: the kit asks the request status at the end
        NoResults, // "show_results" off: the kit ends at once
        WithFace, // a face first, the web flow last
        PlainHttpPage, // an "ekyc_redirect" over plain http on another host
        NoPage, // no "ekyc_redirect"
    };
    // A set-up whose only (or last) service is the web flow, its page on `webApplication`.
    static QJsonObject webOnlySetup(const QUrl &webApplication, const QUrl &redirectUrl, WebSetup variant);

    enum class StatusReply {
        Dictionary, // {"event": "verification.accepted", ...}
        List, // a JSON list
        NotJson, // an HTML page
        Offline, // the connection closes without a reply
        ErrorTrue, // {"error": true, "data": {"status": "verification.accepted"}}
        Accepted, // {"error": false, "data": {"status": "verification.accepted"}}
    };
    // The next `times` request-status replies (0: all of them).
    static void scriptRequestStatus(ServiceEndpoints &endpoints, StatusReply reply, int times = 1);
    // The next `times` verification-status replies (0: all of them).
    static void scriptVerificationStatus(ServiceEndpoints &endpoints, StatusReply reply, int times = 1);

    // --- persistent profiles ----------------------------------------------------------------
    enum class EndWaitReply { Success, ErrorTrue, NotJson };
    static void scriptEndWait(ServiceEndpoints &endpoints, EndWaitReply reply, int times = 1);
    // The set-up the skip reads again: the document done, the face and phone pending, an AML
    // check whose inputs sit under "aml_ocr_inputs".
    static QJsonObject skipSetup();
    // The skip's set-up read again with "error": true.
    static void scriptSkipSetupError(ServiceEndpoints &endpoints, int times = 1);
};

} // namespace NimbraPro::Sim
