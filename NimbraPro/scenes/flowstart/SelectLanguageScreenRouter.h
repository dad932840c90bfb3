#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the opener's navigation controller (weakly) for the language scene; the screen
// dismisses itself, so the router has no steps of its own.
class SelectLanguageScreenRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
