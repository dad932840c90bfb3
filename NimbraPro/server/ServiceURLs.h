#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Addresses of the service's REST requests. Bases come from the entry globals (apiBaseURL,
// appApiV2BaseURL, which the start-up's region check sets); fixed addresses from the hosts in
// ServiceSettings. Identifiers from outside (encrypted id, language code) enter only as
// percent-encoded path segments. Every function returns the absolute, encoded text of the
// address, or an empty text when no address can be made.
namespace NimbraPro::ServiceURLs {

// `base` followed by the fixed `path` and then each of `segments`, percent-encoded and joined
// with "/". With `versionQuery`, the query is exactly "version=sdk".
QString build(const QString &base, const QString &path, const QStringList &segments = {}, bool versionQuery = false);

// appApiV2BaseURL + "verify/data/" + encryptedId [+ "/" + languageCode] + "?version=sdk"
QString verificationDataURL();
// appApiV2BaseURL + "verification/status/" + encryptedId + "?version=sdk"
QString verificationStatusURL();
// apiBaseURL + "sdk/request/status"
QString requestStatusURL();
// appApiV2BaseURL + "user_consent"
QString userConsentURL();
// appApiV2BaseURL + "set_end_persistent_wait_time"
QString endPersistentWaitURL();
// appApiV2BaseURL + "set_persistent_profile"
QString persistentProfileURL();
// appApiV2BaseURL + "persistent/service/status/" + encryptedId
QString persistentServiceStatusURL();
// appApiV2BaseURL + "service/status/" + encryptedId + "?version=sdk"
QString serviceStatusURL();
// appApiV2BaseURL + "service/ocr/status/" + encryptedId
QString ocrStatusURL();
// apiBaseURL (OCR data, phone number or e-mail address)
QString apiRootURL();
// apiBaseURL + "verify/service_retry"
QString serviceRetryURL();
// appApiV2BaseURL + "save/timeout/reasons"
QString feedbackURL();

// Fixed addresses on the production hosts, whatever region the start-up chose.
QString sendCodeURL(bool phone); // app host "/api/v2/sms/" or "/api/v2/email"
QString verifyCodeURL(bool phone); // API host "/verify/verify_code/" or "/verify/verify_email_code/"
QString declineURL(bool phone); // app host "/api/v2/phone_decline/" or "/api/v2/email_decline/"
QString questionnaireDataURL(); // questionnaire host "/questionnaire-api/get-data"
QString questionnaireAnswersURL(); // questionnaire host "/questionnaire-api/v3/set-data"
QString sdkURLRequestURL(); // app-SDK host "/api/sdk/get/sdk/url"
QString errorReportURL(); // error-report host "/v3/sdk/error/report"
QString realTimeVerificationURL(); // production API host "/service/real_time/verification"

} // namespace NimbraPro::ServiceURLs
