#include "ServiceEndpoints.h"

#include "FlowScenarios.h"

#include "QuestionnaireAnswers.h"
#include "QuestionnaireFixtures.h"

#include "Simulator.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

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

Reply jsonReply(const QJsonObject &object, int status = 200)
{
    return Reply::json(status, QJsonDocument(object));
}

QJsonObject ok(const QString &message)
{
    return QJsonObject { { "error", false }, { "message", message } };
}

// The last path segment of the raw target, percent-decoded.
QString lastSegment(const Request &request)
{
    QByteArray path = request.target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
}

QByteArray derivedKey(const QString &keyText)
{
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

ServiceEndpoints::ServiceEndpoints(Simulator &simulator)
    : m_simulator(simulator)
    , m_setup(defaultSetup())
    , m_lifetime(std::make_shared<ServiceEndpoints *>(this))
{
    std::weak_ptr<ServiceEndpoints *> weak = m_lifetime;
    for (const EndpointInfo &entry : endpointTable) {
        const Endpoint endpoint = entry.endpoint;
        simulator.addHandler(entry.method, QLatin1String(entry.path), [weak, endpoint](const Request &request) {
            const std::shared_ptr<ServiceEndpoints *> self = weak.lock();
            if (!self)
                return jsonReply(QJsonObject { { "error", true }, { "message", "endpoint removed" } }, 404);
            return (*self)->answer(endpoint, request);
        });
    }
}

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

std::optional<Endpoint> ServiceEndpoints::endpointFor(const QByteArray &method, const QString &path)
{
    for (const EndpointInfo &entry : endpointTable) {
        if (Simulator::methodMatches(entry.method, method) && Simulator::pathMatches(QLatin1String(entry.path), path))
            return entry.endpoint;
    }
    return std::nullopt;
}

QList<Request> ServiceEndpoints::requests(Endpoint endpoint) const
{
    QList<Request> matching;
    for (const Request &request : m_simulator.requests()) {
        if (endpointFor(request.method, request.path) == endpoint)
            matching.append(request);
    }
    return matching;
}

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

void ServiceEndpoints::script(Endpoint endpoint, const Reply &reply, int times)
{
    m_scripts[endpoint].push_back({ reply, std::max(0, times) });
}

void ServiceEndpoints::setScenario(Scenario scenario)
{
    m_scenario = scenario;
}

void ServiceEndpoints::scriptOCR(const Reply &reply, int times)
{
    m_ocrScripts.push_back({ reply, std::max(0, times) });
}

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

void ServiceEndpoints::clearScripts()
{
    m_scripts.clear();
    m_ocrScripts.clear();
    m_handlers.clear();
    m_scenario.reset();
}

Reply ServiceEndpoints::errorReply(const QString &message, int status)
{
    return jsonReply(QJsonObject { { "error", true }, { "message", message } }, status);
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
    return header == basic || (!m_accessToken.isEmpty() && header == bearer);
}

Reply ServiceEndpoints::answer(Endpoint endpoint, const Request &request)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lastDropped && m_lastDropped->method == request.method && m_lastDropped->target == request.target
        && m_lastDropped->body == request.body && now - m_lastDropped->atMs <= ResendWindowMs) {
        m_lastDropped.reset(); // one resend at most
        return Reply::dropped();
    }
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

void ServiceEndpoints::setTranslations(const QString &language, const QJsonArray &translations)
{
    m_translations.insert(language.toLower(), translations);
}

void ServiceEndpoints::setSetupReferenceFromRequest(bool fromRequest)
{
    m_setupReferenceFromRequest = fromRequest;
}

QString ServiceEndpoints::lastRequestReference() const
{
    const QList<Request> created = requests(Endpoint::ApiRoot) + requests(Endpoint::RealTimeVerification);
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        QJsonObject body = it->json().object();
        if (body.contains(QStringLiteral("e_data"))) {
            const std::optional<QByteArray> plain = open(body.value(QStringLiteral("e_data")).toString(), m_secretKey);
            body = plain ? QJsonDocument::fromJson(*plain).object() : QJsonObject();
        }
        if (body.value(QStringLiteral("reference")).isString())
            return body.value(QStringLiteral("reference")).toString();
    }
    return QString();
}

QJsonObject ServiceEndpoints::localisedSetup(const QString &language) const
{
    QJsonObject setup = m_setup;
    if (m_setupReferenceFromRequest) {
        const QString reference = lastRequestReference();
        QJsonObject request = setup.value(QStringLiteral("request")).toObject();
        if (!reference.isEmpty()) {
            request.insert(QStringLiteral("reference"), reference);
            setup.insert(QStringLiteral("request"), request);
        }
    }
    const QString code = language.toLower();
    if (code.isEmpty())
        return setup;
    if (m_translations.contains(code))
        setup.insert(QStringLiteral("translations"),
            FlowScenarios::mergedTranslations(
                setup.value(QStringLiteral("translations")).toArray(), m_translations.value(code)));
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("language_code"), code);
    setup.insert(QStringLiteral("request"), request);
    return setup;
}

