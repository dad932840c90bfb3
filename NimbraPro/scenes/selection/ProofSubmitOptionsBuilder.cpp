/*
 * Wires the proof options scene from the inside out: the router takes the navigation controller,
 * the view model owns the router, and the returned controller owns the view model.
 */
#include "ProofSubmitOptionsBuilder.h"

#include "ProofSubmitOptionsViewController.h"

namespace NimbraPro {

ViewController *ProofSubmitOptionsBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<ProofSubmitOptionsRouter>(navigationController);
    auto viewModel = std::make_unique<ProofSubmitOptionsViewModelImpl>(std::move(router));
    return new ProofSubmitOptionsViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
