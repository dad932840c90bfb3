/*
 * Builds the set-up data, pages and replies for the flow's requirements, web verification and skip
 * steps. The set-ups start from FlowScenarios::realisticSetup() and change a copy, the web pages
 * become routes on the Simulator, and the scripting methods hand ready replies to the
 * ServiceEndpoints. Nothing is stored here, so a set-up takes effect once the caller serves it.
 * webOnlySetup() points at the /verify/ path that installWebApplication() answers, so the two are
 * meant to be used with the same simulator address.
 */
#include "WebFlowScenarios.h"

#include "FlowScenarios.h"
#include "ServiceEndpoints.h"
#include "Simulator.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace NimbraPro::Sim {

using Endpoint = ServiceEndpoints::Endpoint;

namespace {

// Takes a QJsonValue so that one helper serves both top-level shapes. A value that is neither
// array nor object is sent as {}.
Reply jsonReply(const QJsonValue &value, int status = 200)
{
    return value.isArray() ? Reply::json(status, QJsonDocument(value.toArray()))
                           : Reply::json(status, QJsonDocument(value.toObject()));
}

Reply htmlReply(const QByteArray &html)
{
    return Reply::text(200, html, "text/html; charset=utf-8");
}

// Needed for addresses placed in double-quoted href attributes: the "&" between two query items
// becomes "&amp;" and a quote cannot end the attribute early.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Shared by the request-status and the verification-status scripts, so either endpoint can be
// given any of these shapes.
Reply statusReply(WebFlowScenarios::StatusReply reply)
{
    using S = WebFlowScenarios::StatusReply;
    switch (reply) {
    case S::Dictionary:
        return jsonReply(QJsonObject { { "event", "verification.accepted" }, { "reference", "web-flow-reference" },
            { "message", "Verification accepted" } });
    case S::List:
        // Valid JSON with a list at the top level, which separates a client that checks the shape
        // from one that merely parses.
        return jsonReply(QJsonArray { QJsonObject { { "event", "verification.accepted" } } });
    case S::NotJson:
        return ServiceEndpoints::nonJsonReply();
    case S::Offline:
        return Reply::dropped();
    // The status still says accepted, so a client that reads it without looking at "error" would
    // take this for a success.
    case S::ErrorTrue:
        return jsonReply(
            QJsonObject { { "error", true }, { "data", QJsonObject { { "status", "verification.accepted" } } } });
    case S::Accepted:
        return jsonReply(
            QJsonObject { { "error", false }, { "data", QJsonObject { { "status", "verification.accepted" } } } });
    }
    // Reached just for a value outside the enumerators, since each case above returns.
    return ServiceEndpoints::nonJsonReply();
}

// A dropped exchange is tried twice by the client; both tries are scripted.
int scriptedTimes(WebFlowScenarios::StatusReply reply, int times)
{
    // One offline reply is scripted as 2 exchanges and three as 6. Zero stays 0, which stands for
    // all replies.
    return reply == WebFlowScenarios::StatusReply::Offline && times > 0 ? 2 * times : times;
}

} // namespace

