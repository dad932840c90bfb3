#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"

#include <QByteArray>
#include <QStringList>

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the retry-service scene for a status whose declined services may be retried: the
// decline texts, the status, the front and back proofs (data URIs, as bytes) and whether the
// retry comes from the automatic check. The caller pushes the controller it returns.
// This version of the kit shows a placeholder screen that names the step and offers cancel.
class RetryServiceBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, const QStringList &retryReasons,
        const VerificationStatusModelPtr &verificationStatusRetry, const QByteArray &fProof, const QByteArray &bProof,
        bool isMLRetry);
};

} // namespace NimbraPro
