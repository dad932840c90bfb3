#include "DataLoadingScreenViewModelImpl.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"

namespace NimbraPro {

void DataLoadingScreenViewModelImpl::showResult(const QVariantMap &reply)
{
    router->showResult(reply, this);
}

void DataLoadingScreenViewModelImpl::routeToFirstStep()
{
    MainQueue::async(this, [this] { routeCurrentService(); });
}

void DataLoadingScreenViewModelImpl::routeCurrentService()
{
    const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
    if (!current) {
        // A set-up with nothing to ask of the user: no step would ever take them off the loader.
        CompletionConfiguration::shared().setSomethingWentWrong();
        endAfterDelay();
        return;
    }
    if (current->service == ServiceType::backGroundCheck || current->service == ServiceType::amlForBusiness)
        router->showOCRDataInput(this);
    else if (showRequirementPage)
        router->showVerificationRequirements(this);
    else
        router->showCurrentService(this);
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
