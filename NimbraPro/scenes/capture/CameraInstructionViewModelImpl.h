#pragma once

#include "CameraInstructionRouter.h"
#include "CameraInstructionShowDelegate.h"
#include "CameraInstructionViewModel.h"

#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/Scheduler.h"

#include <memory>
#include <optional>

namespace NimbraPro {

// The instruction sheet's logic. A sheet that opened by itself (`isUserInitiated` false)
// closes 4.0 s after its screen loaded, again every 4.0 s while it is still there, and tells
// its delegate once it has gone; a sheet the user opened stays and tells nobody.
//
// The delegate is not owned; a QObject delegate is followed weakly.
class CameraInstructionViewModelImpl : public CameraInstructionViewModel
{
public:
    static constexpr double autoDismissInterval = 4.0;

    CameraInstructionViewModelImpl(
        std::unique_ptr<CameraInstructionRouter> router, bool isUserInitiated, CameraInstructionShowDelegate *delegate);
    ~CameraInstructionViewModelImpl() override;

    const std::unique_ptr<CameraInstructionRouter> router;
    const bool isUserInitiated;

    void showInstructions() override;
    void startAutoDismissTimer() override;
    QString documentName() const override;
    void screenDidDisappear() override;

    bool isAutoDismissTimerRunning() const { return m_autoDismissTimer && m_autoDismissTimer->isValid(); }

    // The panel for a service type; none for a type without instructions (or no type).
    static std::optional<Output> instructionsFor(std::optional<ServiceType> service);

private:
    void timerAutoDismiss();

    std::shared_ptr<Timer> m_autoDismissTimer;
    SceneDelegate<CameraInstructionShowDelegate> m_delegate;
};

} // namespace NimbraPro
