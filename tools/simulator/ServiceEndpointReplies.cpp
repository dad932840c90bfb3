/*
 * Answers each endpoint the way a working service would, from the state that setters and earlier
 * requests left behind. workingReply() checks the credentials and the body first, then picks the
 * answer by endpoint. A creation request leaves its language, and fetching the verification data
 * leaves the language in use, which the later questionnaire and image replies follow. seal() and
 * open() are a pair that share the key derivation and the byte layout, so a change to one needs
 * the same change in the other.
 */
#include "ServiceEndpoints.h"

#include "FlowScenarios.h"

#include "QuestionnaireAnswers.h"
#include "QuestionnaireFixtures.h"

#include "Simulator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>

// The replies of a working service, built from the simulated state, and the sealed form
// they travel in.

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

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
    // Decoding comes after the split, so an encoded slash stays part of the segment:
    // /api/v2/service/status/a%2Fb?x=1 gives a/b.
    return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
}

// The key is the first 32 characters of the digest's hex text, used as bytes, not the raw digest.
// That gives the 32 bytes AES-256 needs, and a client has to derive it the same way to read the
// replies.
QByteArray derivedKey(const QString &keyText)
{
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

// Keyed in lower case because localisedSetup() looks the code up in lower case. A second call for
// the same language replaces the first list.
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
    // Walked from the back, so the real-time verification requests come first and the API root
    // ones after them, each group from its last entry.
    const QList<Request> created = requests(Endpoint::ApiRoot) + requests(Endpoint::RealTimeVerification);
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        QJsonObject body = it->json().object();
        if (body.contains(QStringLiteral("e_data"))) {
            const std::optional<QByteArray> plain = open(body.value(QStringLiteral("e_data")).toString(), m_secretKey);
            // A body that does not open counts as one without a reference, and the search goes on
            // to the request before it.
            body = plain ? QJsonDocument::fromJson(*plain).object() : QJsonObject();
        }
        if (body.value(QStringLiteral("reference")).isString())
            return body.value(QStringLiteral("reference")).toString();
    }
    return QString();
}

// Works on a copy, so m_setup stays as it was set. The reference goes in whatever the language; an
// empty language ends the work there and leaves the set-up's own language_code and translations.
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
    // Read again from the set-up, so that the reference inserted above is kept. The language code
    // is set even when no translations are stored for it.
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("language_code"), code);
    setup.insert(QStringLiteral("request"), request);
    return setup;
}

Reply ServiceEndpoints::creationReply(const QJsonObject &request)
{
    // Kept for later: the verification data falls back on it when its path names no language. A
    // creation without a language leaves the earlier value.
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

// Credentials come before the body, so a bad POST without them gets 401 and not 400. Some cases
// change state: creations, status polls, OCR scripts and the verification data.
Reply ServiceEndpoints::workingReply(Endpoint endpoint, const Request &request)
{
    if (!authorized(endpoint, request))
        return errorReply(QStringLiteral("Unauthorized"), 401);
    const QJsonObject body = request.json().object();
    if (request.method == "POST" && !request.json().isObject())
        return errorReply(QStringLiteral("The request body must be a JSON object"), 400);

    switch (endpoint) {
    case Endpoint::ApiRoot:
        // Sealed requests are tested first, since the keys the checks below look for are inside
        // the sealed text.
        if (body.contains("e_data")) {
            const std::optional<QByteArray> plain = open(body.value("e_data").toString(), m_secretKey);
            const QJsonDocument inner = plain ? QJsonDocument::fromJson(*plain) : QJsonDocument();
            // Text that does not open, is no JSON or holds no object ends here, as the null
            // document is no object either.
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
        // A body with a reference has already been answered, so a scripted OCR reply is used up
        // only by an OCR submission without one.
        if (isOCRSubmission(body) && !m_ocrScripts.empty()) {
            Scripted &front = m_ocrScripts.front();
            // Copied before the entry may be removed. A remaining count of 0 is never lowered, so
            // that entry stays; a count of 2 answers twice and is then removed.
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
        // /api/v2/verify/data/abc/ar splits into abc and ar and uses ar; with abc alone, or a
        // trailing slash, the creation's language applies.
        const QString language = segments.size() > 1 && !segments.at(1).isEmpty() ? segments.at(1) : m_requestLanguage;
        m_setupLanguage = language;
        return jsonReply(QJsonObject { { "error", false }, { "message", "" }, { "data", localisedSetup(language) } });
    }
    case Endpoint::VerificationStatus: {
        ++m_statusPolls;
        // With a first poll of 3, polls 1 and 2 get empty data and poll 3 gets the status. Polls
        // are counted even while no status is set.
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
        // Any non-empty string passes as a code. A code sent as a number reads as empty and is
        // refused.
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
        // Changes the local copy only. Image addresses then lead to the description image endpoint
        // of this simulator.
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

// Returns the Base64 text of the 16-byte IV followed by the AES-256-CBC ciphertext, or an empty
// string when a step fails. A 20-byte JSON pads to 32 bytes, so 48 bytes are encoded.
QString ServiceEndpoints::seal(const QByteArray &json, const QString &keyText)
{
    const QByteArray key = derivedKey(keyText);
    unsigned char iv[16];
    // A new IV per call, so the same JSON seals to different text each time; open() reads it back
    // from the front.
    if (RAND_bytes(iv, sizeof iv) != 1)
        return QString();
    // Padding adds 1 to 16 bytes, so one extra block is enough room; what is left over is cut off
    // at the end.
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

// Reverses seal(); nullopt stands for text that is no strict Base64, has the wrong size or fails
// to decrypt. A wrong key usually fails at the padding check but can pass by chance, so callers
// still have to check that the result is JSON.
std::optional<QByteArray> ServiceEndpoints::open(const QString &eData, const QString &keyText)
{
    auto decoded = QByteArray::fromBase64Encoding(eData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The least is the IV and one block, 32 bytes, because padding gives even an empty text a
    // block; CBC data comes in whole blocks of 16.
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
