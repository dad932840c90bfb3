#pragma once

#include "NimbraPro/platform/Scene.h"

#include <memory>

namespace NimbraPro {

class PersistentProfileModel;

// The steps the persistent-profiles scene opens; nothing once the navigation controller is
// gone.
class PersistentProfilesRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The result scene with the chosen profile, presented without animation, not waiting for
    // a status.
    void showResult(const std::shared_ptr<PersistentProfileModel> &profile) const;
    // The scene of the service now current, as the next-service routing opens it for this
    // scene.
    void showCurrentService() const;
};

} // namespace NimbraPro
