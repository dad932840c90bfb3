#pragma once

#include "NimbraPro/platform/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

namespace NimbraPro {

class ServiceModel;

// The verification request the result screen uploads once a service's proofs are taken: its
// body, the request that carries it and the copy that goes to the request log.
//
// The proofs stay bytes (data URIs, Latin-1) from the service's record to the body text; a body
// of a 20 MB video is written once and never copied through QString.
namespace FinalUpload {

// The logged copy of the body, and the successful reply.
inline constexpr const char *BodyLogCode = "KQMOB46";
// Logged one after the other when the body is fully sent.
inline constexpr const char *BodySentCode = "KQMOB21";
inline constexpr const char *UploadFinishedCode = "KQMOB67";
// The flow ends without reading the reply ("async" setting).
inline constexpr const char *AsyncFinishCode = "KQMOB8";

// Service keys whose proofs are left out of the logged copy.
const QStringList &proofServiceKeys();

struct Body
{
    QString serviceKey;
    // "proof": always sent, empty when the service has none.
    QByteArray proof;
    // "additional_proof": sent only when the service's record has one.
    std::optional<QByteArray> additionalProof;
    // The service's other entries, all texts: "selected_type", "auto_capture",
    // "additional_auto_capture", "proof_upload_method", "country", each when it applies.
    QVariantMap serviceEntries;
    QString requestId;
    QString proofUploadMethod;
    QString source = QStringLiteral("user");
};

// A proof as the service's record keeps it: bytes as they are, a text as its Latin-1 bytes
// (data URIs are ASCII); none for any other value.
std::optional<QByteArray> proofBytes(const QVariant &value);

// The body of the service's upload: its raw data, the current reference and the selected
// country code. A service without raw data gives an empty "proof" and an empty top-level
// "proof_upload_method".
Body makeBody(const ServiceModel &service, const QString &currentReference, const QString &countryCode);

// Compact UTF-8 JSON of the body: {<service key>: {...}, "proof_upload_method", "request_id",
// "source"}. None when the service key is empty or clashes with a top-level key.
std::optional<QByteArray> json(const Body &body);

// json() of the body on a worker thread: a body of a large proof takes hundreds of
// milliseconds to write. `completion` runs on the main thread, unless `context` is gone by then.
void jsonInBackground(
    const Body &body, const QObject *context, std::function<void(std::optional<QByteArray> json)> completion);

// The body as the request log gets it: no proofs, secrets replaced.
QVariantMap loggedCopy(const Body &body);

// The POST to the API root: "Authorization" (CallApi::authorizationHeader), "Content-Type:
// application/json", the JSON body, a 60 s time-out (the shared negative constant would end
// every upload at once). None when the address is no usable http(s) URL.
std::optional<HttpRequest> request(const QString &apiRoot, const QByteArray &authorization, const QByteArray &json);

} // namespace FinalUpload

} // namespace NimbraPro
