#pragma once

#include "NimbraPro/platform/Scene.h"

#include <QString>

namespace NimbraPro {

// The steps the retry scene opens itself; the next service is opened by the shared routing.
class RetryServiceRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The zoom of a declined proof (JPEG Base64 with line breaks), pushed without animation.
    void showImageZoom(const QString &imageBase64);
};

} // namespace NimbraPro
