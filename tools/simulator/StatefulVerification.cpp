/*
 * Plays a verification by installing five handlers on the ServiceEndpoints, which answer from one
 * shared block of scripts. The setters fill that block; each request reads it, and many also move
 * it on by using up a reply, a failure or a pending count. Uploads are picked out of the API root
 * traffic, checked against their data URIs and recorded for uploads(). The object holds the
 * lasting reference to the block and the handlers hold weak ones, so after its destruction they
 * fall back to default replies.
 */
#include "StatefulVerification.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <deque>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

Reply json(const QJsonObject &object, int status = 200)
{
    return Reply::json(status, QJsonDocument(object));
}

// Steps through a script without ever emptying it. With A, B, C the calls return A, B, C, C and so
// on, because the last element is read but not removed. An empty list yields the fallback and
// stays empty.
template<typename T> T takeOrRepeat(QList<T> &list, const T &fallback)
{
    if (list.isEmpty())
        return fallback;
    return list.size() > 1 ? list.takeFirst() : list.first();
}

// Keys that mark a body as an upload. Their order matters when a body carries several: the
// handler's search does not stop at the first match, so the one latest in this list wins.
const QStringList UploadServiceKeys { "face", "document", "document_two", "address", "consent" };

} // namespace

// State shared between the setters and the endpoint handlers. Handlers look it up at request time,
// so a setter called between two requests affects the second.
struct StatefulVerification::Scripts
{
    QList<Upload> uploads;
    // Consumed from the front, one per recognised upload; creation requests and OCR data leave it
    // alone.
    std::deque<UploadFailure> failures;
    int slowUploadMs = 1500;
    QString secretKey;
    // Remaining replies by service key. A missing key and an empty list both mean nextService().
    QMap<QString, QList<QJsonObject>> serviceStatus;
    struct Ocr
    {
        // Requests still to be answered without data; counts down to 0 and stays there.
        int pending = 0;
        QJsonObject fields;
        bool paymentCard = false;
    };
    QMap<QString, Ocr> ocr;
    QList<QJsonObject> statuses;
    QStringList requestEvents;
};

