#include "DeclineResultBuilder.h"

#include "DeclineResultViewController.h"

namespace NimbraPro {

ViewController *DeclineResultBuilder::build(
    NavigationController *navigationController, const VerificationStatusModelPtr &verificationStatus)
{
    auto viewModel = std::make_unique<DeclineResultViewModelImpl>(
        std::make_unique<DeclineResultRouter>(navigationController), verificationStatus);
    return new DeclineResultViewController(std::move(viewModel));
}

} // namespace NimbraPro
