#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <optional>

namespace NimbraPro {

// Lower-case hexadecimal SHA-256 digest of the bytes: 64 characters.
QString sha256(const QByteArray &data);
// The 32-byte SHA-256 digest.
QByteArray sha256Digest(const QByteArray &data);
// The bytes as lower-case hexadecimal text, two characters per byte.
QString hexString(const QByteArray &data);

// The current time as "yyyy-MM-dd HH:mm:ss.SSS" in UTC, with ASCII digits whatever the locale.
QString currentUTCTimestamp();

// The current date and time as the request log writes it: the locale's medium date and
// time (abbreviated month, seconds, no weekday or time zone).
QString logTimeText();

// Screens call this when the user retries after an internet-issue alert: with true, posts
// "InternetCheckingPopUp" 0.3 s later when the network monitor finds the network up then.
void requestInternetCheckingPopUp(bool requested);

// The service's trail of what the kit did. Each entry becomes one record naming the client,
// the reference, the time, the screen and the kit's source, signed with a token derived from
// the reference, and is handed to the transport (the main socket, which sends it as a
// "save-detailed-log" event).
//
// Records are handed over in the order they were logged. Until a transport is installed they
// wait in a pending list that keeps the newest MaxPendingRecords; installing a transport
// drains that list into it first.
//
// Secrets never reach a record: values under the keys in redactedKeys() (at any depth; names
// compare without regard to case, '-' or '_', so "secretKey" and "Secret-Key" match
// "secret_key") and any occurrence of the current secret key or access token (six characters
// or more) in a text are replaced by "***", also in their percent-encoded form and inside the
// Base64 credentials of a Basic Authorization header (with the verification's client id or
// the one the host handed over); any other Basic credential after "Basic" in a text is
// replaced too.
//
// Main thread. A call from another thread is moved to the main queue; calls from one thread
// keep their order.
class RequestLog
{
public:
    using Transport = std::function<void(const QJsonObject &record)>;

    static constexpr int MaxPendingRecords = 1000;
    static constexpr const char *Redacted = "***";

    static RequestLog &shared();

    // The record with dictionary details (it has "platform": "ios"). Empty when the details
    // hold a value JSON cannot carry.
    QJsonObject makeLogRecord(
        const QString &reference, const QString &code, const QVariantMap &data, const QString &screenName) const;
    // The record with text details (no "platform").
    QJsonObject makeLogRecord(
        const QString &reference, const QString &code, const QString &info, const QString &screenName) const;
    // SHA-256 hex of the log token text (from the service settings) followed by the reference.
    static QString makeToken(const QString &reference);

    // Dictionary details, with requestReference and an empty screen name.
    void sendLog(const QString &code, const QVariantMap &data);
    // Text details; no text counts as an empty one.
    void sendLog(
        const QString &reference, const QString &code, const std::optional<QString> &info, const QString &screenName);
    // Text details with an empty screen name; runs `completion` once, after the record has
    // been handed over (never waits for the network).
    void sendLog(const QString &reference, const QString &code, const QString &info, std::function<void()> completion);
    // Hands over a record built with makeLogRecord, for callers that build records themselves.
    void sendRecord(const QJsonObject &record);

    // Installs the transport and hands it every pending record, oldest first. An empty
    // function uninstalls it; records then wait again.
    void setTransport(Transport transport);
    bool hasTransport() const { return bool(m_transport); }
    QList<QJsonObject> pendingRecords() const;

    // Keys whose values are replaced.
    static const QStringList &redactedKeys();
    // Whether a value under `key` is replaced (see above).
    static bool isRedactedKey(const QString &key);
    // The dictionary with secrets replaced (see above).
    static QVariantMap redacted(const QVariantMap &data);
    static QString redacted(const QString &text);

    // Drops the transport and the pending records. For tests.
    void reset();

private:
    RequestLog() = default;
    QJsonObject makeRecord(const QString &reference, const QString &code, const QJsonValue &details,
        const QString &screenName, bool withPlatform) const;
    void handOver(const QJsonObject &record);

    Transport m_transport;
    std::deque<QJsonObject> m_pending;
    bool m_draining = false;
};

} // namespace NimbraPro
