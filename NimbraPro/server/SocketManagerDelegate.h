#pragma once

#include "NimbraPro/platform/WeakDelegate.h"

#include <QString>

namespace NimbraPro {

// A screen that uses the auto-capture socket (the capture screen, or the proof preview on its
// document-chip road).
class SocketManagerDelegate : public DelegateLifetime
{
public:
    virtual ~SocketManagerDelegate() = default;
    // A text arrived (the whole text).
    virtual void socketDidReceive(const QString &text) = 0;
    // The connection was established.
    virtual void socketDidConnect() = 0;
    // The client reported a disconnection.
    virtual void socketDidDisconnect() = 0;
    // The client reported an error, or the connection was cancelled.
    virtual void socketDidFail() = 0;
};

} // namespace NimbraPro
