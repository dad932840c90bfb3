/*
 * Puts a simulated service onto the simulator: one table gives each endpoint its method and path,
 * and a handler per row leads into answer(). From there chooseReply() takes the first source that
 * has something to say: a scripted reply, a set handler, the scenario, and last the working
 * service. Setters change the state those sources read, so they take effect on the next request.
 * Requests are not sorted as they arrive; the queries match the simulator's recorded ones against
 * the same table.
 */
#include "ServiceEndpoints.h"

#include "Simulator.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

// The row is the single place that ties an endpoint to its route: handlers, look-ups and the
// request queries read it, so a new endpoint needs one here.
struct EndpointInfo
{
    Endpoint endpoint;
    const char *method;
    const char *path;
    const char *name;
};

// Specific paths before the catch-all "/".
const EndpointInfo endpointTable[] = {
    { Endpoint::RealTimeVerification, "POST", "/service/real_time/verification", "real-time verification" },
    { Endpoint::VerificationData, "GET", "/api/v2/verify/data/*", "verification data" },
    { Endpoint::VerificationStatus, "GET", "/api/v2/verification/status/*", "verification status" },
    { Endpoint::RequestStatus, "POST", "/sdk/request/status", "request status" },
    { Endpoint::UserConsent, "POST", "/api/v2/user_consent", "user consent" },
    { Endpoint::EndPersistentWait, "POST", "/api/v2/set_end_persistent_wait_time", "end persistent wait" },
    { Endpoint::PersistentProfile, "POST", "/api/v2/set_persistent_profile", "persistent profile" },
    { Endpoint::PersistentServiceStatus, "POST", "/api/v2/persistent/service/status/*", "persistent service status" },
    { Endpoint::ServiceStatus, "POST", "/api/v2/service/status/*", "service status" },
    { Endpoint::OcrStatus, "POST", "/api/v2/service/ocr/status/*", "OCR status" },
    { Endpoint::SendCodePhone, "POST", "/api/v2/sms/", "send code, phone" },
    { Endpoint::SendCodeEmail, "POST", "/api/v2/email", "send code, e-mail" },
    { Endpoint::VerifyCodePhone, "POST", "/verify/verify_code/", "verify code, phone" },
    { Endpoint::VerifyCodeEmail, "POST", "/verify/verify_email_code/", "verify code, e-mail" },
    { Endpoint::DeclinePhone, "POST", "/api/v2/phone_decline/", "decline, phone" },
    { Endpoint::DeclineEmail, "POST", "/api/v2/email_decline/", "decline, e-mail" },
    { Endpoint::ServiceRetry, "POST", "/verify/service_retry", "service retry" },
    { Endpoint::Feedback, "POST", "/api/v2/save/timeout/reasons", "feedback" },
    { Endpoint::QuestionnaireData, "POST", "/questionnaire-api/get-data", "questionnaire data" },
    { Endpoint::QuestionnaireAnswers, "POST", "/questionnaire-api/v3/set-data", "questionnaire answers" },
    { Endpoint::SdkUrl, "POST", "/api/sdk/get/sdk/url", "SDK URL" },
    { Endpoint::ErrorReport, "POST", "/v3/sdk/error/report", "error report" },
    { Endpoint::BandwidthFile, "GET", "/files/bandwidth-test.bin", "bandwidth file" },
    { Endpoint::DescriptionImage, "GET", "/files/images/*", "description image" },
    { Endpoint::ApiRoot, "POST", "/", "API root" },
};

const EndpointInfo &info(Endpoint endpoint)
{
    for (const EndpointInfo &entry : endpointTable) {
        if (entry.endpoint == endpoint)
            return entry;
    }
    return endpointTable[0];
}

} // namespace

ServiceEndpoints::ServiceEndpoints(Simulator &simulator)
    : m_simulator(simulator)
    , m_setup(defaultSetup())
    , m_lifetime(std::make_shared<ServiceEndpoints *>(this))
{
    // The handlers stay with the simulator and may be called after this object is gone. They hold
    // only a weak pointer, which then no longer locks, instead of a bare this.
    std::weak_ptr<ServiceEndpoints *> weak = m_lifetime;
    for (const EndpointInfo &entry : endpointTable) {
        const Endpoint endpoint = entry.endpoint;
        simulator.addHandler(entry.method, QLatin1String(entry.path), [weak, endpoint](const Request &request) {
            const std::shared_ptr<ServiceEndpoints *> self = weak.lock();
            if (!self)
                return errorReply(QStringLiteral("endpoint removed"), 404);
            return (*self)->answer(endpoint, request);
        });
    }
}

// Releasing m_lifetime is what makes handlers still registered answer 404.
ServiceEndpoints::~ServiceEndpoints() = default;

