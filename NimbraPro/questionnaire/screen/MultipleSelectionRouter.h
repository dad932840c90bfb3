#pragma once

#include "NimbraPro/platform/Scene.h"

namespace NimbraPro {

// Holds the questionnaire's navigation controller for the option picker; the picker only
// closes itself, so it has no steps of its own.
class MultipleSelectionRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

} // namespace NimbraPro
