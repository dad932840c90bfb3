#pragma once

#include "ServiceEndpoints.h"
#include "Simulator.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace NimbraPro::Sim {

// A verification whose state moves as the kit talks to it: it keeps each service's upload and
// checks its proofs, answers the service status per service from a script, reads the document
// after a scripted number of OCR-status requests, and moves the verification status and the
// request status along with each request. Upload failures can be scripted one by one.
//
// It answers through the endpoints' handlers (creation requests to the API root go on to the
// working reply), so it lives next to a ServiceEndpoints and may be dropped before it.
class StatefulVerification
{
public:
    StatefulVerification(Simulator &simulator, ServiceEndpoints &endpoints);
    ~StatefulVerification();
    StatefulVerification(const StatefulVerification &) = delete;
    StatefulVerification &operator=(const StatefulVerification &) = delete;

    // --- uploads ---------------------------------------------------------------
    struct Upload
    {
        QString service; // the service key the body carries
        QJsonObject body;
        QString proofKind; // "jpeg", "pdf", "mp4"; empty when "proof" is none of those
        QString additionalProofKind; // the same for "additional_proof"; empty when absent
        qint64 proofBytes = 0; // decoded size of "proof"
        bool accepted = false;
    };
    QList<Upload> uploads() const;
    QList<Upload> uploads(const QString &service) const;
    // What a proof's data URI holds: "jpeg" ("data:image/png;base64," over JPEG bytes, CR LF
    // allowed between Base64 lines), "pdf", "mp4"; empty for anything else.
    static QString proofKind(const QByteArray &dataUri);

    enum class UploadFailure {
        RefusedWithEvent, // 400 {"error": true, "event": "request.invalid", "message": ...}
        RefusedSealed, // 400 {"e_data": <"verification.declined" sealed with the secret key>}
        ServerError, // 500 {"message": "Internal server error"}
        NonJson, // 200 with an HTML page
        DroppedMidUpload, // the connection is lost half-way through the body
        Slow, // the working reply, after slowUploadMs
    };
    // The next upload fails so (after any failures scripted before it).
    void failNextUpload(UploadFailure failure);
    void setSlowUploadMs(int milliseconds);
    // The key the sealed refusal is sealed with (the kit's secret key).
    void setSecretKey(const QString &secretKey);

    // --- service status --------------------------------------------------------
    // The replies of the service's status requests, in turn; the last one repeats. A
    // service without a script gets nextService().
    void scriptServiceStatus(const QString &service, const QList<QJsonObject> &replies);
    static QJsonObject nextService();
    static QJsonObject retry(
        const QStringList &reasons, const QString &proofUrl = QString(), const QString &additionalProofUrl = QString());

    // --- OCR -----------------------------------------------------------------------
    // The document is read after `pendingRequests` OCR-status requests without data; then
    // every reply carries `fields` under the service's key (the "ocr_inputs" steps).
    void scriptOCRStatus(
        const QString &service, int pendingRequests, const QJsonObject &fields, bool paymentCard = false);

    // --- verification and request status ------------------------------------------------
    // The "data" of each status poll in turn ({}: no status yet); the last one repeats.
    void setVerificationStatuses(const QList<QJsonObject> &statuses);
    static QJsonObject status(const QString &event, bool hasRetry = false, const QString &reason = QString());
    // The "event" of each request-status reply in turn; the last one repeats.
    void setRequestStatusEvents(const QStringList &events);

private:
    struct Scripts;
    std::shared_ptr<Scripts> m_state;
    Simulator &m_simulator;
};

} // namespace NimbraPro::Sim
