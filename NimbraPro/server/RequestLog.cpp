#include "RequestLog.h"

#include "JsonSerialization.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace NimbraPro {

QByteArray sha256Digest(const QByteArray &data)
{
    return Crypto::sha256(data);
}

QString hexString(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

QString sha256(const QByteArray &data)
{
    return hexString(sha256Digest(data));
}

QString currentUTCTimestamp()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), QTimeZone::utc());
    return QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void requestInternetCheckingPopUp(bool requested)
{
    if (!requested)
        return;
    MainQueue::asyncAfter(0.3, [] {
        if (isInternetConnected)
            NotificationCenter::defaultCenter().post(QStringLiteral("InternetCheckingPopUp"));
    });
}

namespace {

// The forms in which a secret can turn up in a text: as it is, percent-encoded (in a URL or
// a form body), and inside the Base64 of a Basic Authorization header.
QStringList computeSecretForms()
{
    // Short values would wipe ordinary words out of the log; real secrets are longer.
    constexpr int minimumSecretLength = 6;
    QStringList forms;
    const auto add = [&forms](const QString &form) {
        if (form.size() >= minimumSecretLength && !forms.contains(form))
            forms.append(form);
    };
    // The secrets of the current mode, and every credential the host handed over in any mode.
    QStringList secrets { secretKey, accessToken };
    secrets += RequestObjectConfiguration::hostCredentials();
    // The Basic credential pairs a secret with the verification's client id or the host's.
    QStringList clientIds;
    for (const QString &id : { clientId, RequestObjectConfiguration::hostClientId() }) {
        if (!id.isEmpty() && !clientIds.contains(id))
            clientIds.append(id);
    }
    for (const QString &secret : std::as_const(secrets)) {
        if (secret.size() < minimumSecretLength)
            continue;
        add(secret);
        add(QString::fromLatin1(QUrl::toPercentEncoding(secret)));
        for (const QString &id : std::as_const(clientIds)) {
            const QString basic = QString::fromLatin1(QStringLiteral("%1:%2").arg(id, secret).toUtf8().toBase64());
            add(basic);
            add(QString::fromLatin1(QUrl::toPercentEncoding(basic)));
        }
    }
    // Longer forms first, so a form inside another is not replaced half-way.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

// The same, worked out again only when a secret or the client id changes (every string of
// every record is scrubbed).
const QStringList &secretForms()
{
    struct Cache
    {
        QString secretKey;
        QString accessToken;
        QString clientId;
        QString hostClientId;
        QStringList hostCredentials;
        QStringList forms;
        bool filled = false;
    };
    static Cache cache;
    const QStringList &hostCredentials = RequestObjectConfiguration::hostCredentials();
    const QString &hostClientId = RequestObjectConfiguration::hostClientId();
    if (!cache.filled || cache.secretKey != secretKey || cache.accessToken != accessToken || cache.clientId != clientId
        || cache.hostClientId != hostClientId || cache.hostCredentials != hostCredentials) {
        cache = { secretKey, accessToken, clientId, hostClientId, hostCredentials, computeSecretForms(), true };
    }
    return cache.forms;
}

// A Basic credential whatever secret it holds (one the kit never learnt included): the
// Base64 (plain or percent-encoded) after "Basic" that decodes to "id:secret".
QString scrubBasicCredentials(QString text)
{
    if (!text.contains(QLatin1String("Basic"), Qt::CaseInsensitive))
        return text;
    static const QRegularExpression basic(
        QStringLiteral("\\bBasic(?:\\s+|%20|\\+)([A-Za-z0-9+/=%]{4,})"), QRegularExpression::CaseInsensitiveOption);
    qsizetype from = 0;
    QRegularExpressionMatch match;
    while ((match = basic.match(text, from)).hasMatch()) {
        const QByteArray encoded = QByteArray::fromPercentEncoding(match.captured(1).toLatin1());
        const QByteArray::FromBase64Result decoded
            = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.contains(':')) {
            text.replace(match.capturedStart(1), match.capturedLength(1), QLatin1String(RequestLog::Redacted));
            from = match.capturedStart(1) + qsizetype(qstrlen(RequestLog::Redacted));
        } else {
            from = match.capturedEnd(1);
        }
    }
    return text;
}

QString scrubSecrets(QString text)
{
    for (const QString &form : secretForms())
        text.replace(form, QLatin1String(RequestLog::Redacted), Qt::CaseSensitive);
    return scrubBasicCredentials(std::move(text));
}

// "secretKey", "Secret-Key" and "SECRET_KEY" name the same thing.
QString normalisedKey(const QString &key)
{
    QString normalised;
    normalised.reserve(key.size());
    for (const QChar c : key) {
        if (c != QLatin1Char('-') && c != QLatin1Char('_'))
            normalised.append(c.toLower());
    }
    return normalised;
}

QVariant redactedValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return scrubSecrets(value.toString());
    case QMetaType::QByteArray: {
        // Bytes that are text are scrubbed as text; others cannot hold a typed secret.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(value.toByteArray());
        if (decoder.hasError())
            return value;
        const QString scrubbed = scrubSecrets(text);
        return scrubbed == text ? value : QVariant(scrubbed);
    }
    case QMetaType::QUrl:
        return scrubSecrets(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString &text : list)
            text = scrubSecrets(text);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = redactedValue(element);
        return list;
    }
    case QMetaType::QVariantMap:
        return RequestLog::redacted(value.toMap());
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return RequestLog::redacted(map);
    }
    case QMetaType::QJsonObject:
        return RequestLog::redacted(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return redactedValue(value.toJsonArray().toVariantList());
    case QMetaType::QJsonValue:
        return redactedValue(value.toJsonValue().toVariant());
    default:
        return value;
    }
}

} // namespace

