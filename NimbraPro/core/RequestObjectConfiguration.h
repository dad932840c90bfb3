#pragma once

#include "CountryModel.h"
#include "VerificationModeType.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace NimbraPro {

// Credentials of the current verification, written by every credentials check.
extern QString clientId;
extern QString secretKey;
extern QString accessToken;

// Settings of the verification: the start-up reader and the set-up's "request" reader.
extern QString requestReference;
extern bool isDemoApp;
extern bool requestBacksideRequired;
extern bool showConsent;
extern std::optional<VerificationModeType> requestVerificationMode;
extern bool showPrivacyPolicy;
extern bool showResults;
extern bool isManualReview;
extern bool allowOffline;
extern bool allowOnline;
extern bool showResultScreen;
extern QString selectedCountryCode;
extern bool hasRequestCountry; // turns true at the first "request" with a country, stays true
extern QString languageCode;
extern bool allowNAOCRInputs;
extern bool requestShowOCRForm;
extern QString ekycRedirect;
extern QString redirectURL;
extern std::optional<CountryModel> selectedCountry;

class RequestObjectConfiguration
{
public:
    // Stores clientId, secretKey and accessToken from "client_id", "secret_key" and
    // "access_token" (non-text values count as empty) whatever the outcome, and checks them
    // by "auth_type". Returns (title, message): both empty when the keys are complete.
    static std::pair<QString, QString> validateAuthKeys(const QVariantMap &authKeys);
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
