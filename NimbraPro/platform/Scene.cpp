/*
 * Runs a navigation step for a scene's router, handing it the weakly held navigation controller,
 * and refuses when that controller or the step is missing.
 */
#include "Scene.h"
#include "NavigationController.h"

namespace NimbraPro {

SceneRouter::SceneRouter(NavigationController *navigationController)
    : navigationController(navigationController)
{ }

SceneRouter::~SceneRouter() = default;

bool SceneRouter::navigate(const std::function<void(NavigationController &)> &step) const
{
    NavigationController *navigation = navigationController.data();
    if (!navigation || !step)
        return false;
    step(*navigation);
    return true;
}

} // namespace NimbraPro
