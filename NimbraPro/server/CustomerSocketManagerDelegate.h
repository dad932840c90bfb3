#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// Told by the customer socket when the service reports the customer's verification.
class CustomerSocketManagerDelegate : public DelegateLifetime
{
public:
    virtual ~CustomerSocketManagerDelegate() = default;
    virtual void customerCreatedBySocket() = 0;
};

} // namespace NimbraPro
