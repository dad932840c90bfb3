#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the capture scene's navigation controller (weakly); the sheet dismisses itself, so
// the router has no steps.
class CameraInstructionRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
