#pragma once

#include <QString>
#include <optional>

namespace NimbraPro {

// The kinds of verification service, in declaration order.
enum class ServiceType {
    face,
    document,
    documentTwo,
    consent,
    address,
    backGroundCheck,
    phone,
    emailVerify,
    amlForBusiness,
    EDD,
    KYB,
    EKYC,
};

} // namespace NimbraPro
