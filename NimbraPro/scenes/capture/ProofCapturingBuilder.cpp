/*
 * Wires the capture scene from the inside out: the router moves into the view model and the view
 * model into the controller, which is returned as a raw pointer without a parent.
 */
#include "ProofCapturingBuilder.h"

#include "ProofCapturingRouter.h"
#include "ProofCapturingViewController.h"
#include "ProofCapturingViewModelImpl.h"

namespace NimbraPro {

ViewController *ProofCapturingBuilder::build(NavigationController *navigationController,
    VerificationModeType proofSelectionMode, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<ProofCapturingRouter>(navigationController);
    auto viewModel = std::make_unique<ProofCapturingViewModelImpl>(std::move(router), proofSelectionMode, delegate);
    return new ProofCapturingViewController(std::move(viewModel));
}

} // namespace NimbraPro
