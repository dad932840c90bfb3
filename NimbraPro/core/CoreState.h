#pragma once

namespace NimbraPro {

// Puts the state of the entry and configuration core back to its value at process start:
// credentials and request settings, app settings, configured colours and palette, image
// slots and custom logo, phrases, languages, country tables, the services configuration,
// the completion payload, the stored request object, the flow flags and the screen the
// navigation helpers last recorded. resetKit() calls it with the other layers' resets.
void resetCoreState();

} // namespace NimbraPro
