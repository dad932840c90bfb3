#pragma once

#include <QVariantMap>

namespace NimbraPro {

struct StoredRequestState
{
    // The host's request object of the current start-up (empty until the first start-up).
    QVariantMap storedRequestObject;
};
extern StoredRequestState storedRequestState;

inline QVariantMap &storedRequestObject = storedRequestState.storedRequestObject;

} // namespace NimbraPro