StatefulVerification::StatefulVerification(Simulator &simulator, ServiceEndpoints &endpoints)
    : m_state(std::make_shared<Scripts>())
    , m_simulator(simulator)
{
    // Capturing the shared pointer itself would keep the scripts alive as long as the endpoints
    // hold the handlers, and the fallbacks for a dropped object would never apply.
    std::weak_ptr<Scripts> weak = m_state;
    ServiceEndpoints *owner = &endpoints;
    endpoints.setHandler(Endpoint::ApiRoot, [weak, owner](const Request &request) -> Reply {
        const std::shared_ptr<Scripts> state = weak.lock();
        const QJsonObject body = request.json().object();
        QString service;
        for (const QString &key : UploadServiceKeys) {
            // A service key alone is not enough: its value must be an object and the body must
            // name a request, otherwise the request goes on to the working reply.
            if (body.value(key).isObject() && body.contains("request_id"))
                service = key;
        }
        // The data checked on the OCR form goes to the same root, as the uploads do, but
        // carries no proof.
        const bool ocrData = ServiceEndpoints::isOCRSubmission(body)
            && !body.value(service).toObject().contains(QStringLiteral("proof"));
        // This return comes before the failure queue is read, so requests that are not uploads
        // neither use up a scripted failure nor appear in uploads().
        if (!state || service.isEmpty() || ocrData)
            return owner->workingReply(Endpoint::ApiRoot, request);

        Upload upload;
        upload.service = service;
        upload.body = body;
        const QJsonObject entry = body.value(service).toObject();
        const QByteArray proof = entry.value("proof").toString().toLatin1();
        upload.proofKind = proofKind(proof);
        // Measured leniently, apart from the kind check: without a comma indexOf() gives -1 and
        // the whole string is decoded, and characters outside Base64 are skipped. A rejected proof
        // can therefore still have a size. For "data:application/pdf;base64,JVBERi0=" the size is
        // 5 and the kind "pdf".
        upload.proofBytes = QByteArray::fromBase64(proof.mid(proof.indexOf(',') + 1)).size();
        if (entry.contains("additional_proof"))
            upload.additionalProofKind = proofKind(entry.value("additional_proof").toString().toLatin1());
        // The second proof is optional, so its absence does not count against the upload; once the
        // key is present it must be readable too.
        const bool proofsRead = !upload.proofKind.isEmpty()
            && (!entry.contains("additional_proof") || !upload.additionalProofKind.isEmpty());

        if (!state->failures.empty()) {
            const UploadFailure failure = state->failures.front();
            state->failures.pop_front();
            // Recorded before the failure is played, so a failed upload is still listed, with
            // accepted left false.
            state->uploads.append(upload);
            switch (failure) {
            case UploadFailure::RefusedWithEvent:
                return json(
                    { { "error", true }, { "event", "request.invalid" }, { "message", "Invalid request" } }, 400);
            case UploadFailure::RefusedSealed: {
                const QByteArray sealed
                    = QJsonDocument(QJsonObject { { "event", "verification.declined" }, { "message", "Declined" } })
                          .toJson(QJsonDocument::Compact);
                // The key is read when the refusal is built, so setSecretKey() may follow
                // failNextUpload() as long as it precedes the upload.
                return json({ { "e_data", ServiceEndpoints::seal(sealed, state->secretKey) } }, 400);
            }
            case UploadFailure::ServerError:
                return json({ { "message", "Internal server error" } }, 500);
            case UploadFailure::NonJson:
                return ServiceEndpoints::nonJsonReply();
            case UploadFailure::DroppedMidUpload:
                return Reply::dropped();
            // The one case that leaves the switch: the upload is judged as usual and just its
            // reply is delayed.
            case UploadFailure::Slow:
                break;
            }
            Reply slow = proofsRead ? json({ { "error", false }, { "message", "Request received" } })
                                    : json({ { "error", true }, { "message", "The proof could not be read" } }, 400);
            slow.delayMs = state->slowUploadMs;
            upload.accepted = proofsRead;
            // Overwrites the entry appended above, which was stored before accepted was known.
            state->uploads.last() = upload;
            return slow;
        }
        upload.accepted = proofsRead;
        state->uploads.append(upload);
        if (!proofsRead)
            return json({ { "error", true }, { "message", "The proof could not be read" } }, 400);
        return json({ { "error", false }, { "message", "Request received" } });
    });

    endpoints.setHandler(Endpoint::ServiceStatus, [weak](const Request &request) -> Reply {
        const std::shared_ptr<Scripts> state = weak.lock();
        const QString service = request.json().object().value("current_retry_service").toString();
        if (!state)
            return json(nextService());
        // For an unknown service operator[] inserts an empty list, which takeOrRepeat() turns into
        // the fallback.
        return json(takeOrRepeat(state->serviceStatus[service], nextService()));
    });

    endpoints.setHandler(Endpoint::OcrStatus, [weak](const Request &request) -> Reply {
        const std::shared_ptr<Scripts> state = weak.lock();
        const QString service = request.json().object().value("current_retry_service").toString();
        if (!state || !state->ocr.contains(service))
            return json({ { "error", false }, { "message", "Not read yet" } });
        // Must be a reference: on a copy the countdown would never advance.
        Scripts::Ocr &ocr = state->ocr[service];
        // With pending at 2, the first two requests get no data and the third, like those after
        // it, gets the fields.
        if (ocr.pending > 0) {
            --ocr.pending;
            return json({ { "error", false }, { "message", "Not read yet" } });
        }
        QJsonObject data { { "ocr_inputs", QJsonObject { { "steps", QJsonObject { { service, ocr.fields } } } } } };
        if (ocr.paymentCard)
            data.insert("ml_selected_type", "credit_or_debit_card");
        return json({ { "error", false }, { "data", data } });
    });

    endpoints.setHandler(Endpoint::VerificationStatus, [weak](const Request &) -> Reply {
        const std::shared_ptr<Scripts> state = weak.lock();
        // Without a script the data is an empty object, which means no status yet.
        const QJsonObject data = state ? takeOrRepeat(state->statuses, QJsonObject()) : QJsonObject();
        return json({ { "error", false }, { "data", data } });
    });

    // Echoes the reference of the request, so the reply matches whichever verification was asked
    // about.
    endpoints.setHandler(Endpoint::RequestStatus, [weak](const Request &request) -> Reply {
        const std::shared_ptr<Scripts> state = weak.lock();
        const QString event = state ? takeOrRepeat(state->requestEvents, QStringLiteral("verification.accepted"))
                                    : QStringLiteral("verification.accepted");
        return json({ { "error", false }, { "event", event },
            { "reference", request.json().object().value("reference").toString() },
            { "message", "Status of the request" } });
    });
}

// The handlers stay installed; releasing the scripts here is what makes their weak pointers
// expire.
StatefulVerification::~StatefulVerification() = default;

// Returns a copy, which later uploads do not change.
QList<StatefulVerification::Upload> StatefulVerification::uploads() const
{
    return m_state->uploads;
}

