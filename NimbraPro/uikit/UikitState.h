#pragma once

namespace NimbraPro {

// Puts the state the shared controls keep for the process (the footer's hidden flag) back
// to its value at process start. resetKit() calls it.
void resetUikitState();

} // namespace NimbraPro
