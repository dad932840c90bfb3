#pragma once

#include "NimbraPro/platform/Scene.h"

#include <QVariantMap>

namespace NimbraPro {

class LanguageSelectionDelegate;

// The steps the data-loading scene opens, on the kit's navigation controller (held weakly).
// Each does nothing once the navigation controller is gone. `delegate` is told about a
// language chosen from the opened scene.
class DataLoadingScreenRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;

    // The result scene for a finished verification's reply, presented over the kit.
    void showResult(const QVariantMap &reply, LanguageSelectionDelegate *delegate);
    // The form of a background or business check.
    void showOCRDataInput(LanguageSelectionDelegate *delegate);
    // The requirements screen shown before the first service.
    void showVerificationRequirements(LanguageSelectionDelegate *delegate);
    // The scene of the current service, through the shared next-service routing.
    void showCurrentService(LanguageSelectionDelegate *delegate);
};

} // namespace NimbraPro
