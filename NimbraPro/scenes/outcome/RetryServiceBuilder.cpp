/*
 * Wires the router, view model and controller of the retry scene together and hands back the
 * finished controller with no parent set.
 */
#include "RetryServiceBuilder.h"

#include "RetryServiceViewController.h"

namespace NimbraPro {

ViewController *RetryServiceBuilder::build(NavigationController *navigationController, const QStringList &retryReasons,
    const VerificationStatusModelPtr &verificationStatusRetry, const QByteArray &fProof, const QByteArray &bProof,
    bool isMLRetry)
{
    // Openers from a polled status pass no decline texts.
    std::optional<QStringList> reasons;
    // An empty list without a polled status still counts as reasons given, so start() then builds
    // one card without reason rows if there is a current service.
    if (!retryReasons.isEmpty() || !verificationStatusRetry)
        reasons = retryReasons;
    auto viewModel
        = std::make_unique<RetryServiceViewModelImpl>(std::make_unique<RetryServiceRouter>(navigationController),
            reasons, verificationStatusRetry, QString::fromUtf8(fProof), QString::fromUtf8(bProof), isMLRetry);
    return new RetryServiceViewController(std::move(viewModel));
}

} // namespace NimbraPro
