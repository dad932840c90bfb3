#pragma once

#include <QVariantMap>
#include <functional>

class QWidget;

namespace NimbraPro {

class DataLoadingScreenViewController;

// Starts the kit's screens: makes the data-loading scene as the root of a new navigation
// controller and presents that full screen, without animation, from the host's widget (over
// a host controller of the kit's platform, else in the kit's own window). `completion` gets
// the outcome payload once, when the kit ends.
class DataLoadingScreenBuilder
{
public:
    // The data-loading screen; null (with a warning, and nothing started) when the host's
    // widget cannot present now, for example because it already presents the kit.
    static DataLoadingScreenViewController *build(
        QWidget *parentVC, std::function<void(const QVariantMap &)> completion);
};

} // namespace NimbraPro
