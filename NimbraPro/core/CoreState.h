#pragma once

namespace NimbraPro {

// Puts every global of the entry and configuration core back to its value at process start:
// credentials and request settings, app settings, configured colours and palette, image
// slots and custom logo, phrases, languages, country tables, the services configuration,
// the completion payload and the stored request object. For tests.
void resetCoreGlobalsForTesting();

} // namespace NimbraPro
