/*
 * Decides which panel the instruction sheet shows and when a sheet that opened by itself closes.
 * The panel follows from the shared configuration's current service, read anew on each request,
 * and goes out through emitOutput. The repeating timer emits dismissSelf until screenDidDisappear
 * or the destructor stops it; the delegate is told from screenDidDisappear, not from the timer.
 */
#include "CameraInstructionViewModelImpl.h"

#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"

namespace NimbraPro {

CameraInstructionViewModelImpl::CameraInstructionViewModelImpl(
    std::unique_ptr<CameraInstructionRouter> router, bool isUserInitiated, CameraInstructionShowDelegate *delegate)
    : router(std::move(router))
    , isUserInitiated(isUserInitiated)
    , m_delegate(delegate)
{ }

CameraInstructionViewModelImpl::~CameraInstructionViewModelImpl()
{
    // The timer's callback holds a bare this, so it must not fire once the object is gone.
    stopTimer(m_autoDismissTimer);
}

std::optional<CameraInstructionOutput> CameraInstructionViewModelImpl::instructionsFor(
    std::optional<ServiceType> service)
{
    if (!service)
        return std::nullopt;
    switch (*service) {
    case ServiceType::face:
        return Output::faceInstructions;
    case ServiceType::document:
        return Output::documentInstructions;
    case ServiceType::documentTwo:
        return Output::documentTwoInstructions;
    case ServiceType::address:
        return Output::addressInstructions;
    case ServiceType::consent:
        return Output::consentInstructions;
    default:
        return std::nullopt;
    }
}

void CameraInstructionViewModelImpl::showInstructions()
{
    const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
    // A missing service and a service without a type both become nullopt here, so neither emits
    // anything.
    if (const std::optional<Output> panel = instructionsFor(current ? current->service : std::nullopt))
        emitOutput(*panel);
}

void CameraInstructionViewModelImpl::startAutoDismissTimer()
{
    // A replaced timer is stopped first.
    stopTimer(m_autoDismissTimer);
    m_autoDismissTimer = Timer::scheduled(autoDismissInterval, true, [this](Timer &) { timerAutoDismiss(); });
}

void CameraInstructionViewModelImpl::timerAutoDismiss()
{
    // The timer also runs for a sheet the user opened; this test makes its ticks do nothing.
    if (!isUserInitiated)
        emitOutput(Output::dismissSelf);
}

QString CameraInstructionViewModelImpl::documentName() const
{
    const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
    if (!current)
        return {};
    return phraseText(documentTypePhraseId(current->verificationDocType));
}

void CameraInstructionViewModelImpl::screenDidDisappear()
{
    stopTimer(m_autoDismissTimer);
    if (!isUserInitiated && m_delegate)
        m_delegate->cameraInstructionClosed();
}

} // namespace NimbraPro
