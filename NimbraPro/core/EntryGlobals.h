#pragma once

#include <QString>
#include <optional>

namespace NimbraPro {

// Source and version of a newly made entry object; the customer road and crash reports name these.
inline constexpr const char *DefaultInitiatedSource = "ios_ruzido";
inline constexpr const char *DefaultInitiatedSourceVersion = "1.3.14";

// The production API and app bases from the service settings.
QString productionApiBaseURL();
QString productionAppApiV2BaseURL();

struct EntryGlobals
{
    // Module-wide values that the start-up writes; they live for the whole process.
    // (`storedRequestObject` is in StoredRequestObject.h.)
    QString initiatedSource; // copy of the instance's source, published at start-up
    QString initiatedSourceVersion; // published with it
    std::optional<QString> hostEncryptedId;
    QString encryptedId; // the verification's encrypted id
    QString apiBaseURL = productionApiBaseURL(); // production API host + "/" until the base-URL check picks a region
    QString appApiV2BaseURL = productionAppApiV2BaseURL(); // production app host + "/api/v2/"
};
extern EntryGlobals entryGlobals;

inline QString &initiatedSource = entryGlobals.initiatedSource;
inline QString &initiatedSourceVersion = entryGlobals.initiatedSourceVersion;
inline std::optional<QString> &hostEncryptedId = entryGlobals.hostEncryptedId;
inline QString &encryptedId = entryGlobals.encryptedId;
inline QString &apiBaseURL = entryGlobals.apiBaseURL;
inline QString &appApiV2BaseURL = entryGlobals.appApiV2BaseURL;

// Puts entryGlobals back to its defaults (the bases from the settings as they are now).
void resetEntryGlobals();

} // namespace NimbraPro
