/*
 * Wires the code-entry scene from the inside out: the view model takes over the router, and the
 * controller takes over the view model.
 */
#include "VerifyCodeBuilder.h"

#include "VerifyCodeViewController.h"

namespace NimbraPro {

ViewController *VerifyCodeBuilder::build(
    NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<VerifyCodeRouter>(navigationController);
    auto viewModel = std::make_unique<VerifyCodeViewModelImpl>(std::move(router), inputData);
    return new VerifyCodeViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
