#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the kit's navigation controller (weakly) for the data-loading scene.
class DataLoadingScreenRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
