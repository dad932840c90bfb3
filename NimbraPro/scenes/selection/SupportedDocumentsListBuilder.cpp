/*
 * Wires the supported-documents scene: the router moves into the view model and the view model
 * into the controller, while the language delegate bypasses both and goes straight to the
 * controller.
 */
#include "SupportedDocumentsListBuilder.h"

#include "SupportedDocumentsListViewController.h"

namespace NimbraPro {

ViewController *SupportedDocumentsListBuilder::build(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    auto router = std::make_unique<SupportedDocumentsListRouter>(navigationController);
    auto viewModel = std::make_unique<SupportedDocumentsListViewModelImpl>(std::move(router));
    return new SupportedDocumentsListViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