QByteArray ServiceEndpoints::method(Endpoint endpoint)
{
    return info(endpoint).method;
}

QString ServiceEndpoints::pathPattern(Endpoint endpoint)
{
    return QLatin1String(info(endpoint).path);
}

QString ServiceEndpoints::name(Endpoint endpoint)
{
    return QLatin1String(info(endpoint).name);
}

QList<Endpoint> ServiceEndpoints::allEndpoints()
{
    QList<Endpoint> endpoints;
    for (const EndpointInfo &entry : endpointTable)
        endpoints.append(entry.endpoint);
    return endpoints;
}

// The first matching row wins, so the table's order decides between patterns that overlap. nullopt
// means that no row fits.
std::optional<Endpoint> ServiceEndpoints::endpointFor(const QByteArray &method, const QString &path)
{
    for (const EndpointInfo &entry : endpointTable) {
        if (Simulator::methodMatches(entry.method, method) && Simulator::pathMatches(QLatin1String(entry.path), path))
            return entry.endpoint;
    }
    return std::nullopt;
}

// Sorts the recorded requests afresh on each call and keeps their order. One that fits no row
// gives nullopt, which equals no endpoint.
QList<Request> ServiceEndpoints::requests(Endpoint endpoint) const
{
    QList<Request> matching;
    for (const Request &request : m_simulator.requests()) {
        if (endpointFor(request.method, request.path) == endpoint)
            matching.append(request);
    }
    return matching;
}

// With all three empty, authorized() lets everything through. The secret key is also the one that
// opens and seals e_data.
void ServiceEndpoints::setCredentials(const QString &clientId, const QString &secretKey, const QString &accessToken)
{
    m_clientId = clientId;
    m_secretKey = secretKey;
    m_accessToken = accessToken;
}

void ServiceEndpoints::setEncryptedId(const QString &encryptedId)
{
    m_encryptedId = encryptedId;
}

void ServiceEndpoints::setVerificationStatus(const QJsonObject &data)
{
    m_status = data;
}

// Polls count from 1, so lower values become 1. The count starts again here, which makes the
// number relative to this call and not to the start of the run.
void ServiceEndpoints::setStatusFromPoll(int poll)
{
    m_statusFromPoll = std::max(1, poll);
    m_statusPolls = 0;
}

void ServiceEndpoints::setSetup(const QJsonObject &data)
{
    m_setup = data;
}

void ServiceEndpoints::setQuestionnaireReply(const QByteArray &reply)
{
    m_questionnaireReply = reply;
}

void ServiceEndpoints::setRequestStatusEvent(const QString &event)
{
    m_requestStatusEvent = event;
}

void ServiceEndpoints::setCustomerVerificationPending(bool pending)
{
    m_customerPending = pending;
}

void ServiceEndpoints::setSealReplies(bool seal)
{
    m_sealReplies = seal;
}

void ServiceEndpoints::setBandwidthFileSize(int bytes)
{
    m_bandwidthFileSize = std::max(0, bytes);
}

void ServiceEndpoints::setSlowReplyMs(int milliseconds)
{
    m_slowReplyMs = std::max(0, milliseconds);
}

// Replies queue up per endpoint in call order. A count of 0, or below, stands for no limit, so
// what is queued behind it is not reached: A twice and then B with 0 plays A, A, B, B and so on.
void ServiceEndpoints::script(Endpoint endpoint, const Reply &reply, int times)
{
    m_scripts[endpoint].push_back({ reply, std::max(0, times) });
}

void ServiceEndpoints::setScenario(Scenario scenario)
{
    m_scenario = scenario;
}

// The API root takes several kinds of request: these replies wait for an OCR submission, while
// script() answers whatever comes next. They are reached only when no script, handler or failing
// scenario has answered first.
void ServiceEndpoints::scriptOCR(const Reply &reply, int times)
{
    m_ocrScripts.push_back({ reply, std::max(0, times) });
}

// Needs a request_id, the source user and at least one listed part that is an object without a
// proof. One such part is enough, even if another part carries a proof.
bool ServiceEndpoints::isOCRSubmission(const QJsonObject &body)
{
    if (!body.contains(QStringLiteral("request_id")) || body.value(QStringLiteral("source")).toString() != "user")
        return false;
    for (const char *key :
        { "document", "document_two", "address", "background_checks", "aml_for_businesses", "kyb" }) {
        // A service part with a proof is the result's upload, not data read from a document.
        const QJsonValue part = body.value(QLatin1String(key));
        if (part.isObject() && !part.toObject().contains(QStringLiteral("proof")))
            return true;
    }
    return false;
}

