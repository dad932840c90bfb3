#pragma once

#include <QString>
#include <optional>

namespace NimbraPro {

// Source and version of a newly made entry object; the customer road and crash reports name these.
inline constexpr const char *DefaultInitiatedSource = "ios_ruzido";
inline constexpr const char *DefaultInitiatedSourceVersion = "1.3.14";

// Module-wide values that the start-up writes; they live for the whole process.
// (`storedRequestObject` is in StoredRequestObject.h.)
extern QString initiatedSource;        // copy of the instance's source, published at start-up
extern QString initiatedSourceVersion; // published with it
extern std::optional<QString> hostEncryptedId;
extern QString encryptedId; // the verification's encrypted id
extern QString apiBaseURL;      // production API host + "/" until the base-URL check picks a region
extern QString appApiV2BaseURL; // production app host + "/api/v2/"

// The production API and app bases from the service settings.
QString productionApiBaseURL();
QString productionAppApiV2BaseURL();

void resetEntryGlobals();

} // namespace NimbraPro
