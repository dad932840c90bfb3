#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// The steps the code scene opens itself; the next service is opened by the shared
// next-service routing on the same navigation controller.
class VerifyCodeRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
