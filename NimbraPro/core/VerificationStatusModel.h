#pragma once

#include "RetryServiceModel.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace NimbraPro {

class VerificationStatusModel;
using VerificationStatusModelPtr = std::shared_ptr<VerificationStatusModel>;

// The verification status as the service reports it in a status reply's "data".
class VerificationStatusModel
{
public:
    QString reason;
    QString status;
    bool hasRetry = false;
    std::vector<RetryServiceModel> retryServicesWithReason;
    QStringList retryServices;

    // The model of a status reply's "data"; none when it holds no non-empty "status" text.
    static VerificationStatusModelPtr fromData(const QVariantMap &data);
    // The per-service decline reasons of a "reason" dictionary, in the fixed service order.
    static std::vector<RetryServiceModel> readRetryReasons(const QVariantMap &reasons);
};

} // namespace NimbraPro
