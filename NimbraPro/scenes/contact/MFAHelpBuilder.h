#pragma once

#include <QString>

namespace NimbraPro {

class NavigationController;
class ViewController;

// The code help sheet: advice for a code that does not arrive, before a code was sent (from the
// input screen) or after (from the code screen, naming the masked contact). The caller presents
// it over the current screen.
class MFAHelpBuilder
{
public:
    static ViewController *build(
        NavigationController *navigationController, const QString &inputData, bool postSendCode);
};

} // namespace NimbraPro
