#include "CameraAccessAlert.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"

#include <QColor>
#include <QStringList>

namespace NimbraPro::CameraAccessAlert {

QString builtInMessage(bool canOpenSettings)
{
    QStringList paragraphs { QStringLiteral("It looks like your privacy settings are preventing us from accessing your "
                                            "camera to record proof. You can fix this by doing the following:") };
    if (canOpenSettings) {
        paragraphs << QStringLiteral("1. Touch the Go button below to open the Settings app.")
                   << QStringLiteral("2. Turn the Camera on.") << QStringLiteral("3. Open this app and try again.");
    } else {
        paragraphs << QStringLiteral("1. Close this app.") << QStringLiteral("2. Open the Settings app.")
                   << QStringLiteral("3. Scroll to the bottom and select this app in the list.")
                   << QStringLiteral("4. Turn the Camera on.") << QStringLiteral("5. Open this app and try again.");
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString message(bool canOpenSettings)
{
    return phraseText(
        QLatin1String(canOpenSettings ? settingsStepsPhrase : manualStepsPhrase), builtInMessage(canOpenSettings));
}

QString alertTitle()
{
    return phraseText(QLatin1String(titlePhrase), QString::fromLatin1(title));
}

AlertController *make(CameraPermission &permission, std::function<void()> uploadInstead)
{
    const bool canOpen = permission.canOpenSettings();
    auto *alert = new AlertController(alertTitle(), message(canOpen), AlertController::Style::Alert);
    alert->setTintColor(QColor(QLatin1String(tintColor)));
    if (uploadInstead) {
        alert->addAction(AlertAction(phraseText(QLatin1String(uploadPhrase), QString::fromLatin1(uploadText)),
            AlertAction::Style::Default, [uploadInstead](const AlertAction &) { uploadInstead(); }));
    }
    if (canOpen) {
        CameraPermission *target = &permission;
        alert->addAction(AlertAction(QStringLiteral("Go"), AlertAction::Style::Default,
            [target](const AlertAction &) { target->openSettings(); }));
    } else {
        alert->addAction(AlertAction(QStringLiteral("OK"), AlertAction::Style::Default));
        alert->setEscapeAction(QStringLiteral("OK"));
    }
    return alert;
}

} // namespace NimbraPro::CameraAccessAlert
