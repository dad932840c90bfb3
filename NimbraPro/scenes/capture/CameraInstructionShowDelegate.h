#pragma once

namespace NimbraPro {

// Told when an instruction sheet that opened by itself has gone (the capture view model).
class CameraInstructionShowDelegate
{
public:
    virtual ~CameraInstructionShowDelegate() = default;
    virtual void cameraInstructionClosed() = 0;
};

} // namespace NimbraPro
