/*
 * Wires the upload scene from the inside out: the router goes into the view model, and the view
 * model into the returned screen.
 */
#include "UploadProofBuilder.h"

#include "UploadProofViewController.h"

namespace NimbraPro {

ViewController *UploadProofBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<UploadProofRouter>(navigationController);
    auto viewModel = std::make_unique<UploadProofViewModelImpl>(std::move(router));
    return new UploadProofViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
