#pragma once

#include "ServiceType.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

// One verification service as the set-up configured it.
class ServiceModel
{
public:
    QString key;
    std::optional<ServiceType> service;
};

using ServiceModelPtr = std::shared_ptr<ServiceModel>;

// The ordered services of the verification and the one in progress.
class ServicesConfiguration
{
public:
    static ServicesConfiguration &shared();

    std::vector<ServiceModelPtr> allServices;
    ServiceModelPtr currentService;
};

} // namespace NimbraPro
