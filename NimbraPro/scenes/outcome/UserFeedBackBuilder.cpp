#include "UserFeedBackBuilder.h"

#include "UserFeedBackViewController.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"

namespace NimbraPro {

ViewController *UserFeedBackBuilder::build(NavigationController *navigationController)
{
    auto viewModel
        = std::make_unique<UserFeedBackViewModelImpl>(std::make_unique<UserFeedBackRouter>(navigationController));
    return new UserFeedBackViewController(std::move(viewModel));
}

void presentUserFeedBack(NavigationController *navigationController)
{
    if (!navigationController)
        return;
    presentAfterDismissingAlert(navigationController, UserFeedBackBuilder::build(navigationController), false);
}

} // namespace NimbraPro
