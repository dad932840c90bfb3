#pragma once

#include <QVariantMap>

namespace NimbraPro {

// The host's request object of the current start-up (empty until the first start-up).
extern QVariantMap storedRequestObject;

} // namespace NimbraPro
