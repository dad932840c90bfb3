#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/platform/Scene.h"

#include <QString>
#include <memory>
#include <optional>

namespace NimbraPro {

// The zoom scene's router: callers push the scene themselves and its back pops it.
class ImageZoomRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

enum class ImageZoomOutput {};

// What the zoom scene shows; the screen reads the fields.
class ImageZoomViewModelImpl : public SceneViewModel<ImageZoomOutput>
{
public:
    ImageZoomViewModelImpl(std::unique_ptr<ImageZoomRouter> router, SelectedProofModelPtr selectedProofModel,
        std::optional<bool> isAutoCapture, bool isFromNFC, std::optional<QString> imagebase64)
        : router(std::move(router))
        , selectedProofModel(std::move(selectedProofModel))
        , isAutoCapture(isAutoCapture)
        , isFromNFC(isFromNFC)
        , imagebase64(std::move(imagebase64))
    { }

    const std::unique_ptr<ImageZoomRouter> router;
    const SelectedProofModelPtr selectedProofModel;
    const std::optional<bool> isAutoCapture;
    const bool isFromNFC;
    const std::optional<QString> imagebase64;
};

} // namespace NimbraPro
