#pragma once

#include "NimbraPro/core/SelectedProofModel.h"

#include <QString>
#include <optional>

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the image-zoom scene: `imagebase64` (Base64, line breaks allowed, no data-URI prefix)
// when given, else the proof as the preview shows it. `isAutoCapture` is set for camera
// captures; `isFromNFC` keeps the scene from zooming in on opening. Callers push it without
// animation.
class ImageZoomBuilder
{
public:
    static ViewController *build(NavigationController *navigationController,
        const SelectedProofModelPtr &selectedProofModel, std::optional<bool> isAutoCapture, bool isFromNFC,
        const std::optional<QString> &imagebase64);
};

} // namespace NimbraPro
