#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// Adopted by the view models of the screens that show a verification status; the status
// poller offers each status it takes to its delegate until a screen takes it.
class VerificationStatusDelegate : public DelegateLifetime
{
public:
    virtual void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) = 0;

protected:
    ~VerificationStatusDelegate() = default;
};

} // namespace NimbraPro