Reply ServiceEndpoints::creationReply(const QJsonObject &request)
{
    if (request.value("language").isString())
        m_requestLanguage = request.value("language").toString();
    return jsonReply(QJsonObject {
        { "error", false },
        { "event", "request.pending" },
        { "reference", request.value("reference").toString() },
        { "verification_url", m_simulator.url(QStringLiteral("verify/") + m_encryptedId).toString() },
        { "message", "Verification request created" },
    });
}

Reply ServiceEndpoints::workingReply(Endpoint endpoint, const Request &request)
{
    if (!authorized(endpoint, request))
        return errorReply(QStringLiteral("Unauthorized"), 401);
    const QJsonObject body = request.json().object();
    if (request.method == "POST" && !request.json().isObject())
        return errorReply(QStringLiteral("The request body must be a JSON object"), 400);

    switch (endpoint) {
    case Endpoint::ApiRoot:
        if (body.contains("e_data")) {
            const std::optional<QByteArray> plain = open(body.value("e_data").toString(), m_secretKey);
            const QJsonDocument inner = plain ? QJsonDocument::fromJson(*plain) : QJsonDocument();
            if (!inner.isObject())
                return errorReply(QStringLiteral("The request could not be decrypted"), 400);
            const Reply created = creationReply(inner.object());
            if (!m_sealReplies)
                return created;
            return jsonReply(QJsonObject { { "e_data", seal(created.body, m_secretKey) }, { "e_method", "sha256" } });
        }
        // A contact input names the verification; a creation may ask for the same services.
        if (body.contains("request_id") && (body.contains("phone") || body.contains("email_verify")))
            return jsonReply(ok(QStringLiteral("Verification code sent")));
        if (body.contains("reference"))
            return creationReply(body);
        if (isOCRSubmission(body) && !m_ocrScripts.empty()) {
            Scripted &front = m_ocrScripts.front();
            const Reply reply = front.reply;
            if (front.remaining > 0 && --front.remaining == 0)
                m_ocrScripts.pop_front();
            return reply;
        }
        return jsonReply(ok(QStringLiteral("OCR data saved")));
    case Endpoint::RealTimeVerification:
        return creationReply(body);
    case Endpoint::VerificationData: {
        // /api/v2/verify/data/<id>[/<language>]
        const QStringList segments = request.path.mid(int(qstrlen("/api/v2/verify/data/"))).split(QLatin1Char('/'));
        const QString language = segments.size() > 1 && !segments.at(1).isEmpty() ? segments.at(1) : m_requestLanguage;
        m_setupLanguage = language;
        return jsonReply(QJsonObject { { "error", false }, { "message", "" }, { "data", localisedSetup(language) } });
    }
    case Endpoint::VerificationStatus: {
        ++m_statusPolls;
        const bool ready = !m_status.isEmpty() && m_statusPolls >= m_statusFromPoll;
        return jsonReply(QJsonObject { { "error", false }, { "data", ready ? m_status : QJsonObject() } });
    }
    case Endpoint::RequestStatus:
        return jsonReply(QJsonObject { { "error", false }, { "event", m_requestStatusEvent },
            { "reference", body.value("reference").toString() }, { "message", "Status of the request" } });
    case Endpoint::UserConsent:
        return jsonReply(
            ok(body.value("consent_status").toString() == QLatin1String("0") ? QStringLiteral("Verification cancelled")
                                                                             : QStringLiteral("Consent saved")));
    case Endpoint::EndPersistentWait:
    case Endpoint::PersistentProfile:
        return jsonReply(ok(QStringLiteral("Saved")));
    case Endpoint::PersistentServiceStatus:
    case Endpoint::ServiceStatus:
    case Endpoint::OcrStatus:
        return jsonReply(QJsonObject { { "error", false }, { "message", "" },
            { "data",
                QJsonObject { { "encrypted_id", lastSegment(request) },
                    { "service", body.value("current_retry_service").toString() }, { "status", "accepted" } } } });
    case Endpoint::SendCodePhone:
    case Endpoint::SendCodeEmail:
        return jsonReply(ok(QStringLiteral("Verification code sent")));
    case Endpoint::VerifyCodePhone:
    case Endpoint::VerifyCodeEmail:
        if (body.value("verification_code").toString().isEmpty())
            return errorReply(QStringLiteral("Invalid verification code"));
        return jsonReply(ok(QStringLiteral("Verified")));
    case Endpoint::DeclinePhone:
    case Endpoint::DeclineEmail:
        return jsonReply(ok(QStringLiteral("Declined")));
    case Endpoint::ServiceRetry:
        return jsonReply(ok(QStringLiteral("Service retry started")));
    case Endpoint::Feedback:
        return jsonReply(ok(QStringLiteral("Feedback saved")));
    case Endpoint::QuestionnaireData: {
        // The questionnaire's pictures come from this service too: a run never leaves the machine.
        QByteArray questionnaire
            = m_questionnaireReply.isEmpty() ? QuestionnaireFixtures::realisticReply() : m_questionnaireReply;
        questionnaire.replace(
            QuestionnaireFixtures::ImageHost, m_simulator.url(QStringLiteral("files/images/")).toEncoded());
        questionnaire = QuestionnaireFixtures::localisedReply(
            questionnaire, m_setupLanguage.isEmpty() ? m_requestLanguage : m_setupLanguage);
        return jsonReply(QJsonDocument::fromJson(questionnaire).object());
    }
    case Endpoint::QuestionnaireAnswers: {
        const QString problem = QuestionnaireAnswers::problemWith(body, m_encryptedId);
        if (!problem.isEmpty())
            return errorReply(problem, 422);
        return jsonReply(ok(QStringLiteral("Questionnaire saved")));
    }
    case Endpoint::SdkUrl:
        if (!m_customerPending)
            return jsonReply(QJsonObject { { "error", false }, { "event", "request.waiting" } });
        return jsonReply(QJsonObject { { "error", false }, { "event", "request.pending" },
            { "verification_url", m_simulator.url(QStringLiteral("verify/") + m_encryptedId).toString() } });
    case Endpoint::ErrorReport:
        return jsonReply(ok(QStringLiteral("Report saved")), 201);
    case Endpoint::BandwidthFile: {
        Reply reply;
        reply.status = 200;
        reply.headers = { { "Content-Type", "application/octet-stream" } };
        reply.body = QByteArray(m_bandwidthFileSize, 'x');
        return reply;
    }
    case Endpoint::DescriptionImage: {
        Reply reply;
        reply.status = 200;
        reply.headers = { { "Content-Type", "image/png" } };
        reply.body
            = QuestionnaireFixtures::descriptionImage(m_setupLanguage.isEmpty() ? m_requestLanguage : m_setupLanguage);
        return reply;
    }
    }
    return errorReply(QStringLiteral("Unknown endpoint"), 404);
}

