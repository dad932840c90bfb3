#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// Told by the customer poller when the customer's verification exists (encryptedId is set).
class CustomerCreationPollingDelegate : public DelegateLifetime
{
public:
    virtual ~CustomerCreationPollingDelegate() = default;
    virtual void customerCreated() = 0;
};

} // namespace NimbraPro
