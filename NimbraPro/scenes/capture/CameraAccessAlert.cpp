/*
 * Builds the alert shown when the camera may not be used, with its text and buttons matched to
 * whether the settings can be opened. make() asks the permission object once and uses that single
 * answer both for the steps in the text and for the choice between Go and OK, so the two cannot
 * disagree. The title, the steps and the upload text are looked up by phrase id, with a translated
 * built-in text passed along as the fallback.
 */
#include "CameraAccessAlert.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/CameraPermission.h"

#include <QColor>
#include <QCoreApplication>
#include <QStringList>

namespace NimbraPro::CameraAccessAlert {

QString builtInMessage(bool canOpenSettings)
{
    QStringList paragraphs { QCoreApplication::translate("Nimbra",
        "It looks like your privacy settings are preventing us from accessing your "
        "camera to record proof. You can fix this by doing the following:") };
    if (canOpenSettings) {
        paragraphs << QCoreApplication::translate("Nimbra", "1. Touch the Go button below to open the Settings app.")
                   << QCoreApplication::translate("Nimbra", "2. Turn the Camera on.")
                   << QCoreApplication::translate("Nimbra", "3. Open this app and try again.");
    } else {
        paragraphs << QCoreApplication::translate("Nimbra", "1. Close this app.")
                   << QCoreApplication::translate("Nimbra", "2. Open the Settings app.")
                   << QCoreApplication::translate("Nimbra", "3. Scroll to the bottom and select this app in the list.")
                   << QCoreApplication::translate("Nimbra", "4. Turn the Camera on.")
                   << QCoreApplication::translate("Nimbra", "5. Open this app and try again.");
    }
    // An empty line goes between paragraphs and none after the last; the intro with three steps
    // gives four paragraphs, with five steps six.
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString message(bool canOpenSettings)
{
    return phraseText(
        QLatin1String(canOpenSettings ? settingsStepsPhrase : manualStepsPhrase), builtInMessage(canOpenSettings));
}

QString alertTitle()
{
    return phraseText(QLatin1String(titlePhrase), QCoreApplication::translate("Nimbra", title));
}

AlertController *make(CameraPermission &permission, std::function<void()> uploadInstead)
{
    const bool canOpen = permission.canOpenSettings();
    auto *alert = new AlertController(alertTitle(), message(canOpen), AlertController::Style::Alert);
    alert->setTintColor(QColor(QLatin1String(tintColor)));
    // An empty std::function tests false, so a caller that passes nothing gets no upload action.
    if (uploadInstead) {
        alert->addAction(
            AlertAction(phraseText(QLatin1String(uploadPhrase), QCoreApplication::translate("Nimbra", uploadText)),
                AlertAction::Style::Default, [uploadInstead](const AlertAction &) { uploadInstead(); }));
    }
    if (canOpen) {
        // The action keeps this raw pointer, so the permission object must outlive the alert.
        CameraPermission *target = &permission;
        alert->addAction(AlertAction(QCoreApplication::translate("Nimbra", "Go"), AlertAction::Style::Default,
            [target](const AlertAction &) { target->openSettings(); }));
    } else {
        const QString ok = QCoreApplication::translate("Nimbra", "OK");
        alert->addAction(AlertAction(ok, AlertAction::Style::Default));
        // The escape action is named by the same string as the button, so both must use one
        // translated text.
        alert->setEscapeAction(ok);
    }
    return alert;
}

} // namespace NimbraPro::CameraAccessAlert
