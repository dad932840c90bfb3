/*
 * Puts the image-zoom scene together: the view model takes ownership of the router and the
 * controller that of the view model, and the controller is returned without a parent, for the
 * caller to own.
 */
#include "ImageZoomBuilder.h"

#include "ImageZoomViewController.h"

namespace NimbraPro {

ViewController *ImageZoomBuilder::build(NavigationController *navigationController,
    const SelectedProofModelPtr &selectedProofModel, std::optional<bool> isAutoCapture, bool isFromNFC,
    const std::optional<QString> &imagebase64)
{
    auto router = std::make_unique<ImageZoomRouter>(navigationController);
    auto viewModel = std::make_unique<ImageZoomViewModelImpl>(
        std::move(router), selectedProofModel, isAutoCapture, isFromNFC, imagebase64);
    return new ImageZoomViewController(std::move(viewModel));
}

} // namespace NimbraPro
