/*
 * Creates the help controller from the typed contact and the sending phase; presenting it is left
 * to the caller.
 */
#include "MFAHelpBuilder.h"

#include "MFAHelpViewController.h"

namespace NimbraPro {

ViewController *MFAHelpBuilder::build(
    NavigationController *navigationController, const QString &inputData, bool postSendCode)
{
    Q_UNUSED(navigationController)
    return new MFAHelpViewController(inputData, postSendCode);
}

} // namespace NimbraPro
