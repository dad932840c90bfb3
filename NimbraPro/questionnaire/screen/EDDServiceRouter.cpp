/*
 * Opens the scenes the questionnaire leads to, all on one navigation controller. Both pickers are
 * built inside navigate, which supplies the controller, and are shown through
 * presentAfterDismissingAlert.
 */
#include "EDDServiceRouter.h"

#include "MultipleSelectionBuilder.h"
#include "SelectCountryQuestionBuilder.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"

namespace NimbraPro {

void EDDServiceRouter::goToNextService()
{
    NextServiceRouting(RoutingCaller::EDDService, navigationController).goToNextService();
}

void EDDServiceRouter::presentCountryQuestionPicker(
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &country)
{
    // The callback borrows the arguments by reference, so it is valid only until this method
    // returns.
    navigate([&](NavigationController &navigation) {
        presentAfterDismissingAlert(
            &navigation, SelectCountryQuestionBuilder::build(&navigation, delegate, country), true);
    });
}

void EDDServiceRouter::presentOptionPicker(
    const QuestionModel &question, MultiSelectionViewDelegate *delegate, bool isDropdownSelection)
{
    navigate([&](NavigationController &navigation) {
        ViewController *picker = MultipleSelectionBuilder::build(&navigation, question, delegate, isDropdownSelection);
        // Set before presenting, because the style decides how the picker is laid over the
        // questionnaire.
        picker->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverCurrentContext);
        presentAfterDismissingAlert(&navigation, picker, true);
    });
}

VerificationStatusRoutes EDDServiceRouter::statusRoutes() const
{
    return defaultVerificationStatusRoutes(navigationController);
}

} // namespace NimbraPro
