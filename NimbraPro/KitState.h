#pragma once

namespace NimbraPro {

// Puts every piece of process state the kit keeps back to its value at process start, layer
// by layer from the top: the tracking manager, the questionnaire's rule bookkeeping, the
// flow-start scenes, the shared controls, the server link (sockets, request log, pollers, crash
// handlers) and the core (configuration, palette, phrases, services, flow flags).
// Installed fakes (clock, HTTP, sockets, reachability) are the installer's to remove.
void resetKit();

} // namespace NimbraPro
