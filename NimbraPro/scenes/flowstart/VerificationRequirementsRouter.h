#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// The step the requirements overview opens: the scene of the verification's current service.
class VerificationRequirementsRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // Opens the current service's scene on the navigation controller, as the next-service
    // routing does for this overview; nothing without a current service.
    void showCurrentService() const;
};

} // namespace NimbraPro
