/*
 * Resets the footer's state by assigning a default-constructed value.
 */
#include "UikitState.h"

#include "PoweredByNimbraProView.h"

namespace NimbraPro {

void resetUikitState()
{
    footerState = {};
}

} // namespace NimbraPro
