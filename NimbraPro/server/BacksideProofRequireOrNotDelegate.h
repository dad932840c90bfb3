#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// A screen that asks the main socket whether the back side of a document is required.
class BacksideProofRequireOrNotDelegate : public DelegateLifetime
{
public:
    virtual ~BacksideProofRequireOrNotDelegate() = default;
    // The service's answer: true when the back side is required.
    virtual void backsideProofRequired(bool required) = 0;
};

} // namespace NimbraPro
