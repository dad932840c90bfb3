#pragma once

#include "VerificationModeType.h"

#include <QImage>
#include <QUrl>
#include <memory>
#include <optional>

namespace NimbraPro {

// The proof the user captured or picked for the current service.
class SelectedProofModel
{
public:
    std::optional<bool> takenFromCamera;
    std::optional<VerificationModeType> selectedMode;
    std::optional<QImage> selectedImage;
    std::optional<QUrl> selectedUrl;
    std::optional<QImage> croppedImage;
};

using SelectedProofModelPtr = std::shared_ptr<SelectedProofModel>;

} // namespace NimbraPro
