/*
 * Holds the single definition that the header's storedRequestObject reference binds to.
 */
#include "StoredRequestObject.h"

namespace NimbraPro {

StoredRequestState storedRequestState;

} // namespace NimbraPro
