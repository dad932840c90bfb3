#include "DataLoadingScreenBuilder.h"

#include "DataLoadingScreenRouter.h"
#include "DataLoadingScreenViewController.h"
#include "DataLoadingScreenViewModelImpl.h"

#include "NimbraPro/platform/NavigationController.h"

namespace NimbraPro {

DataLoadingScreenViewController *DataLoadingScreenBuilder::build(
    QWidget *parentVC, std::function<void(const QVariantMap &)> completion)
{
    auto *navigation = new NavigationController;
    auto router = std::make_unique<DataLoadingScreenRouter>(navigation);
    auto viewModel = std::make_unique<DataLoadingScreenViewModelImpl>(std::move(router), std::move(completion));
    auto *controller = new DataLoadingScreenViewController(std::move(viewModel));
    navigation->setNavigationBarHidden(true);
    navigation->setModalPresentationStyle(ViewController::ModalPresentationStyle::FullScreen);

    // Presented before the screen is its root: the screen starts the verification when its
    // view loads, which must not happen for a kit the host cannot show.
    bool presented = false;
    if (auto *host = qobject_cast<ViewController *>(parentVC)) {
        host->present(navigation, false);
        presented = navigation->presentingViewController() != nullptr;
    } else {
        presented = ViewController::presentFromHost(parentVC, navigation, false);
    }
    if (!presented) {
        qWarning("DataLoadingScreenBuilder: the host cannot present the kit now; nothing is started");
        delete controller;
        delete navigation;
        return nullptr;
    }
    navigation->setViewControllers({ controller }, false);
    return controller;
}

} // namespace NimbraPro
