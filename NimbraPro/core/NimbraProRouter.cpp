/*
 * Builds the refusal alert from translated texts and the palette and presents it. Each palette
 * colour is optional: without a text colour the system blue is used, and without a background or
 * theme colour the alert keeps its own.
 */
#include "NimbraProRouter.h"

#include "AppConfigAppearance.h"
#include "AppSettings.h"
#include "HostLocalization.h"
#include "NimbraPro/platform/AlertController.h"

namespace NimbraPro {

namespace {

// The platform's system blue, for an alert shown before the palette exists.
const QColor systemBlue(0x00, 0x7A, 0xFF);

} // namespace

void NimbraProRouter::showAlert(ViewController *viewController, const QString &title, const QString &message)
{
    // Checked before the alert is created, so that a null controller leaves no alert behind
    // without an owner.
    if (!viewController)
        return;
    const QString localizedTitle = hostLocalizedString(title);
    const QString localizedMessage = hostLocalizedString(message);
    const QColor textColor = alertTextColor.value_or(systemBlue);

    auto *alert = new AlertController(localizedTitle, localizedMessage);
    alert->setObjectName(QLatin1String(RefusalAlertName));
    alert->setAttributedTitle({ localizedTitle, bundleFont(QStringLiteral("Exo-Medium"), 16), textColor });
    alert->setAttributedMessage({ localizedMessage, bundleFont(QStringLiteral("Exo-Light"), 14), textColor });
    if (alertBackgroundColor)
        alert->setContentBackgroundColor(*alertBackgroundColor);
    alert->addAction(AlertAction(QCoreApplication::translate("Nimbra", "OK"), AlertAction::Style::Cancel));
    if (themeColor)
        alert->setTintColor(*themeColor);
    viewController->present(alert, true);
}

} // namespace NimbraPro
