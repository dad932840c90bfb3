/*
 * Clears the kit's process state by calling one reset per layer in sequence, each running before
 * the layers beneath it are cleared.
 */
#include "KitState.h"

#include "TrackingManagerImpl.h"

#include "NimbraPro/core/CoreState.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireState.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "NimbraPro/server/ServerState.h"
#include "NimbraPro/uikit/UikitState.h"

namespace NimbraPro {

void resetKit()
{
    TrackingManagerImpl::shared().resetForTesting();
    // Also the teardown hook that runVerification installs, so it must stand alone without the
    // other resets.
    resetQuestionnaireState();
    resetFlowStartState();
    resetUikitState();
    resetServerState();
    resetCoreState();
}

} // namespace NimbraPro
