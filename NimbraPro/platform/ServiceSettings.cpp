/*
 * Keeps the kit's service addresses and texts by key, starting from a fixed table of defaults that
 * also decides which keys exist. Values from callers, a JSON file or environment variables pass
 * through setValue, which refuses unknown keys and unsuitable addresses; accepted values and the
 * defaults end in setAndNotify, which stores them and tells the observers. The environment is
 * applied file first, then single variables, so a variable wins over the file. The remaining
 * methods report which keys still hold their placeholder.
 */
#include "ServiceSettings.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraPro {

namespace {
struct Entry
{
    const char *key;
    ServiceSettings::Kind kind;
    // Besides being the default, an empty fallback marks an address as optional, and a non-empty
    // one is what placeholderKeys() compares the current value with.
    const char *fallback;
};

// Placeholders under the reserved .invalid domain: a kit that was never configured fails
// to connect instead of talking to someone else's host.
const Entry entries[] = {
    { ServiceSettings::ApiHost, ServiceSettings::Kind::Address, "https://api.nimbrapro.invalid" },
    { ServiceSettings::AppHost, ServiceSettings::Kind::Address, "https://app.nimbrapro.invalid" },
    { ServiceSettings::ApiHostUS, ServiceSettings::Kind::Address, "https://api-us.nimbrapro.invalid" },
    { ServiceSettings::AppHostUS, ServiceSettings::Kind::Address, "https://app-us.nimbrapro.invalid" },
    { ServiceSettings::StagingApiHost, ServiceSettings::Kind::Address, "https://api-staging.nimbrapro.invalid" },
    { ServiceSettings::AppSdkHost, ServiceSettings::Kind::Address, "https://sdk.nimbrapro.invalid" },
    { ServiceSettings::QuestionnaireHost, ServiceSettings::Kind::Address, "https://questionnaire.nimbrapro.invalid" },
    { ServiceSettings::MainSocketHost, ServiceSettings::Kind::Address, "wss://app.nimbrapro.invalid" },
    { ServiceSettings::CustomerSocketHost, ServiceSettings::Kind::Address, "wss://sdk.nimbrapro.invalid" },
    { ServiceSettings::FrameServerHost, ServiceSettings::Kind::Address, "wss://frames.nimbrapro.invalid" },
    { ServiceSettings::FrameServerOrigin, ServiceSettings::Kind::Address, "https://app.nimbrapro.invalid" },
    { ServiceSettings::AutoCaptureHost, ServiceSettings::Kind::Address, "wss://capture.nimbrapro.invalid" },
    { ServiceSettings::DocumentChipHost, ServiceSettings::Kind::Address, "wss://chip.nimbrapro.invalid" },
    { ServiceSettings::LogsSocketHost, ServiceSettings::Kind::Address, "wss://logs.nimbrapro.invalid" },
    { ServiceSettings::ErrorReportHost, ServiceSettings::Kind::Address, "https://api.nimbrapro.invalid" },
    { ServiceSettings::BandwidthTestUrl, ServiceSettings::Kind::Address,
        "https://files.nimbrapro.invalid/bandwidth-test.bin" },
    { ServiceSettings::BackOfficeUrl, ServiceSettings::Kind::Address, "https://backoffice.nimbrapro.invalid" },
    { ServiceSettings::WebAppHost, ServiceSettings::Kind::Address, "https://web.nimbrapro.invalid" },
    { ServiceSettings::IdentityProviderHost, ServiceSettings::Kind::Address, "https://idp.nimbrapro.invalid" },
    { ServiceSettings::PrivacyPolicyUrl, ServiceSettings::Kind::Address, "https://nimbrapro.invalid/privacy-policy" },
    { ServiceSettings::ClientPrivacyPolicyEnglishUrl, ServiceSettings::Kind::Address, "" },
    { ServiceSettings::ClientPrivacyPolicyArabicUrl, ServiceSettings::Kind::Address, "" },
    { ServiceSettings::LogTokenText, ServiceSettings::Kind::Text, "0000000000000000" },
    { ServiceSettings::IntegrityConstant, ServiceSettings::Kind::Text, "0000000000000000000000000" },
    { ServiceSettings::SupportEmail, ServiceSettings::Kind::Text, "support@nimbrapro.invalid" },
    { ServiceSettings::ClientDeclarationArabic, ServiceSettings::Kind::Text, "" },
};

// Matches the key exactly, case included; null means the key is not a setting.
const Entry *findEntry(const QString &key)
{
    for (const Entry &entry : entries) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}
} // namespace

