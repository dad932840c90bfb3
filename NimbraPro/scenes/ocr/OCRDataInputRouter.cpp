/*
 * Opens the form's country picker through the currently registered scene builders, with the
 * delegate passed on to receive the choice. If the builder returns null, nothing is presented.
 */
#include "OCRDataInputRouter.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

void OCRDataInputRouter::showNationalityPicker(
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &current)
{
    navigate([delegate, &current](NavigationController &navigation) {
        if (ViewController *picker
            = RoutingSceneBuilders::current().selectCountry(&navigation, delegate, current, nullptr, true))
            presentAfterDismissingAlert(&navigation, picker, true);
    });
}

} // namespace NimbraPro
