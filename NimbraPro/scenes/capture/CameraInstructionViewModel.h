#pragma once

#include "NimbraPro/platform/Scene.h"

#include <QString>

namespace NimbraPro {

// Which panel the sheet shows, or that it closes.
enum class CameraInstructionOutput {
    faceInstructions,
    documentInstructions,
    documentTwoInstructions,
    addressInstructions,
    consentInstructions,
    dismissSelf,
};

// The inputs of the instruction sheet's view model; the screen calls them on the main thread.
class CameraInstructionViewModelInput
{
public:
    virtual ~CameraInstructionViewModelInput() = default;
    // Emits the panel of the current service; nothing for a service without instructions.
    virtual void showInstructions() = 0;
    // Starts the 4.0 s repeating auto-dismiss timer (from the screen's load).
    virtual void startAutoDismissTimer() = 0;
    // The display name of the current service's document kind; "" without one.
    virtual QString documentName() const = 0;
    // Stops the timer; an automatic sheet tells its delegate that it has gone.
    virtual void screenDidDisappear() = 0;
};

class CameraInstructionViewModel :
    public SceneViewModel<CameraInstructionOutput>,
    public CameraInstructionViewModelInput
{ };

} // namespace NimbraPro