QJsonObject ServiceEndpoints::defaultSetup()
{
    static const char json[] = R"({
  "translations": [
    {"phrase_id": "211", "translation": "Your request has been received."},
    {"phrase_id": "1304", "translation": "<b>No internet connection</b>"},
    {"phrase_id": "1305", "translation": "Please check your connection and try again."}
  ],
  "supported_languages": [
    {"country_code": "gb", "float": "left", "iso_code": "en", "name": "English", "phrase_id": "1"},
    {"country_code": "ae", "float": "right", "iso_code": "ar", "name": "Arabic", "phrase_id": "2"}
  ],
  "allowed_countries": [
    {"iso": "gb", "nicename": "United Kingdom", "phrase_id": "104", "country_phrase_id": "105"},
    {"iso": "ae", "nicename": "United Arab Emirates", "phrase_id": "103", "country_phrase_id": "102"}
  ],
  "services_order": ["document", "face"],
  "pending_steps": {
    "document_view": {
      "supported_types": ["passport", "id_card", "driving_license"],
      "verification_mode": "any",
      "backside_proof_required": "0",
      "allow_online": "1",
      "allow_offline": "1"
    },
    "face_view": {
      "verification_mode": "image_only",
      "allow_online": "1",
      "allow_offline": "0"
    }
  },
  "request": {
    "reference": "sim-reference",
    "country": "gb",
    "language": "en",
    "show_results": "1",
    "show_consent": "1",
    "show_privacy_policy": "1"
  }
})";
    return QJsonDocument::fromJson(json).object();
}

QString ServiceEndpoints::seal(const QByteArray &json, const QString &keyText)
{
    const QByteArray key = derivedKey(keyText);
    unsigned char iv[16];
    if (RAND_bytes(iv, sizeof iv) != 1)
        return QString();
    QByteArray out(int(sizeof iv) + json.size() + 16, Qt::Uninitialized);
    std::memcpy(out.data(), iv, sizeof iv);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalLength = 0;
    auto *target = reinterpret_cast<unsigned char *>(out.data()) + sizeof iv;
    const bool sealed = context
        && EVP_EncryptInit_ex(
               context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), iv)
            == 1
        && EVP_EncryptUpdate(
               context, target, &written, reinterpret_cast<const unsigned char *>(json.constData()), int(json.size()))
            == 1
        && EVP_EncryptFinal_ex(context, target + written, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!sealed)
        return QString();
    out.truncate(int(sizeof iv) + written + finalLength);
    return QString::fromLatin1(out.toBase64());
}

std::optional<QByteArray> ServiceEndpoints::open(const QString &eData, const QString &keyText)
{
    auto decoded = QByteArray::fromBase64Encoding(eData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 32 || decoded.decoded.size() % 16 != 0)
        return std::nullopt;
    const QByteArray data = decoded.decoded;
    const QByteArray key = derivedKey(keyText);
    QByteArray out(data.size(), Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalLength = 0;
    auto *target = reinterpret_cast<unsigned char *>(out.data());
    const auto *input = reinterpret_cast<const unsigned char *>(data.constData());
    const bool opened = context
        && EVP_DecryptInit_ex(
               context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), input)
            == 1
        && EVP_DecryptUpdate(context, target, &written, input + 16, int(data.size() - 16)) == 1
        && EVP_DecryptFinal_ex(context, target + written, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!opened)
        return std::nullopt;
    out.truncate(written + finalLength);
    return out;
}

} // namespace NimbraPro::Sim
