/*
 * Holds the decisions behind the proof options screen. start fixes the proof mode and emits one
 * visibility output per option; the tap inputs later read that stored mode to choose a capture
 * mode and ask the router to push the scene. Polled statuses take a separate path through the
 * status routing.
 */
#include "ProofSubmitOptionsViewModelImpl.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/RequestLog.h"

namespace NimbraPro {

void ProofSubmitOptionsRouter::showProofCapturing(VerificationModeType mode) const
{
    openProofRoute(navigationController, { ProofRoute::capture, mode });
}

void ProofSubmitOptionsRouter::showUploadProof() const
{
    // The mode is only a filler here, since the upload route does not read it.
    openProofRoute(navigationController, { ProofRoute::upload, VerificationModeType::imageOnly });
}

// The routing is built from this->router because the parameter has been moved from by then. This
// relies on router being declared before m_statusRouting, as members are initialised in
// declaration order.
ProofSubmitOptionsViewModelImpl::ProofSubmitOptionsViewModelImpl(std::unique_ptr<ProofSubmitOptionsRouter> router)
    : router(std::move(router))
    , m_statusRouting(defaultVerificationStatusRoutes(this->router->navigationController))
{ }

void ProofSubmitOptionsViewModelImpl::start()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    const std::optional<VerificationModeType> mode
        = service && service->verificationMode ? service->verificationMode : requestVerificationMode;
    m_selectedProofMode = mode.value_or(VerificationModeType::imageOnly);
    showAvailableOptions();
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB23"), QString(), QStringLiteral("Proof Selection Screen"));
}

void ProofSubmitOptionsViewModelImpl::showAvailableOptions()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // Without a current service nothing is emitted, so the boxes keep the visibility they have.
    if (!service || !m_selectedProofMode)
        return;
    const ProofSubmitOptionsShown shown
        = proofSubmitOptionsFor(*m_selectedProofMode, service->isOnline, service->isOffline);
    // The outputs carry hidden rather than shown, hence the negation. All three are sent, so no
    // box depends on its earlier state.
    emitOutput(ProofSubmitOptionsOutput::ImageCaptureView { !shown.photo });
    emitOutput(ProofSubmitOptionsOutput::UploadFileView { !shown.upload });
    emitOutput(ProofSubmitOptionsOutput::VideoRecordView { !shown.video });
}

void ProofSubmitOptionsViewModelImpl::takePhoto()
{
    if (!m_selectedProofMode)
        return;
    // In mode any this opens capture in imageOnly; in videoOnly there is no mode to open and
    // nothing is pushed.
    if (const std::optional<VerificationModeType> mode = captureModeForPhoto(*m_selectedProofMode))
        router->showProofCapturing(*mode);
}

void ProofSubmitOptionsViewModelImpl::uploadProof()
{
    router->showUploadProof();
}

void ProofSubmitOptionsViewModelImpl::recordVideo()
{
    if (!m_selectedProofMode)
        return;
    if (const std::optional<VerificationModeType> mode = captureModeForVideo(*m_selectedProofMode))
        router->showProofCapturing(*mode);
}

void ProofSubmitOptionsViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    m_statusRouting.route(status);
}

} // namespace NimbraPro
