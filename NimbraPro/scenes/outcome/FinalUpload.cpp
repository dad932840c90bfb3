/*
 * Turns a service's record into the JSON upload request, and into a proof-free copy for the log.
 * makeBody() gathers the record into a Body, json() writes it, and request() wraps the finished
 * text in a POST. The large proofs are appended to the output by hand, while the small entries go
 * through the normal serializer and are spliced in without their braces. jsonInBackground() does
 * the writing on a pool thread and hands the text back through the main queue. No state is shared
 * between calls.
 */
#include "FinalUpload.h"

#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <cstring>

namespace NimbraPro::FinalUpload {

namespace {

const QString ProofKey = QStringLiteral("proof");
const QString AdditionalProofKey = QStringLiteral("additional_proof");
const QString ProofUploadMethodKey = QStringLiteral("proof_upload_method");
const QString RequestIdKey = QStringLiteral("request_id");
const QString SourceKey = QStringLiteral("source");

// Texts of the record are copied as they stand; anything else is left out.
void copyText(const QVariantMap &raw, const QString &key, QVariantMap &into, bool skipEmpty)
{
    // A missing key gives an invalid QVariant, which fails the type check like a number or a flag
    // would, so nothing is inserted for it.
    const QVariant value = raw.value(key);
    if (value.typeId() != QMetaType::QString)
        return;
    if (skipEmpty && value.toString().isEmpty())
        return;
    into.insert(key, value);
}

// Whether none of eight bytes needs escaping in a JSON string: no control character, no byte
// of 0x80 or more, no quote and no backslash.
bool plainWord(const char *bytes)
{
    quint64 word;
    // memcpy reads from any alignment. Byte order does not matter, because every byte goes through
    // the same tests.
    std::memcpy(&word, bytes, sizeof word);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // Taking 1 from a zero byte borrows and sets its high bit, while ~value drops bytes whose high
    // bit was set from the start. The answer is whether some byte is zero, not which one.
    const auto hasZeroByte = [](quint64 value) { return ((value - ones) & ~value & highs) != 0; };
    // Has to come first, as the tests below rely on every byte being under 0x80. Then 0x1F - 0x20
    // wraps to 0xFF and shows a high bit, while 0x7F - 0x20 gives 0x5F and does not.
    if (word & highs)
        return false;
    // With every high bit clear, a byte below 0x20 borrows when 0x20 is taken from it.
    if (((word - 0x20 * ones) & highs) != 0)
        return false;
    // XOR turns exactly the byte looked for into zero: 0x22 is the quote, 0x5C the backslash.
    return !hasZeroByte(word ^ (0x22 * ones)) && !hasZeroByte(word ^ (0x5C * ones));
}

// The JSON string literal of bytes read as Latin-1.
void appendJsonString(QByteArray &out, const QByteArray &bytes)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    // Base64 proofs need no escaping: runs of plain ASCII go over in one piece.
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype index = 0;
    // Each pass either copies one plain run or writes one escaped byte, so index moves on every
    // time and the loop ends.
    while (index < size) {
        qsizetype end = index;
        // Eight bytes at a time while none of them needs escaping.
        while (end + 8 <= size && plainWord(data + end))
            end += 8;
        // Goes byte by byte through the word that failed, or the tail of under eight bytes, to
        // find where the run stops. The conditions must match plainWord(), or the two scans would
        // disagree on what may be copied unescaped.
        while (end < size) {
            const auto byte = static_cast<unsigned char>(data[end]);
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
                break;
            ++end;
        }
        if (end > index) {
            out.append(data + index, end - index);
            index = end;
            continue;
        }
        const char character = data[index++];
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xf]);
            } else if (byte >= 0x80) {
                // Latin-1 values equal their Unicode code points, so 0x80 to 0xFF take two UTF-8
                // bytes: 0xE9 becomes 0xC3 0xA9.
                out.append(char(0xc0 | (byte >> 6)));
                out.append(char(0x80 | (byte & 0x3f)));
            } else {
                out.append(character);
            }
        }
    }
    out.append('"');
}

// The members of a written object, without its braces ("" for an empty object).
std::optional<QByteArray> members(const QVariantMap &dictionary)
{
    std::optional<QByteArray> text = JsonSerialization::data(dictionary);
    // Anything shorter than "{}" has no braces to strip; it counts as a failure, just like no text
    // at all.
    if (!text || text->size() < 2)
        return std::nullopt;
    return text->mid(1, text->size() - 2);
}

} // namespace

const QStringList &proofServiceKeys()
{
    static const QStringList keys { QStringLiteral("face"), QStringLiteral("address"), QStringLiteral("document"),
        QStringLiteral("document_two"), QStringLiteral("consent") };
    return keys;
}

std::optional<QByteArray> proofBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toLatin1();
    return std::nullopt;
}

