/*
 * Wires the sheet from the inside out: the router moves into the view model, the view model into
 * the controller, and the caller receives the controller as a raw pointer without a parent.
 */
#include "CameraInstructionBuilder.h"

#include "CameraInstructionRouter.h"
#include "CameraInstructionViewController.h"
#include "CameraInstructionViewModelImpl.h"

namespace NimbraPro {

ViewController *CameraInstructionBuilder::build(
    NavigationController *navigationController, bool isUserInitiated, CameraInstructionShowDelegate *delegate)
{
    auto router = std::make_unique<CameraInstructionRouter>(navigationController);
    auto viewModel = std::make_unique<CameraInstructionViewModelImpl>(std::move(router), isUserInitiated, delegate);
    return new CameraInstructionViewController(std::move(viewModel));
}

} // namespace NimbraPro
