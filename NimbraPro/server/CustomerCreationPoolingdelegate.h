#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

namespace NimbraPro {

// Told by the customer poller when the customer's verification exists (encryptedId is set).
class CustomerCreationPoolingdelegate : public DelegateLifetime
{
public:
    virtual ~CustomerCreationPoolingdelegate() = default;
    virtual void customerCreated() = 0;
};

} // namespace NimbraPro