// The second document is entered in three places: its step, the service list and the services
// order. Keep them in agreement when changing one.
QJsonObject WebFlowScenarios::requirementsSetup()
{
    QJsonObject data = FlowScenarios::realisticSetup();
    // value() returns a copy, so each nested object or array has to be inserted back after the
    // change, innermost first.
    QJsonObject steps = data.value("pending_steps").toObject();
    steps.insert("document_two_view",
        QJsonObject { { "supported_types", QJsonArray { "passport", "id_card" } },
            { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" } });
    data.insert("pending_steps", steps);
    QJsonArray services = data.value("services").toArray();
    services.append("document_two");
    data.insert("services", services);
    QJsonObject request = data.value("request").toObject();
    QJsonArray order = request.value("services_order").toArray();
    order.append("document_two");
    request.insert("services_order", order);
    data.insert("request", request);
    return data;
}

QByteArray WebFlowScenarios::verificationPage(
    const QString &encryptedId, const QUrl &redirectUrl, const QUrl &identityProvider)
{
    QUrl done = redirectUrl;
    // Extends the path and keeps the rest of the address: "/return?x=1" becomes
    // "/return/finished?x=1".
    done.setPath(redirectUrl.path() + QStringLiteral("/finished"));
    QUrl signIn = identityProvider;
    signIn.setPath(QStringLiteral("/authorize"));
    signIn.setQuery(QStringLiteral("client_id=web-flow&state=") + encryptedId);
    // Encoded as a single path segment, so a "/" in the id becomes "%2F". The result holds no
    // character special to HTML and goes into the page without escaped().
    const QByteArray process = "/verification/process/" + QUrl::toPercentEncoding(encryptedId);
    const QByteArray other = "/verification/process/" + QByteArray(OtherReference);
    // The process, other and help links carry no host, so they resolve against whichever address
    // served the page; the redirect and sign-in links are absolute.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Verify</title></head><body>"
           "<h1>Web verification</h1>"
           "<p><a id=\"done\" href=\""
        + escaped(done.toString()) + "\">Finished</a></p><p><a id=\"process\" href=\"" + process
        + "\">Process</a></p><p><a id=\"other\" href=\"" + other
        + "\">Another verification</a></p>"
          "<p><a id=\"popup\" href=\"/help\" target=\"_blank\">Help</a></p><p><a id=\"signin\" href=\""
        + escaped(signIn.toString())
        + "\">Sign in</a></p>"
          "<p><a id=\"local\" href=\"file:///etc/hostname\">Local file</a></p></body></html>";
}

void WebFlowScenarios::installWebApplication(
    Simulator &simulator, const QString &encryptedId, const QUrl &redirectUrl, const QUrl &identityProvider)
{
    // The page is rendered once, here. Whatever id follows /verify/ in the request, the links
    // carry the encryptedId passed to this call.
    simulator.addRoute("GET", "/verify/*", htmlReply(verificationPage(encryptedId, redirectUrl, identityProvider)));
    simulator.addRoute("GET", "/help", htmlReply("<!DOCTYPE html><html><body><h1 id=\"help\">Help</h1></body></html>"));
    simulator.addRoute("GET", "/verification/process/*",
        htmlReply("<!DOCTYPE html><html><body><p id=\"processing\">Processing</p></body></html>"));
}

QJsonObject WebFlowScenarios::webOnlySetup(const QUrl &webApplication, const QUrl &redirectUrl, WebSetup variant)
{
    QJsonObject data = FlowScenarios::realisticSetup();
    // Built from nothing, not edited, so none of the realistic set-up's own steps remain pending.
    QJsonObject steps { { "ekyc_view", QJsonObject {} } };
    QJsonArray services { "ekyc" };
    QJsonArray order { "ekyc" };
    // Services and order are both replaced, with the face ahead so that the web flow comes last.
    if (variant == WebSetup::WithFace) {
        steps.insert("face_view",
            QJsonObject { { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" } });
        services = QJsonArray { "face", "ekyc" };
        order = QJsonArray { "face", "ekyc" };
    }
    data.insert("pending_steps", steps);
    data.insert("services", services);

    QJsonObject request = data.value("request").toObject();
    request.insert("services_order", order);
    QUrl page = webApplication;
    page.setPath(QStringLiteral("/verify/") + FlowScenarios::EncryptedId);
    // Replaces the whole address, host included. Names under .invalid never resolve, so the page
    // cannot be reached by accident.
    if (variant == WebSetup::PlainHttpPage)
        page = QUrl(QStringLiteral("http://web.nimbrapro.invalid/verify/") + FlowScenarios::EncryptedId);
    if (variant == WebSetup::NoPage)
        request.remove("ekyc_redirect");
    else
        request.insert("ekyc_redirect", page.toString());
    request.insert("redirect_url", redirectUrl.toString());
    // Sent as the strings "0" and "1", not as booleans; every variant but NoResults turns it on.
    request.insert("show_results", variant == WebSetup::NoResults ? "0" : "1");
    data.insert("request", request);
    return data;
}

// The count goes through scriptedTimes(), so callers count replies as the flow sees them, not
// connections.
void WebFlowScenarios::scriptRequestStatus(ServiceEndpoints &endpoints, StatusReply reply, int times)
{
    endpoints.script(Endpoint::RequestStatus, statusReply(reply), scriptedTimes(reply, times));
}

void WebFlowScenarios::scriptVerificationStatus(ServiceEndpoints &endpoints, StatusReply reply, int times)
{
    endpoints.script(Endpoint::VerificationStatus, statusReply(reply), scriptedTimes(reply, times));
}

// Times is passed on unchanged, because none of these replies drops the connection and causes a
// second try.
void WebFlowScenarios::scriptEndWait(ServiceEndpoints &endpoints, EndWaitReply reply, int times)
{
    switch (reply) {
    case EndWaitReply::Success:
        endpoints.script(Endpoint::EndPersistentWait,
            jsonReply(QJsonObject { { "error", false }, { "message", "Wait ended" } }), times);
        return;
    case EndWaitReply::ErrorTrue:
        endpoints.script(Endpoint::EndPersistentWait, ServiceEndpoints::errorReply("No wait to end"), times);
        return;
    case EndWaitReply::NotJson:
        endpoints.script(Endpoint::EndPersistentWait, ServiceEndpoints::nonJsonReply(), times);
        return;
    }
}

// Takes the finished document and the e-mail check out of the pending steps, then rewrites the
// services and their order to the same three names.
QJsonObject WebFlowScenarios::skipSetup()
{
    QJsonObject data = FlowScenarios::realisticSetup();
    QJsonObject steps = data.value("pending_steps").toObject();
    steps.remove("document_view");
    steps.remove("email_verify_view");
    data.insert("pending_steps", steps);
    data.insert("services", QJsonArray { "face", "phone", "aml_for_businesses" });
    // Nested as steps, then the service, then "ocr_inputs", then the field; the company name is
    // the single input asked for.
    const QJsonObject amlInputs { { "steps",
        QJsonObject { { "aml_for_businesses",
            QJsonObject { { "ocr_inputs",
                QJsonObject {
                    { "company_name", QJsonObject { { "label", "Company name" }, { "type", "text" } } } } } } } } } };
    data.insert("aml_ocr_inputs", amlInputs);
    QJsonObject request = data.value("request").toObject();
    request.insert("services_order", QJsonArray { "face", "phone", "aml_for_businesses" });
    data.insert("request", request);
    return data;
}

// Fails the endpoint that delivers the set-up, so the flow gets an error in place of the data from
// skipSetup().
void WebFlowScenarios::scriptSkipSetupError(ServiceEndpoints &endpoints, int times)
{
    endpoints.script(Endpoint::VerificationData, ServiceEndpoints::errorReply("Verification is closed"), times);
}

} // namespace NimbraPro::Sim
