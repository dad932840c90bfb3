#pragma once

#include "ServiceEndpoints.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QString>

namespace NimbraPro::Sim {

class Simulator;

// The end of a verification as the service plays it: declined statuses with their reasons,
// the retry request's replies, verification-data re-reads that fail in transport, the
// declined proofs' thumbnails on loopback and the feedback replies.
class OutcomeScenarios
{
public:
    // How a declined status gives its reasons: lists of texts, or lists of objects with a
    // "decline_phrase" each.
    enum class ReasonForm { Texts, Objects };
    // The "data" of a declined status for `services` (each with `reasonsPerService` reasons);
    // `hasRetry` offers them again.
    static QJsonObject declinedStatus(
        const QStringList &services, int reasonsPerService, ReasonForm form, bool hasRetry);

    enum class RetryReply {
        ErrorFalse, // {"error": false, ...}: the services are open again
        ErrorTrue, // {"error": true, ...}
        ErrorMissing, // {"message": ...} only
        Failed, // the connection closes without a reply
    };
    static void scriptRetryReply(ServiceEndpoints &endpoints, RetryReply reply, int times = 1);

    // The next `times` verification-data reads close their connection without a reply.
    static void scriptVerificationDataFailures(ServiceEndpoints &endpoints, int times);

    enum class FeedbackReply {
        Saved, // {"error": false, "message": ...}
        Refused, // {"error": true, "message": "The reason is too long"}
        WithoutMessage, // {"error": false}
        NotJson, // an HTML page
    };
    static void scriptFeedbackReply(ServiceEndpoints &endpoints, FeedbackReply reply, int times = 1);

    // Thumbnails of declined proofs, GET /thumbnails/<name>: "front.jpg" and "back.jpg" at
    // once, "slow.jpg" after `slowMs`, "oversize.jpg" a JPEG padded past the kit's 20 MB cap,
    // "large-1.jpg" and "large-2.jpg" JPEGs of about `largeBytes` each (none for 0).
    static void addThumbnails(Simulator &simulator, int slowMs = 1500, int largeBytes = 5 * 1024 * 1024);
    static QString thumbnailPath(const QString &name) { return QStringLiteral("/thumbnails/") + name; }
    // A JPEG of `width` by `height` pixels in one colour, padded after its end marker to at
    // least `minimumBytes` (decoders stop at the marker).
    static QByteArray jpeg(int width, int height, const QColor &color, qsizetype minimumBytes = 0);
    // A JPEG of noisy pixels of at least `bytes` (for decode work of a realistic size).
    static QByteArray noisyJpeg(qsizetype bytes);
};

} // namespace NimbraPro::Sim
