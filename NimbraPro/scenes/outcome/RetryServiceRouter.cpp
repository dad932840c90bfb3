/*
 * Pushes the zoom of a declined proof onto the navigation stack, and leaves the stack as it is
 * when ImageZoomBuilder gives no controller.
 */
#include "RetryServiceRouter.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/review/ImageZoomBuilder.h"

namespace NimbraPro {

void RetryServiceRouter::showImageZoom(const QString &imageBase64)
{
    navigate([&imageBase64](NavigationController &navigation) {
        if (ViewController *zoom = ImageZoomBuilder::build(&navigation, nullptr, std::nullopt, false, imageBase64))
            navigation.pushViewController(zoom, false);
    });
}

} // namespace NimbraPro
