#pragma once

#include "NimbraPro/uikit/VerificationStatusRouting.h"

namespace NimbraPro {

class NavigationController;

// The routes most service scenes give a polled status: a retry pushes the retry-service scene
// (animated), a declined status pushes the decline-result scene, any other presents the result
// scene with the status (after an alert on show is dismissed); neither of the last two animated.
VerificationStatusRoutes defaultVerificationStatusRoutes(NavigationController *navigationController);

} // namespace NimbraPro
