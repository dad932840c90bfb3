#pragma once

#include "PersistentProfilesRouter.h"
#include "PersistentProfilesViewModel.h"

#include "NimbraPro/core/PersistentProfileModel.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

enum class PersistentProfilesOutput {
    reloadTableview,
    disableUserInteraction,
    enableUserInteraction,
    // The step could not go on: the screen is the user's again, with the standard alert.
    showFailure,
};

// The persistent-profiles scene's logic. Choosing a profile completes the current service and
// opens the result scene with the profile. Skipping tells the service the wait is over, reads
// the set-up again and opens the first pending service; a set-up that does not read in full
// leaves the services as they were.
class PersistentProfilesViewModelImpl :
    public SceneViewModel<PersistentProfilesOutput>,
    public PersistentProfilesViewModel
{
public:
    static constexpr double RoutingDelaySeconds = 0.1;

    PersistentProfilesViewModelImpl(std::unique_ptr<PersistentProfilesRouter> router,
        std::optional<std::vector<PersistentProfileModel>> persistentProfiles);

    const std::unique_ptr<PersistentProfilesRouter> router;
    const std::optional<std::vector<PersistentProfileModel>> persistentProfiles;

    void loadProfiles() override;
    void didSelectProfile(int row) override;
    void skipPersistentFlow() override;

    // Steps of the choice and the skip.
    void continueWithProfile(const PersistentProfileModel &profile);
    void fetchVerificationData();
    void handleEndWaitResponse(const QVariant &reply);
    void handleVerificationData(const QVariant &reply);

    // The "data" of a set-up reply read again, when the whole reply is usable: "error" false,
    // "pending_steps", "services", "request" and "allowed_countries" of their types.
    static std::optional<QVariantMap> usableSetupData(const QVariant &reply);
};

} // namespace NimbraPro
