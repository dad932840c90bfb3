#pragma once

#include "NimbraPro/core/PersistentProfileModel.h"

#include <optional>
#include <vector>

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the persistent-profiles scene for the saved profiles the result scene received, in
// their order; the caller pushes the controller it returns.
class PersistentProfilesBuilder
{
public:
    static ViewController *build(NavigationController *navigationController,
        const std::optional<std::vector<PersistentProfileModel>> &persistentProfiles);
};

} // namespace NimbraPro
