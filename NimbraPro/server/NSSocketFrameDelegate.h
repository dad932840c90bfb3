#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// The capture screen's side of the frame-server socket: its frame timer follows the
// connection's viability.
class NSSocketFrameDelegate : public DelegateLifetime
{
public:
    virtual ~NSSocketFrameDelegate() = default;
    // Start, or restart, the frame timer.
    virtual void startFrameSendTimer() = 0;
    // Invalidate the frame timer and drop it.
    virtual void stopFrameSendTimer() = 0;
};

} // namespace NimbraPro
