/*
 * Opens the result scene from the callback given to navigate, which supplies the navigation
 * controller; the builder's other arguments are empty, null or false.
 */
#include "ProofPreviewRouter.h"

#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"

namespace NimbraPro {

void ProofPreviewRouter::showResult() const
{
    navigate([](NavigationController &navigation) {
        presentAfterDismissingAlert(&navigation,
            ResultBuilder::build(&navigation, QString(), nullptr, false, std::nullopt, nullptr, nullptr), false);
    });
}

} // namespace NimbraPro
