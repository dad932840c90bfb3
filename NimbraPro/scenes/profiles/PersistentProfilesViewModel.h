#pragma once

namespace NimbraPro {

// What the persistent-profiles screen asks of its view model.
class PersistentProfilesViewModel
{
public:
    virtual ~PersistentProfilesViewModel() = default;

    virtual void loadProfiles() = 0;
    // The row of the chosen profile.
    virtual void didSelectProfile(int row) = 0;
    // Go on with the standard flow instead of a saved profile.
    virtual void skipPersistentFlow() = 0;
};

} // namespace NimbraPro
