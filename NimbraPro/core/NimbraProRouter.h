#pragma once

#include <QString>

namespace NimbraPro {

class ViewController;

// Presents the alert with which the kit refuses a host's request.
class NimbraProRouter
{
public:
    // An alert with the title and message (looked up in the host's translations first) in
    // the palette's alert colours and the kit's fonts, and one "OK" button that only closes
    // it, presented over `viewController`.
    // The alert is named RefusalAlertName.
    void showAlert(ViewController *viewController, const QString &title, const QString &message);

    static constexpr const char *RefusalAlertName = "nimbraRefusalAlert";
};

} // namespace NimbraPro
