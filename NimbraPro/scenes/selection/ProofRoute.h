#pragma once

#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/core/VerificationModeType.h"

#include <optional>

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Where a document choice or a country choice goes for the proof of the current service.
enum class ProofRoute {
    capture,
    upload,
    submitOptions,
};

struct ProofRouteChoice
{
    ProofRoute route = ProofRoute::capture;
    // The capture scene's mode: the service's, else the request's, else imageOnly.
    VerificationModeType captureMode = VerificationModeType::imageOnly;

    bool operator==(const ProofRouteChoice &) const = default;
};

// Mode any: upload for an offline-only service, the options otherwise. Other modes (or none)
// by the service's flags: both give upload for an address service and the options for the
// rest; offline only gives upload; online only, or neither, the capture scene.
ProofRouteChoice proofRouteFor(std::optional<VerificationModeType> mode, bool isOnline, bool isOffline, bool isAddress,
    VerificationModeType captureMode);
// The same for a service, with the request's mode standing in for a service without one.
ProofRouteChoice proofRouteFor(const ServiceModel &service);

// The scene of the route, through the routing's scene builders, for the caller to push.
ViewController *buildProofRouteScene(
    NavigationController *navigationController, const ProofRouteChoice &choice, LanguageSelectionDelegate *delegate);
// Pushes the scene of the route, animated and without a language delegate, through the
// routing's scene builders; nothing once the navigation controller is gone.
void openProofRoute(NavigationController *navigationController, const ProofRouteChoice &choice);

// Which of the three proof options the choice screen offers.
struct ProofSubmitOptionsShown
{
    bool photo = false;
    bool upload = false;
    bool video = false;

    bool operator==(const ProofSubmitOptionsShown &) const = default;
};

// By mode and the service's flags. Upload is offered in image-only mode for an online-only
// service, unlike in the other modes; an offline-only service offers upload alone.
ProofSubmitOptionsShown proofSubmitOptionsFor(VerificationModeType mode, bool isOnline, bool isOffline);

// The capture mode a photo or video tap opens for the screen's mode; none when the mode
// does not allow that proof.
std::optional<VerificationModeType> captureModeForPhoto(VerificationModeType mode);
std::optional<VerificationModeType> captureModeForVideo(VerificationModeType mode);

} // namespace NimbraPro
