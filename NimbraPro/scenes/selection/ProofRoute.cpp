/*
 * Chooses how the proof for a service is collected and opens the matching scene. The proofRouteFor
 * overloads turn the mode and flags into a ProofRouteChoice, buildProofRouteScene makes the
 * controller for it, and openProofRoute pushes that controller. When the route is the options
 * scene, the remaining functions decide which options it offers and which capture mode a tap leads
 * to.
 */
#include "ProofRoute.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

ProofRouteChoice proofRouteFor(std::optional<VerificationModeType> mode, bool isOnline, bool isOffline, bool isAddress,
    VerificationModeType captureMode)
{
    const bool offlineOnly = isOffline && !isOnline;
    if (mode == VerificationModeType::any)
        return { offlineOnly ? ProofRoute::upload : ProofRoute::submitOptions, captureMode };
    if (isOnline && isOffline)
        return { isAddress ? ProofRoute::upload : ProofRoute::submitOptions, captureMode };
    if (offlineOnly)
        return { ProofRoute::upload, captureMode };
    return { ProofRoute::capture, captureMode };
}

ProofRouteChoice proofRouteFor(const ServiceModel &service)
{
    // With neither mode set this stays empty, so the flags alone pick the route: an online-only
    // service then goes to capture in imageOnly. Mode any never reaches the capture scene from
    // here, because it is routed to upload or the options first.
    const std::optional<VerificationModeType> mode
        = service.verificationMode ? service.verificationMode : requestVerificationMode;
    return proofRouteFor(mode, service.isOnline, service.isOffline, service.service == ServiceType::address,
        mode.value_or(VerificationModeType::imageOnly));
}

ViewController *buildProofRouteScene(
    NavigationController *navigationController, const ProofRouteChoice &choice, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders &builders = RoutingSceneBuilders::current();
    switch (choice.route) {
    case ProofRoute::capture:
        return builders.proofCapturing(navigationController, choice.captureMode, delegate);
    case ProofRoute::upload:
        return builders.uploadProof(navigationController, delegate);
    case ProofRoute::submitOptions:
        return builders.proofSubmitOptions(navigationController, delegate);
    }
    return nullptr;
}

void openProofRoute(NavigationController *navigationController, const ProofRouteChoice &choice)
{
    if (!navigationController)
        return;
    if (ViewController *next = buildProofRouteScene(navigationController, choice, nullptr))
        navigationController->pushViewController(next, true);
}

// For example, videoOnly on an online-only service gives video alone, and having both flags adds
// upload.
ProofSubmitOptionsShown proofSubmitOptionsFor(VerificationModeType mode, bool isOnline, bool isOffline)
{
    if (isOffline && !isOnline)
        return { false, true, false };
    const bool both = isOnline && isOffline;
    switch (mode) {
    case VerificationModeType::imageOnly:
        return { true, isOnline, false };
    case VerificationModeType::videoOnly:
        return { false, both, true };
    case VerificationModeType::any:
        return { true, both, true };
    }
    return {};
}

// Mode any is narrowed to imageOnly here, so the capture scene gets one definite kind of proof.
std::optional<VerificationModeType> captureModeForPhoto(VerificationModeType mode)
{
    if (mode == VerificationModeType::videoOnly)
        return std::nullopt;
    return VerificationModeType::imageOnly;
}

std::optional<VerificationModeType> captureModeForVideo(VerificationModeType mode)
{
    if (mode == VerificationModeType::imageOnly)
        return std::nullopt;
    return VerificationModeType::videoOnly;
}

} // namespace NimbraPro
