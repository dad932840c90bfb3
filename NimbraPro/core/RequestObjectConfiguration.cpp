/*
 * Takes over the host's credentials and request into the kit's shared settings and picks the
 * country. validateAuthKeys stores the keys and gives a pair of empty texts when they suffice,
 * otherwise the title and message of a refusal. readStartupRequest and readRequestSettings copy
 * values from a request, and both finish with chooseCountry, which relies on the country code held
 * at that point. rememberHostCredentials keeps its own copy of the host's values in this file,
 * apart from those settings.
 */
#include "RequestObjectConfiguration.h"

#include "CommonConfigurations.h"
#include "CountryTables.h"
#include "DictionaryValues.h"
#include "HostLocalization.h"
#include "StoredRequestObject.h"

#include <QLocale>

namespace NimbraPro {

RequestState requestState;

namespace {

// Fixed texts, looked up in the host's translations where they are shown (HostLocalization.h).
const QString missingTitle = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Something Missing"));
const QString invalidAuthTypeMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("Nimbra", "Invalid auth type , please make sure you have entered correct auth type."));
const QString basicAuthMessage = QStringLiteral(QT_TRANSLATE_NOOP(
    "Nimbra", "Something is missing, please make sure you have entered client id , secret key and auth type."));
const QString accessTokenMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("Nimbra", "Something is missing, please make sure you have entered access token."));

// Without a country code the device's locale decides. A given code is looked up in lower case,
// "US" as "us", and one that is not found leaves the selected country unchanged.
void chooseCountry()
{
    if (selectedCountryCode.isEmpty()) {
        selectDeviceLocaleCountry();
        return;
    }
    if (std::optional<CountryModel> country = findCountry(selectedCountryCode.toLower()))
        selectedCountry = std::move(country);
}

} // namespace

namespace {
// The list lives inside a function so that it is created on first use and does not depend on the
// order in which static objects are initialised.
QStringList &rememberedCredentials()
{
    static QStringList credentials;
    return credentials;
}
QString &rememberedClientId()
{
    static QString id;
    return id;
}
} // namespace

void RequestObjectConfiguration::rememberHostCredentials(const QVariantMap &authKeys)
{
    // Only texts and whole numbers count as credentials: 1234 becomes "1234", while a boolean, a
    // list or a nested dictionary gives an empty text and is left out below.
    const auto text = [](const QVariant &value) {
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return value.toString();
        default:
            return QString();
        }
    };
    QStringList credentials;
    for (auto it = authKeys.cbegin(); it != authKeys.cend(); ++it) {
        if (it.key() == QLatin1String("client_id") || it.key() == QLatin1String("auth_type"))
            continue;
        const QString credential = text(it.value());
        // The map is walked in key order and an equal value is kept once, so an "access_token" and
        // a "secret_key" that are both "x" give a single entry.
        if (!credential.isEmpty() && !credentials.contains(credential))
            credentials.append(credential);
    }
    // Both values are replaced as a whole, so nothing from an earlier call remains.
    rememberedCredentials() = credentials;
    rememberedClientId() = text(authKeys.value(QStringLiteral("client_id")));
}

const QString &RequestObjectConfiguration::hostClientId()
{
    return rememberedClientId();
}

const QStringList &RequestObjectConfiguration::hostCredentials()
{
    return rememberedCredentials();
}

std::pair<QString, QString> RequestObjectConfiguration::validateAuthKeys(const QVariantMap &authKeys)
{
    // The keys are stored before they are checked, so they stay set even when the result is a
    // refusal.
    clientId = readString(authKeys, QStringLiteral("client_id"));
    secretKey = readString(authKeys, QStringLiteral("secret_key"));
    accessToken = readString(authKeys, QStringLiteral("access_token"));

    QString message = invalidAuthTypeMessage;
    const std::optional<QString> authType = readOptionalString(authKeys, QStringLiteral("auth_type"));
    // A missing auth type is an empty optional, which equals neither text, so it keeps the message
    // for an invalid type, as an unknown type does.
    if (authType == QLatin1String("basic_auth")) {
        if (!clientId.isEmpty() && !secretKey.isEmpty())
            return {};
        message = basicAuthMessage;
    } else if (authType == QLatin1String("access_token")) {
        if (!accessToken.isEmpty())
            return {};
        message = accessTokenMessage;
    }
    // The constants hold the English texts, which are the translation keys; looking them up only
    // now uses the translators installed at the time of the refusal.
    return { hostLocalizedString(missingTitle), hostLocalizedString(message) };
}

void readStartupRequest(const QVariantMap &requestObject)
{
    isDemoApp = readBool(requestObject, QStringLiteral("demo_app"));
    requestReference = readString(requestObject, QStringLiteral("reference"));
    // The startup request's own "country" is not read here; the choice uses the code already held
    // in the settings.
    chooseCountry();
}

void readRequestSettings(const QVariantMap &request)
{
    requestReference = readString(request, QStringLiteral("reference"));
    requestBacksideRequired = readBool(request, QStringLiteral("backside_proof_required"));
    showConsent = readBool(request, QStringLiteral("show_consent"));
    requestVerificationMode = readVerificationMode(request, QStringLiteral("verification_mode"));
    showPrivacyPolicy = readBool(request, QStringLiteral("show_privacy_policy"));
    showResults = readBoolDefaultTrue(request, QStringLiteral("show_results"));
    isManualReview = readBool(request, QStringLiteral("manual_review"));
    allowOffline = readBool(request, QStringLiteral("allow_offline"));
    allowOnline = readBool(request, QStringLiteral("allow_online"));
    showResultScreen = readBool(request, QStringLiteral("show_result_screen"));
    selectedCountryCode = readString(request, QStringLiteral("country"));
    if (!selectedCountryCode.isEmpty())
        hasRequestCountry = true;
    languageCode = readString(request, QStringLiteral("language_code"));
    allowNAOCRInputs = readBool(request, QStringLiteral("allow_na_ocr_inputs"));
    requestShowOCRForm = readBool(request, QStringLiteral("show_ocr_form"));
    ekycRedirect = readString(request, QStringLiteral("ekyc_redirect"));
    redirectURL = readString(request, QStringLiteral("redirect_url"));
    ensureRedirectURLKey(request);
    // Must come after selectedCountryCode is read above, or the choice would follow the code of
    // the previous request.
    chooseCountry();
}

void ensureRedirectURLKey(const QVariantMap &request)
{
    // A missing or empty address is written into the stored request as an empty text, so the key
    // exists there afterwards. A request that has one leaves the stored object untouched.
    if (readString(request, QStringLiteral("redirect_url")).isEmpty())
        storedRequestObject.insert(QStringLiteral("redirect_url"), QStringLiteral(""));
}

void selectDeviceLocaleCountry()
{
    // This is the application's default locale, which is the system's unless the host has set
    // another.
    const QLocale locale;
    // Some locales, such as the C locale, name no territory. The selected country then stays as it
    // was, as it does when the code is not found in the tables.
    if (locale.territory() == QLocale::AnyTerritory)
        return;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.isEmpty())
        return;
    if (std::optional<CountryModel> country = findCountry(code))
        selectedCountry = std::move(country);
}

} // namespace NimbraPro