QList<StatefulVerification::Upload> StatefulVerification::uploads(const QString &service) const
{
    QList<Upload> found;
    for (const Upload &upload : m_state->uploads) {
        if (upload.service == service)
            found.append(upload);
    }
    return found;
}

// The declared type selects one row, then the decoded bytes must carry that format's signature. A
// PDF under the MP4 prefix gives an empty result, as no other row is tried.
QString StatefulVerification::proofKind(const QByteArray &dataUri)
{
    struct Kind
    {
        const char *prefix;
        const char *name;
    };
    // A new row also needs its own signature test below, or its proofs come back empty.
    static const Kind kinds[] = {
        { "data:image/png;base64,", "jpeg" },
        { "data:application/pdf;base64,", "pdf" },
        { "data:video/mp4;base64,", "mp4" },
    };
    for (const Kind &kind : kinds) {
        if (!dataUri.startsWith(kind.prefix))
            continue;
        QByteArray base64 = dataUri.mid(qsizetype(qstrlen(kind.prefix)));
        // Strict decoding stops at any character outside Base64, line breaks included, so the
        // permitted CR LF pairs go first. A lone LF still makes the proof unreadable.
        base64.replace("\r\n", "");
        const QByteArray::FromBase64Result decoded
            = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return QString();
        const QByteArray &bytes = *decoded;
        const QString name = QString::fromLatin1(kind.name);
        if (name == "jpeg" && bytes.startsWith("\xFF\xD8\xFF"))
            return name;
        if (name == "pdf" && bytes.startsWith("%PDF-"))
            return name;
        // An MP4 file opens with a four-byte box size, so the "ftyp" mark sits at bytes 4 to 7.
        if (name == "mp4" && bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp")
            return name;
        return QString();
    }
    return QString();
}

void StatefulVerification::failNextUpload(UploadFailure failure)
{
    // A cut body never reaches the handler: the server cuts it.
    if (failure == UploadFailure::DroppedMidUpload)
        m_simulator.httpServer().dropNextBodyAfter(1024);
    else
        m_state->failures.push_back(failure);
}

void StatefulVerification::setSlowUploadMs(int milliseconds)
{
    m_state->slowUploadMs = milliseconds;
}

void StatefulVerification::setSecretKey(const QString &secretKey)
{
    m_state->secretKey = secretKey;
}

// Replaces what was left of an earlier script; an empty list brings back nextService().
void StatefulVerification::scriptServiceStatus(const QString &service, const QList<QJsonObject> &replies)
{
    m_state->serviceStatus[service] = replies;
}

// The reply that asks for no retry, with the same keys as retry() and both lists empty.
QJsonObject StatefulVerification::nextService()
{
    return { { "error", false }, { "request_retry", false }, { "initial_verification_reasons", QJsonArray() },
        { "proofs", QJsonArray() } };
}

// Each reason becomes its own object, so "Blurred" is sent as {"decline_phrase": "Blurred"}. An
// empty URL leaves its proof out of the list instead of sending a blank address.
QJsonObject StatefulVerification::retry(
    const QStringList &reasons, const QString &proofUrl, const QString &additionalProofUrl)
{
    QJsonArray reasonList;
    for (const QString &reason : reasons)
        reasonList.append(QJsonObject { { "decline_phrase", reason } });
    QJsonArray proofs;
    if (!proofUrl.isEmpty())
        proofs.append(QJsonObject { { "name", "proof" }, { "url", proofUrl } });
    if (!additionalProofUrl.isEmpty())
        proofs.append(QJsonObject { { "name", "additional_proof" }, { "url", additionalProofUrl } });
    return { { "error", false }, { "request_retry", true }, { "initial_verification_reasons", reasonList },
        { "proofs", proofs } };
}

// Scripting a service again restarts its countdown and replaces its fields.
void StatefulVerification::scriptOCRStatus(
    const QString &service, int pendingRequests, const QJsonObject &fields, bool paymentCard)
{
    m_state->ocr[service] = { pendingRequests, fields, paymentCard };
}

void StatefulVerification::setVerificationStatuses(const QList<QJsonObject> &statuses)
{
    m_state->statuses = statuses;
}

// An empty reason leaves the key out altogether.
QJsonObject StatefulVerification::status(const QString &event, bool hasRetry, const QString &reason)
{
    QJsonObject data { { "status", event }, { "has_retry", hasRetry } };
    if (!reason.isEmpty())
        data.insert("reason", reason);
    return data;
}

// An empty list restores the default event, "verification.accepted".
void StatefulVerification::setRequestStatusEvents(const QStringList &events)
{
    m_state->requestEvents = events;
}

} // namespace NimbraPro::Sim
