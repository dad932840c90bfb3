#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the navigation controller; the decline screen leaves the flow itself.
class DeclineResultRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
