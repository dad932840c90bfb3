#include "FlowState.h"

#include "NimbraPro/platform/ViewController.h"

namespace NimbraPro {

FlowState flowState;

void resetFeatureFlags()
{
    flowState.featureFlags = {};
}

void resetFlowState()
{
    flowState = {};
}

} // namespace NimbraPro
