#pragma once

#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <functional>

namespace NimbraPro {

class NavigationController;
class ViewController;

// The routes most service scenes give a polled status: a retry pushes the retry-service scene
// (animated), a declined status pushes the decline-result scene, any other presents the result
// scene with the status (after an alert on show is dismissed); neither of the last two animated.
VerificationStatusRoutes defaultVerificationStatusRoutes(NavigationController *navigationController);

// A status handed to a sheet or picker that borrowed the poller's role with `loan`: the role
// goes back and the sheet goes first (dismissed when presented), then the screen below takes
// the status, so the next scene is never shown from a controller that is still closing. With
// nobody below, `routing` (the sheet's own) routes it with the default routes on the stack
// `navigationController` names. A status routed already is ignored.
void passStatusBelowSheet(ViewController *sheet, VerificationStatusDelegateLoan &loan,
    VerificationStatusRouting &routing, const VerificationStatusModelPtr &status,
    const std::function<NavigationController *()> &navigationController);

} // namespace NimbraPro
