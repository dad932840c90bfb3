#pragma once

#include <QString>

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class ViewController;

// Builds the code-entry scene on the kit's navigation controller; the caller pushes the
// controller it returns. `inputData` is the phone number or e-mail address the code went to
// (empty when the routing opens the scene for a service that already has one).
class VerifyCodeBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, const QString &inputData,
        LanguageSelectionDelegate *delegate = nullptr);
};

} // namespace NimbraPro
