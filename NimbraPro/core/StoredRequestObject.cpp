#include "StoredRequestObject.h"

namespace NimbraPro {

QVariantMap storedRequestObject;

} // namespace NimbraPro
