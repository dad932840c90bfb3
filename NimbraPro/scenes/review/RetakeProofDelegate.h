#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// How the proof preview answers the capture or upload scene that opened it. The preview holds
// it weakly: a scene that has gone is not called.
class RetakeProofDelegate : public DelegateLifetime
{
public:
    // The user wants to take or pick the proof again.
    virtual void retakeProof() = 0;
    // The front side is stored; the document's back side is wanted next.
    virtual void proceedToBackSide() = 0;

protected:
    ~RetakeProofDelegate() = default;
};

} // namespace NimbraPro
