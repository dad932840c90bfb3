#pragma once

#include "CountryModel.h"
#include "VerificationModeType.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace NimbraPro {

struct RequestState
{
    // Credentials of the current verification, written by every credentials check.
    QString clientId;
    QString secretKey;
    QString accessToken;

    // Settings of the verification: the start-up reader and the set-up's "request" reader.
    QString requestReference;
    bool isDemoApp = false;
    bool requestBacksideRequired = false;
    bool showConsent = true;
    std::optional<VerificationModeType> requestVerificationMode;
    bool showPrivacyPolicy = false;
    bool showResults = true;
    bool isManualReview = false;
    bool allowOffline = true;
    bool allowOnline = true;
    bool showResultScreen = false;
    QString selectedCountryCode;
    bool hasRequestCountry = false; // turns true at the first "request" with a country, stays true
    QString languageCode;
    bool allowNAOCRInputs = false;
    bool requestShowOCRForm = true;
    QString ekycRedirect;
    QString redirectURL;
    std::optional<CountryModel> selectedCountry;
};
extern RequestState requestState;

inline QString &clientId = requestState.clientId;
inline QString &secretKey = requestState.secretKey;
inline QString &accessToken = requestState.accessToken;
inline QString &requestReference = requestState.requestReference;
inline bool &isDemoApp = requestState.isDemoApp;
inline bool &requestBacksideRequired = requestState.requestBacksideRequired;
inline bool &showConsent = requestState.showConsent;
inline std::optional<VerificationModeType> &requestVerificationMode = requestState.requestVerificationMode;
inline bool &showPrivacyPolicy = requestState.showPrivacyPolicy;
inline bool &showResults = requestState.showResults;
inline bool &isManualReview = requestState.isManualReview;
inline bool &allowOffline = requestState.allowOffline;
inline bool &allowOnline = requestState.allowOnline;
inline bool &showResultScreen = requestState.showResultScreen;
inline QString &selectedCountryCode = requestState.selectedCountryCode;
inline bool &hasRequestCountry = requestState.hasRequestCountry;
inline QString &languageCode = requestState.languageCode;
inline bool &allowNAOCRInputs = requestState.allowNAOCRInputs;
inline bool &requestShowOCRForm = requestState.requestShowOCRForm;
inline QString &ekycRedirect = requestState.ekycRedirect;
inline QString &redirectURL = requestState.redirectURL;
inline std::optional<CountryModel> &selectedCountry = requestState.selectedCountry;

class RequestObjectConfiguration
{
public:
    // Stores clientId, secretKey and accessToken from "client_id", "secret_key" and
    // "access_token" (non-text values count as empty) whatever the outcome, and checks them
    // by "auth_type". Returns (title, message): both empty when the keys are complete.
    static std::pair<QString, QString> validateAuthKeys(const QVariantMap &authKeys);
    // Keeps every credential the host handed over in `authKeys` (any value but "client_id" and
    // "auth_type", text or bytes or number), whichever mode it chose, for the log's redaction;
    // until the next verification hands over its own, so later records are scrubbed too.
    // The "client_id" is kept apart: it is no secret itself, but with a secret it makes the
    // Basic credential, on roads that never read it into clientId too.
    static void rememberHostCredentials(const QVariantMap &authKeys);
    static const QStringList &hostCredentials();
    static const QString &hostClientId();
};

// Reads "demo_app" and "reference" from the host's request object, then chooses the country.
void readStartupRequest(const QVariantMap &requestObject);
// Reads the set-up's "request" dictionary into the settings above, makes sure the stored
// request object has a "redirect_url", then chooses the country.
void readRequestSettings(const QVariantMap &request);
// Stores "" under "redirect_url" in storedRequestObject when the request's is missing or empty.
void ensureRedirectURLKey(const QVariantMap &request);
// Chooses selectedCountry from the country code of the current locale (QLocale()).
void selectDeviceLocaleCountry();

} // namespace NimbraPro
