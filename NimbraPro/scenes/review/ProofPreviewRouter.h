#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the preview's navigation controller (weakly). The result scene, the back side and the
// polled statuses are reached through it.
class ProofPreviewRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // Presents the result scene for the proofs just stored (no status yet), after an alert on
    // show is dismissed, not animated.
    void showResult() const;
};

} // namespace NimbraPro
