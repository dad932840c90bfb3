/*
 * Wires up the option picker by moving the router into the view model and the view model into the
 * controller, so the returned controller owns the whole chain.
 */
#include "MultipleSelectionBuilder.h"

#include "MultipleSelectionViewController.h"

namespace NimbraPro {

ViewController *MultipleSelectionBuilder::build(NavigationController *navigationController,
    const QuestionModel &question, MultiSelectionViewDelegate *delegate, bool isDropdownSelection)
{
    auto router = std::make_unique<MultipleSelectionRouter>(navigationController);
    auto viewModel
        = std::make_unique<MultipleSelectionViewModelImpl>(std::move(router), delegate, question, isDropdownSelection);
    return new MultipleSelectionViewController(std::move(viewModel));
}

} // namespace NimbraPro
