#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"

#include <QByteArray>
#include <QStringList>

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the retry-service scene for declined services that may be done again: the decline
// texts of the current service, the polled status (none after a service's own status), the
// addresses of the declined front and back proofs (UTF-8) and whether the retry follows the
// service's own status. The caller pushes the controller it returns (animated).
class RetryServiceBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, const QStringList &retryReasons,
        const VerificationStatusModelPtr &verificationStatusRetry, const QByteArray &fProof, const QByteArray &bProof,
        bool isMLRetry);
};

} // namespace NimbraPro
