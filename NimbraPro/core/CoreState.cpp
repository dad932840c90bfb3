/*
 * Resets the plain state structs by assigning default-constructed values, so a field added to one
 * of them is covered automatically. The shared singletons are emptied member by member instead, so
 * a new member there needs its own line.
 */
#include "CoreState.h"

#include "AppAssetsConfiguration.h"
#include "AppConfigAppearance.h"
#include "AppSettings.h"
#include "CompletionConfiguration.h"
#include "CountryTables.h"
#include "EntryGlobals.h"
#include "FlowState.h"
#include "LanguageModel.h"
#include "NavigationHelpers.h"
#include "PhraseManager.h"
#include "RequestObjectConfiguration.h"
#include "ServicesConfiguration.h"
#include "StoredRequestObject.h"

namespace NimbraPro {

void resetCoreState()
{
    requestState = {};
    storedRequestState = {};
    // Assigned in place, so the header's references into this object stay valid.
    appSettingsState = {};
    paletteState = {};
    imageAssetsState = {};
    languageState = {};
    countryTablesState = {};
    navigationState = {};
    resetEntryGlobals();
    resetFlowState();

    PhraseManager::shared().phrasesArray.clear();

    ServicesConfiguration &services = ServicesConfiguration::shared();
    services.allServices.clear();
    services.currentService.reset();
    services.selectedProofModel.reset();

    CompletionConfiguration::shared().completionDictionaryData.clear();
}

} // namespace NimbraPro
