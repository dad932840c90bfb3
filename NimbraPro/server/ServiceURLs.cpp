/*
 * Makes the addresses of the REST requests. Each named function only chooses a base, a fixed path
 * and the outside identifiers; build does the checking, joining and encoding for them. The entry
 * globals are read anew on each call, so an address follows their current value, and an empty base
 * gives an empty text.
 */
#include "ServiceURLs.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ServiceSettings.h"

#include <QUrlQuery>

namespace NimbraPro::ServiceURLs {

namespace {

QString hostBase(const char *key)
{
    QString host = ServiceSettings::shared().value(QLatin1String(key));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QLatin1Char('/');
}

} // namespace

QString build(const QString &base, const QString &path, const QStringList &segments, bool versionQuery)
{
    // Strict parsing refuses a malformed base instead of repairing it into some other address.
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QString();
    // The path is taken in encoded form because encoded segments are appended to it below; a
    // decoded path would mix the two forms.
    QString encodedPath = url.path(QUrl::FullyEncoded);
    if (!encodedPath.endsWith(QLatin1Char('/')))
        encodedPath += QLatin1Char('/');
    encodedPath += path;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        if (index > 0)
            encodedPath += QLatin1Char('/');
        // A slash inside an identifier becomes "%2F", so "a/b" stays the single segment "a%2Fb".
        encodedPath += QString::fromLatin1(QUrl::toPercentEncoding(segments.at(index)));
    }
    // The default decoded mode would encode the percent signs again, turning "%2F" into "%252F".
    url.setPath(encodedPath, QUrl::TolerantMode);
    if (versionQuery) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("version"), QStringLiteral("sdk"));
        // Replaces any query the base brought along; without versionQuery that query would stay.
        url.setQuery(query);
    }
    if (!url.isValid())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

QString verificationDataURL()
{
    QStringList segments { encryptedId };
    // Without a language the segment is left out, so the address ends at the id rather than with a
    // stray slash.
    if (!languageCode.isEmpty())
        segments << languageCode;
    return build(appApiV2BaseURL, QStringLiteral("verify/data/"), segments, true);
}

QString verificationStatusURL()
{
    return build(appApiV2BaseURL, QStringLiteral("verification/status/"), { encryptedId }, true);
}

QString requestStatusURL()
{
    return build(apiBaseURL, QStringLiteral("sdk/request/status"));
}

QString userConsentURL()
{
    return build(appApiV2BaseURL, QStringLiteral("user_consent"));
}

QString endPersistentWaitURL()
{
    return build(appApiV2BaseURL, QStringLiteral("set_end_persistent_wait_time"));
}

QString persistentProfileURL()
{
    return build(appApiV2BaseURL, QStringLiteral("set_persistent_profile"));
}

QString persistentServiceStatusURL()
{
    return build(appApiV2BaseURL, QStringLiteral("persistent/service/status/"), { encryptedId });
}

QString serviceStatusURL()
{
    return build(appApiV2BaseURL, QStringLiteral("service/status/"), { encryptedId }, true);
}

QString ocrStatusURL()
{
    return build(appApiV2BaseURL, QStringLiteral("service/ocr/status/"), { encryptedId });
}

QString apiRootURL()
{
    // With an empty path, build just checks the base and gives it its closing slash.
    return build(apiBaseURL, QString());
}

QString serviceRetryURL()
{
    return build(apiBaseURL, QStringLiteral("verify/service_retry"));
}

QString feedbackURL()
{
    return build(appApiV2BaseURL, QStringLiteral("save/timeout/reasons"));
}

QString sendCodeURL(bool phone)
{
    // Closing slashes go out as written here, since build adds them only after the base and
    // between segments.
    return build(
        hostBase(ServiceSettings::AppHost), phone ? QStringLiteral("api/v2/sms/") : QStringLiteral("api/v2/email"));
}

QString verifyCodeURL(bool phone)
{
    return build(hostBase(ServiceSettings::ApiHost),
        phone ? QStringLiteral("verify/verify_code/") : QStringLiteral("verify/verify_email_code/"));
}

QString declineURL(bool phone)
{
    return build(hostBase(ServiceSettings::AppHost),
        phone ? QStringLiteral("api/v2/phone_decline/") : QStringLiteral("api/v2/email_decline/"));
}

QString questionnaireDataURL()
{
    return build(hostBase(ServiceSettings::QuestionnaireHost), QStringLiteral("questionnaire-api/get-data"));
}

QString questionnaireAnswersURL()
{
    return build(hostBase(ServiceSettings::QuestionnaireHost), QStringLiteral("questionnaire-api/v3/set-data"));
}

QString sdkURLRequestURL()
{
    return build(hostBase(ServiceSettings::AppSdkHost), QStringLiteral("api/sdk/get/sdk/url"));
}

QString errorReportURL()
{
    return build(hostBase(ServiceSettings::ErrorReportHost), QStringLiteral("v3/sdk/error/report"));
}

QString realTimeVerificationURL()
{
    return build(productionApiBaseURL(), QStringLiteral("service/real_time/verification"));
}

} // namespace NimbraPro::ServiceURLs