ServiceSettings &ServiceSettings::shared()
{
    static ServiceSettings settings;
    return settings;
}

ServiceSettings::ServiceSettings()
{
    // No value is known yet at this point, so filling in the defaults notifies nobody.
    resetToDefaults();
}

void ServiceSettings::resetToDefaults()
{
    // Defaults go round setValue and its address check. On a later reset, observers hear only of
    // the keys whose value really changes.
    for (const Entry &entry : entries)
        setAndNotify(QString::fromLatin1(entry.key), QString::fromUtf8(entry.fallback));
}

void ServiceSettings::setAndNotify(const QString &key, const QString &value)
{
    // The old value has to be read before the insert replaces it. Observers run after the insert,
    // so value(key) already gives them the new value, while the old one comes as their argument.
    // An observer must not add another from inside its call, as the loop is still walking the
    // list.
    const QString old = m_values.value(key);
    const bool known = m_values.contains(key);
    m_values.insert(key, value);
    if (known && old != value) {
        for (const ChangeObserver &observer : m_observers)
            observer(key, old);
    }
}

void ServiceSettings::addChangeObserver(ChangeObserver observer)
{
    m_observers.push_back(std::move(observer));
}

QString ServiceSettings::value(const QString &key) const
{
    // An unknown key gives an empty string, not an error.
    return m_values.value(key);
}

QUrl ServiceSettings::url(const QString &key) const
{
    return QUrl(m_values.value(key));
}

QStringList ServiceSettings::keys() const
{
    QStringList list;
    // Keys come in the order of the table, whatever has been set.
    for (const Entry &entry : entries)
        list << QString::fromLatin1(entry.key);
    return list;
}

ServiceSettings::Kind ServiceSettings::kind(const QString &key)
{
    const Entry *entry = findEntry(key);
    return entry ? entry->kind : Kind::Text;
}

QString ServiceSettings::environmentName(const QString &key)
{
    // An underscore goes before a capital that follows a character other than a capital, so a run
    // of capitals stays one word: a key spelled "apiHostUS" becomes NIMBRA_API_HOST_US. The index
    // check keeps a leading capital from adding a second underscore after the prefix.
    QString snake;
    for (int index = 0; index < key.size(); ++index) {
        const QChar character = key.at(index);
        const bool wordStart = character.isUpper() && index > 0 && !key.at(index - 1).isUpper();
        if (wordStart)
            snake += '_';
        snake += character.toUpper();
    }
    return "NIMBRA_" + snake;
}

bool ServiceSettings::isLoopbackHost(const QString &host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool ServiceSettings::isAllowedAddress(const QUrl &url, QString *error)
{
    // Returns false so that each refusal can set the message and leave in one statement; callers
    // may pass a null error.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // "localhost:8080" is refused here: it parses with "localhost" as the scheme and no host, so a
    // scheme has to be written out.
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("not an address with a host: %1").arg(url.toString()));
    const QString scheme = url.scheme().toLower();
    if (scheme == "https" || scheme == "wss")
        return true;
    if (scheme == "http" || scheme == "ws") {
        if (isLoopbackHost(url.host()))
            return true;
        return fail(QStringLiteral("%1 is allowed for loopback hosts only: %2").arg(scheme, url.toString()));
    }
    return fail(QStringLiteral("unsupported scheme: %1").arg(url.toString()));
}

