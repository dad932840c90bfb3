/*
 * Assembles the preview scene from the inside out: the router is moved into the view model, and
 * the view model into the screen, which then owns both. The screen is created without a parent
 * widget.
 */
#include "ProofPreviewBuilder.h"

#include "ProofPreviewRouter.h"
#include "ProofPreviewViewController.h"
#include "ProofPreviewViewModelImpl.h"

namespace NimbraPro {

ViewController *ProofPreviewBuilder::build(NavigationController *navigationController,
    const SelectedProofModelPtr &selectedProofModel, RetakeProofDelegate *delegate, std::optional<bool> isAutoCapture,
    const QString &resultMessageML)
{
    auto router = std::make_unique<ProofPreviewRouter>(navigationController);
    auto viewModel = std::make_unique<ProofPreviewViewModelImpl>(
        std::move(router), selectedProofModel, delegate, isAutoCapture, resultMessageML);
    return new ProofPreviewViewController(std::move(viewModel));
}

} // namespace NimbraPro
