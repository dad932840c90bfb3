#pragma once

#include "NimbraPro/core/ServiceModel.h"

#include <QString>

namespace NimbraPro {

// The service as the request log names it on the review screens ("Document Back Verification"
// once the front is in); empty without a service or for a kind the log does not name.
QString reviewLogServiceTitle(const ServiceModelPtr &service);

} // namespace NimbraPro
