#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// The steps the web flow opens; nothing once the navigation controller is gone.
class EKYCRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The next service after the web flow, or the result scene after the last one; `end` runs
    // instead when the web flow was the verification's only service.
    void goToNextService(std::function<void()> end) const;
    // Back to the data-loading screen, which fetches the set-up of the verification now
    // current; false when it is not on the stack.
    bool returnToSetup() const;
};

} // namespace NimbraPro