// The locale's date and time at about the detail of a "medium" style: abbreviated month,
// seconds, no weekday and no time zone.
QString logTimeText()
{
    // The text changes once a second: the locale is asked and the text written at most once a
    // second, not for every record; the formats are worked out again only for a new locale.
    struct Cache
    {
        qint64 second = std::numeric_limits<qint64>::min();
        QString localeName;
        QString dateFormat;
        QString timeFormat;
        QString text;
    };
    static Cache cache;
    const qint64 nowMs = Clock::nowMs();
    const qint64 second = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
    if (second == cache.second)
        return cache.text;
    const QLocale locale = QLocale::system();
    if (cache.localeName.isEmpty() || cache.localeName != locale.name()) {
        QString dateFormat = locale.dateFormat(QLocale::LongFormat);
        dateFormat.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
        cache.localeName = locale.name();
        cache.dateFormat = dateFormat.trimmed();
        cache.timeFormat = timeFormat.trimmed();
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    cache.text = locale.toString(now.date(), cache.dateFormat) + QStringLiteral(", ")
        + locale.toString(now.time(), cache.timeFormat);
    cache.second = second;
    return cache.text;
}

const QStringList &RequestLog::redactedKeys()
{
    static const QStringList keys { QStringLiteral("secret_key"), QStringLiteral("client_secret"),
        QStringLiteral("access_token"), QStringLiteral("authorization"), QStringLiteral("verification_code"),
        QStringLiteral("proxy_authorization"), QStringLiteral("cookie"), QStringLiteral("set_cookie") };
    return keys;
}

bool RequestLog::isRedactedKey(const QString &key)
{
    static const QStringList normalised = [] {
        QStringList names;
        for (const QString &name : redactedKeys())
            names.append(normalisedKey(name));
        return names;
    }();
    return normalised.contains(normalisedKey(key));
}

QVariantMap RequestLog::redacted(const QVariantMap &data)
{
    QVariantMap result;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        result.insert(
            it.key(), isRedactedKey(it.key()) ? QVariant(QLatin1String(Redacted)) : redactedValue(it.value()));
    return result;
}

QString RequestLog::redacted(const QString &text)
{
    return scrubSecrets(text);
}

RequestLog &RequestLog::shared()
{
    static RequestLog log;
    return log;
}

QString RequestLog::makeToken(const QString &reference)
{
    // Hashed once per token text and reference, not once per record.
    struct Cache
    {
        QString text;
        QString token;
    };
    static Cache cache;
    const QString text = ServiceSettings::shared().value(QLatin1String(ServiceSettings::LogTokenText)) + reference;
    if (cache.token.isEmpty() || cache.text != text)
        cache = { text, sha256(text.toUtf8()) };
    return cache.token;
}

QJsonObject RequestLog::makeRecord(const QString &reference, const QString &code, const QJsonValue &details,
    const QString &screenName, bool withPlatform) const
{
    const QJsonObject info { { QStringLiteral("time"), logTimeText() }, { QStringLiteral("data"), details } };
    const QJsonObject data { { QStringLiteral("status_code"), code }, { QStringLiteral("info"), info } };
    QJsonObject record {
        { QStringLiteral("client_id"), clientId },
        { QStringLiteral("request_id"), reference },
        { QStringLiteral("data"), data },
        { QStringLiteral("source"), QStringLiteral("mobile") },
        { QStringLiteral("token"), makeToken(reference) },
        { QStringLiteral("initiated_source"), initiatedSource },
        { QStringLiteral("initiated_version"), initiatedSourceVersion },
        { QStringLiteral("screen_name"), screenName },
    };
    if (withPlatform)
        record.insert(QStringLiteral("platform"), QStringLiteral("ios"));
    return record;
}

QJsonObject RequestLog::makeLogRecord(
    const QString &reference, const QString &code, const QVariantMap &data, const QString &screenName) const
{
    const std::optional<QJsonObject> details = JsonSerialization::jsonObject(redacted(data));
    if (!details)
        return QJsonObject();
    return makeRecord(reference, code, *details, screenName, true);
}

QJsonObject RequestLog::makeLogRecord(
    const QString &reference, const QString &code, const QString &info, const QString &screenName) const
{
    return makeRecord(reference, code, redacted(info), screenName, false);
}

void RequestLog::sendLog(const QString &code, const QVariantMap &data)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::runOnMain([code, data] { RequestLog::shared().sendLog(code, data); });
        return;
    }
    handOver(makeLogRecord(requestReference, code, data, QString()));
}

