#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the opener's navigation controller; the feedback screen closes itself.
class UserFeedBackRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
