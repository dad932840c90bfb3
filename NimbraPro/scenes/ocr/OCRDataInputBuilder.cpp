/*
 * Assembles the scene from the inside out: the router is moved into the view model and the view
 * model into the controller, so each is owned by the next.
 */
#include "OCRDataInputBuilder.h"

#include "OCRDataInputViewController.h"

namespace NimbraPro {

ViewController *OCRDataInputBuilder::build(NavigationController *navigationController,
    const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc)
{
    auto router = std::make_unique<OCRDataInputRouter>(navigationController);
    auto viewModel = std::make_unique<OCRDataInputViewModelImpl>(std::move(router), fieldsArray, isCreditDebitDoc);
    return new OCRDataInputViewController(std::move(viewModel), delegate);
}

} // namespace NimbraPro
