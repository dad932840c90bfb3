#pragma once

namespace NimbraPro {

// Puts the socket managers and their module values back to their state at process start:
// the main, logs, customer, frame-server and auto-capture sockets (connections, queues,
// delayed work), the customer poller, the behaviour records, the screen-tracking values, the
// logs-socket switch and session id, and the customer registration. For tests.
void resetSocketsState();

} // namespace NimbraPro