void RequestLog::sendLog(
    const QString &reference, const QString &code, const std::optional<QString> &info, const QString &screenName)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::runOnMain(
            [reference, code, info, screenName] { RequestLog::shared().sendLog(reference, code, info, screenName); });
        return;
    }
    handOver(makeLogRecord(reference, code, info.value_or(QString()), screenName));
}

void RequestLog::sendLog(
    const QString &reference, const QString &code, const QString &info, std::function<void()> completion)
{
    // Off the main thread the record joins the main queue in order; that is the hand-over,
    // so the caller (which may be blocking the main thread) is never made to wait for it.
    sendLog(reference, code, std::optional<QString>(info), QString());
    if (completion)
        completion();
}

void RequestLog::sendRecord(const QJsonObject &record)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::runOnMain([record] { RequestLog::shared().sendRecord(record); });
        return;
    }
    handOver(record);
}

void RequestLog::handOver(const QJsonObject &record)
{
    if (m_transport && !m_draining) {
        m_transport(record);
        return;
    }
    m_pending.push_back(record);
    while (m_pending.size() > size_t(MaxPendingRecords))
        m_pending.pop_front();
}

void RequestLog::setTransport(Transport transport)
{
    m_transport = std::move(transport);
    if (m_draining)
        return;
    // The transport may log in turn; records it adds go behind the ones drained here.
    m_draining = true;
    while (m_transport && !m_pending.empty()) {
        const QJsonObject record = m_pending.front();
        m_pending.pop_front();
        const Transport transport = m_transport; // it may replace itself
        transport(record);
    }
    m_draining = false;
}

QList<QJsonObject> RequestLog::pendingRecords() const
{
    return QList<QJsonObject>(m_pending.begin(), m_pending.end());
}

void RequestLog::reset()
{
    m_transport = nullptr;
    m_pending.clear();
    m_draining = false;
}

} // namespace NimbraPro
