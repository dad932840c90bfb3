#include "DataLoadingScreenViewModelImpl.h"

#include "VerificationRequirementsBuilder.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void DataLoadingScreenViewModelImpl::showResult(const QVariantMap &reply)
{
    router->navigate([this, &reply](NavigationController &navigation) {
        ViewController *result
            = RoutingSceneBuilders::current().result(&navigation, QString(), nullptr, false, reply, this, nullptr);
        presentAfterDismissingAlert(&navigation, result, false);
    });
}

void DataLoadingScreenViewModelImpl::routeToFirstStep()
{
    MainQueue::async(this, [this] { routeCurrentService(); });
}

void DataLoadingScreenViewModelImpl::routeCurrentService()
{
    const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
    if (!current)
        return;
    const bool checkService
        = current->service == ServiceType::backGroundCheck || current->service == ServiceType::amlForBusiness;
    if (checkService) {
        router->navigate([this](NavigationController &navigation) {
            navigation.pushViewController(
                RoutingSceneBuilders::current().ocrDataInput(&navigation, {}, this, false), false);
        });
        return;
    }
    if (showRequirementPage) {
        router->navigate([this](NavigationController &navigation) {
            navigation.pushViewController(VerificationRequirementsBuilder::build(&navigation, this), false);
        });
        return;
    }
    router->navigate([this](NavigationController &navigation) {
        NextServiceRouting(RoutingCaller::DataLoading, &navigation, this).routeToCurrentService();
    });
}

void DataLoadingScreenViewModelImpl::languageSelected(const LanguageModelPtr &language)
{
    // The scene that opened the language list has already stored the choice.
    Q_UNUSED(language)
    ServicesConfiguration::shared().allServices.clear();
    fetchVerificationData();
}

void DataLoadingScreenViewModelImpl::languageScreenClosed()
{ }

} // namespace NimbraPro