QList<Request> ServiceEndpoints::ocrSubmissions() const
{
    QList<Request> found;
    for (const Request &request : requests(Endpoint::ApiRoot)) {
        if (isOCRSubmission(request.json().object()))
            found.append(request);
    }
    return found;
}

void ServiceEndpoints::setHandler(Endpoint endpoint, Handler handler)
{
    m_handlers[endpoint] = std::move(handler);
}

// Also removes the handlers and the scenario. The set-up, status, poll count and credentials stay.
void ServiceEndpoints::clearScripts()
{
    m_scripts.clear();
    m_ocrScripts.clear();
    m_handlers.clear();
    m_scenario.reset();
}

Reply ServiceEndpoints::errorReply(const QString &message, int status)
{
    return Reply::json(status, QJsonDocument(QJsonObject { { "error", true }, { "message", message } }));
}

Reply ServiceEndpoints::nonJsonReply(int status)
{
    return Reply::text(status, "<html><body><h1>Service unavailable</h1></body></html>", "text/html; charset=utf-8");
}

std::optional<Reply> ServiceEndpoints::scriptedReply(Endpoint endpoint)
{
    auto found = m_scripts.find(endpoint);
    if (found == m_scripts.end() || found->second.empty())
        return std::nullopt;
    Scripted &next = found->second.front();
    // Copied first, as removing the entry ends the reference. A remaining 0 is never lowered, so
    // the entry stays for good; 1 becomes 0 and is removed.
    const Reply reply = next.reply;
    if (next.remaining > 0 && --next.remaining == 0)
        found->second.pop_front();
    return reply;
}

bool ServiceEndpoints::authorized(Endpoint endpoint, const Request &request) const
{
    switch (endpoint) {
    case Endpoint::VerificationData:
    case Endpoint::VerificationStatus:
    case Endpoint::Feedback:
    case Endpoint::SdkUrl:
    case Endpoint::ErrorReport:
    case Endpoint::BandwidthFile:
    case Endpoint::DescriptionImage:
        return true; // these carry no credentials
    default:
        break;
    }
    if (m_clientId.isEmpty() && m_secretKey.isEmpty() && m_accessToken.isEmpty())
        return true;
    const QByteArray header = request.header("Authorization");
    const QByteArray basic = "Basic " + QStringLiteral("%1:%2").arg(m_clientId, m_secretKey).toUtf8().toBase64();
    const QByteArray bearer = "Bearer " + m_accessToken.toUtf8();
    // Either form will do. Without the test for an empty token, a header with nothing after Bearer
    // would match when no token is set.
    return header == basic || (!m_accessToken.isEmpty() && header == bearer);
}

// A client may send a request again on its own when the connection closes without a reply. Such a
// repeat is dropped too and does not use up the next scripted reply: with one scripted drop, the
// first request and its repeat are dropped, and a third gets the next reply.
Reply ServiceEndpoints::answer(Endpoint endpoint, const Request &request)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lastDropped && m_lastDropped->method == request.method && m_lastDropped->target == request.target
        && m_lastDropped->body == request.body && now - m_lastDropped->atMs <= ResendWindowMs) {
        m_lastDropped.reset(); // one resend at most
        return Reply::dropped();
    }
    // Any other request ends the wait, so only the one right after the drop can count as its
    // repeat.
    m_lastDropped.reset();
    Reply reply = chooseReply(endpoint, request);
    if (reply.drop)
        m_lastDropped = Dropped { request.method, request.target, request.body, now };
    return reply;
}

Reply ServiceEndpoints::chooseReply(Endpoint endpoint, const Request &request)
{
    if (std::optional<Reply> scripted = scriptedReply(endpoint))
        return *scripted;
    // Scripts and handlers are tried before the credentials are looked at, so they answer
    // unauthorized requests too.
    if (const auto handler = m_handlers.find(endpoint); handler != m_handlers.end() && handler->second)
        return handler->second(request);
    if (m_scenario) {
        switch (*m_scenario) {
        case Scenario::Success:
            break;
        case Scenario::ErrorReplies:
            return errorReply(QStringLiteral("Something went wrong"));
        case Scenario::ServerErrors:
            return errorReply(QStringLiteral("Internal server error"), 500);
        case Scenario::NonJsonBodies:
            return nonJsonReply();
        case Scenario::SlowReplies: {
            // The work is done now and its state changes take effect at once; only the finished
            // reply is marked with a delay.
            Reply reply = workingReply(endpoint, request);
            reply.delayMs = m_slowReplyMs;
            return reply;
        }
        case Scenario::DroppedConnections:
            return Reply::dropped();
        case Scenario::NoResponse:
            return Reply::never();
        }
    }
    return workingReply(endpoint, request);
}

} // namespace NimbraPro::Sim
