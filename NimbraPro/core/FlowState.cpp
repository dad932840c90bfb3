/*
 * Holds the flow flags shared across the module; resets assign defaults in place, so the header's
 * references stay valid.
 */
#include "FlowState.h"

#include "NimbraPro/platform/ViewController.h"

namespace NimbraPro {

FlowState flowState;

bool consentDue()
{
    return !flowState.isConsentGiven && !flowState.featureFlags.removeConsentScreenEnabled;
}

void resetFeatureFlags()
{
    flowState.featureFlags = {};
}

void resetFlowState()
{
    flowState = {};
}

} // namespace NimbraPro
