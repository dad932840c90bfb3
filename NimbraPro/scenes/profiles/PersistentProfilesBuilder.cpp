/*
 * Assembles the scene from the inside out: the router gets the navigation controller, the view
 * model takes over the router and receives the profiles, and the new controller takes over the
 * view model.
 */
#include "PersistentProfilesBuilder.h"

#include "PersistentProfilesViewController.h"

namespace NimbraPro {

ViewController *PersistentProfilesBuilder::build(NavigationController *navigationController,
    const std::optional<std::vector<PersistentProfileModel>> &persistentProfiles)
{
    auto router = std::make_unique<PersistentProfilesRouter>(navigationController);
    auto viewModel = std::make_unique<PersistentProfilesViewModelImpl>(std::move(router), persistentProfiles);
    return new PersistentProfilesViewController(std::move(viewModel));
}

} // namespace NimbraPro