Body makeBody(const ServiceModel &service, const QString &currentReference, const QString &countryCode)
{
    Body body;
    body.serviceKey = service.key;
    body.requestId = currentReference;
    const QVariantMap raw = service.rawDataObject.value_or(QVariantMap());
    body.proof = proofBytes(raw.value(ProofKey)).value_or(QByteArray());
    // Stays optional, unlike the proof above: a record without the key leaves the member out,
    // while an empty text is still sent as "".
    body.additionalProof = proofBytes(raw.value(AdditionalProofKey));
    const QString selectedType = documentTypeRawValue(service.verificationDocType);
    if (!selectedType.isEmpty())
        body.serviceEntries.insert(QStringLiteral("selected_type"), selectedType);
    copyText(raw, QStringLiteral("auto_capture"), body.serviceEntries, false);
    copyText(raw, QStringLiteral("additional_auto_capture"), body.serviceEntries, false);
    // An empty method is left out of the service's object, but the top-level member filled below
    // is kept even when empty.
    copyText(raw, ProofUploadMethodKey, body.serviceEntries, true);
    if (!countryCode.isEmpty())
        body.serviceEntries.insert(QStringLiteral("country"), countryCode);
    const QVariant method = raw.value(ProofUploadMethodKey);
    body.proofUploadMethod = method.typeId() == QMetaType::QString ? method.toString() : QString();
    return body;
}

std::optional<QByteArray> json(const Body &body)
{
    const QVariantMap top { { ProofUploadMethodKey, body.proofUploadMethod }, { RequestIdKey, body.requestId },
        { SourceKey, body.source } };
    // The service's object sits beside the top-level members, so a service called "source", for
    // example, would give the object the same key twice.
    if (body.serviceKey.isEmpty() || top.contains(body.serviceKey))
        return std::nullopt;
    QVariantMap entries = body.serviceEntries;
    // Both proofs are written by hand below; leaving them in the entries would repeat their keys.
    entries.remove(ProofKey);
    entries.remove(AdditionalProofKey);
    const std::optional<QByteArray> serviceMembers = members(entries);
    const std::optional<QByteArray> topMembers = members(top);
    // Serializing {key: 0} lets the serializer escape the key. For "face" the members are
    // "face":0, and dropping the last character leaves the key with its colon.
    const std::optional<QByteArray> keyMembers = members({ { body.serviceKey, 0 } });
    if (!serviceMembers || !topMembers || !keyMembers)
        return std::nullopt;

    QByteArray out;
    // Escaping may double a few characters at most; Base64 needs none.
    out.reserve(body.proof.size() + body.additionalProof.value_or(QByteArray()).size() + serviceMembers->size()
        + topMembers->size() + keyMembers->size() + 64);
    out.append('{');
    out.append(keyMembers->chopped(1)); // "<key>":
    out.append("{\"proof\":");
    appendJsonString(out, body.proof);
    if (body.additionalProof) {
        out.append(",\"additional_proof\":");
        appendJsonString(out, *body.additionalProof);
    }
    // The comma depends on there being entries, since a trailing one would make the JSON invalid.
    // The top-level members need no such check, as there are always three.
    if (!serviceMembers->isEmpty())
        out.append(',').append(*serviceMembers);
    out.append("},");
    out.append(*topMembers);
    out.append('}');
    return out;
}

void jsonInBackground(
    const Body &body, const QObject *context, std::function<void(std::optional<QByteArray> json)> completion)
{
    QPointer<const QObject> guard(context);
    // A null context and a destroyed one both leave the guard null; this flag tells them apart, so
    // that a call without a context still gets its completion.
    const bool guarded = context != nullptr;
    // The body's texts and proofs are implicitly shared: the worker reads a snapshot.
    Background::pool().start([body, guard, guarded, completion = std::move(completion)]() mutable {
        // Held by pointer so that the queued lambda, whose captures are const, can still move the
        // large text out instead of copying it.
        auto written = std::make_shared<std::optional<QByteArray>>(json(body));
        MainQueue::async([written, guard, guarded, completion = std::move(completion)] {
            // Checked on the main thread right before the call, not on the worker, since the
            // context may go away while the body is being written.
            if (guarded && !guard)
                return;
            completion(std::move(*written));
        });
    });
}

QVariantMap loggedCopy(const Body &body)
{
    // body.proof and body.additionalProof are not read here at all; the removals cover proofs that
    // were put among the entries.
    QVariantMap service = body.serviceEntries;
    service.remove(ProofKey);
    service.remove(AdditionalProofKey);
    const QVariantMap copy { { body.serviceKey, service }, { ProofUploadMethodKey, body.proofUploadMethod },
        { RequestIdKey, body.requestId }, { SourceKey, body.source } };
    return RequestLog::redacted(copy);
}

std::optional<HttpRequest> request(const QString &apiRoot, const QByteArray &authorization, const QByteArray &json)
{
    // A relative address such as "api/v1" parses as a valid URL but has no host, hence the
    // separate checks of host and scheme.
    const QUrl url(apiRoot, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    HttpRequest request("POST", url, HttpRequest::DefaultTimeoutSeconds);
    request.setHeader("Authorization", authorization);
    request.setHeader("Content-Type", "application/json");
    request.body = json;
    request.maxResponseBytes = HttpClient::JsonReplyMaxBytes;
    request.kind = ServiceEndpoints::FinalUploadKind;
    return request;
}

} // namespace NimbraPro::FinalUpload