bool ServiceSettings::setValue(const QString &key, const QString &value, QString *error)
{
    const Entry *entry = findEntry(key);
    if (!entry) {
        if (error)
            *error = QStringLiteral("unknown setting: %1").arg(key);
        return false;
    }
    // Optional addresses (empty by default) may be emptied again.
    const bool clearingOptional = value.isEmpty() && QByteArray(entry->fallback).isEmpty();
    // An empty value for an address that has a default still goes through the check and fails
    // there for want of a host. Texts are taken as they are, empty ones included.
    if (entry->kind == Kind::Address && !clearingOptional) {
        QString reason;
        if (!isAllowedAddress(QUrl(value), &reason)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(key, reason);
            return false;
        }
    }
    // Reached only once the value is accepted, so a refusal leaves the old value in place and
    // observers unaware.
    setAndNotify(key, value);
    return true;
}

bool ServiceSettings::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A failed parse gives an empty document, so this one test covers both broken JSON and valid
    // JSON whose top level is, say, an array.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    QStringList problems;
    const QJsonObject object = document.object();
    // Entries are applied one by one and a bad one does not stop the rest: false from this method
    // means that at least one was refused, not that nothing changed.
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString reason;
        // Numbers, booleans and null are refused rather than turned into text.
        if (!it.value().isString())
            problems << QStringLiteral("%1: not a text").arg(it.key());
        else if (!setValue(it.key(), it.value().toString(), &reason))
            problems << reason;
    }
    if (!problems.isEmpty() && error)
        *error = problems.join("; ");
    return problems.isEmpty();
}

QStringList ServiceSettings::applyEnvironment()
{
    QStringList problems;
    const QString file = qEnvironmentVariable("NIMBRA_SETTINGS_FILE");
    // The file goes first so that the variables below can override it; a file that fails is noted
    // and the variables are still read.
    if (!file.isEmpty()) {
        QString reason;
        if (!loadFile(file, &reason))
            problems << QStringLiteral("NIMBRA_SETTINGS_FILE: %1").arg(reason);
    }
    for (const Entry &entry : entries) {
        const QString key = QString::fromLatin1(entry.key);
        const QByteArray name = environmentName(key).toLatin1();
        // A variable that is set but empty still counts: it empties a text or an optional address,
        // and is refused for an address that has a default.
        if (!qEnvironmentVariableIsSet(name.constData()))
            continue;
        QString reason;
        if (!setValue(key, qEnvironmentVariable(name.constData()), &reason))
            problems << QStringLiteral("%1 (%2) refused, the value before it stays: %3")
                            .arg(key, QString::fromLatin1(name), reason);
    }
    return problems;
}

bool ServiceSettings::loadEnvironment(QString *error)
{
    const QStringList problems = applyEnvironment();
    // On success the caller's error text is left untouched.
    if (!problems.isEmpty() && error)
        *error = problems.join("; ");
    return problems.isEmpty();
}

QStringList ServiceSettings::placeholderKeys() const
{
    QStringList keys;
    for (const Entry &entry : entries) {
        const QString key = QString::fromLatin1(entry.key);
        const QString fallback = QString::fromUtf8(entry.fallback);
        // The test compares values, so a key set explicitly to its placeholder is listed too. Keys
        // with an empty default are left out, as they have no placeholder to replace.
        if (!fallback.isEmpty() && m_values.value(key) == fallback)
            keys << key;
    }
    return keys;
}

QStringList ServiceSettings::readForVerification()
{
    // The environment is applied again on each call, so refused values are reported every time,
    // while a placeholder key is named only the first time.
    QStringList messages = applyEnvironment();
    // One line for every key still at its placeholder, each named once per process.
    QStringList unset;
    for (const QString &key : placeholderKeys()) {
        if (m_placeholdersReported.contains(key))
            continue;
        // Remembered on the object, so a key reset to its placeholder later is not named again.
        m_placeholdersReported << key;
        unset << QStringLiteral("%1 (%2)").arg(key, environmentName(key));
    }
    if (!unset.isEmpty())
        messages << QStringLiteral("not set, so their placeholders under .invalid reach no service (set them in the "
                                   "environment or the NIMBRA_SETTINGS_FILE file): %1")
                        .arg(unset.join(QStringLiteral(", ")));
    return messages;
}

} // namespace NimbraPro
