/*
 * Assembles the scene from the inside out, each object taking over the one before: router, view
 * model, controller.
 */
#include "EKYCBuilder.h"

#include "EKYCViewController.h"

namespace NimbraPro {

ViewController *EKYCBuilder::build(NavigationController *navigationController)
{
    auto router = std::make_unique<EKYCRouter>(navigationController);
    auto viewModel = std::make_unique<EKYCViewModelImpl>(std::move(router));
    return new EKYCViewController(std::move(viewModel));
}

} // namespace NimbraPro
