#pragma once

namespace NimbraPro {

// Puts the server link back to its state at process start: the request log (transport and
// pending records), the status and connectivity pollers, the measured bandwidth and the
// crash handlers, and every socket manager (resetSocketsState). resetKit() calls it.
void resetServerState();

} // namespace NimbraPro
