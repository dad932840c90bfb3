#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the presenter's navigation controller (weakly) for the consent scene; the screen
// dismisses itself, so the router has no steps of its own.
class UserConsentTakingRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
