#pragma once

#include <QString>

#include <functional>

namespace NimbraPro {

class AlertController;
class CameraPermission;

// What the capture screen says when it may not use the camera.
namespace CameraAccessAlert {

// The alert's own texts are fixed texts (HostLocalization.h).
inline constexpr const char *title = QT_TRANSLATE_NOOP("Nimbra", "Camera Access Needed");
inline constexpr const char *tintColor = "#2B6AD8";
// The texts the verification ends with (as cancelled) for the other outcomes of the check.
inline constexpr const char *refusedMessage = "The user has not granted to access the camera";
inline constexpr const char *restrictedMessage = "The user can't give camera access due to some restriction.";
inline constexpr const char *unknownMessage = "Something has wrong due to we can't access the camera.";

// The service words the alert for its platform (a desktop has no Settings app); the texts
// above and below stand in for a phrase it does not send.
inline constexpr const char *titlePhrase = "3790";
inline constexpr const char *settingsStepsPhrase = "3791";
inline constexpr const char *manualStepsPhrase = "3792";
// The upload option's own name on the proof options screen.
inline constexpr const char *uploadPhrase = "2102";
inline constexpr const char *uploadText = QT_TRANSLATE_NOOP("Nimbra", "Upload a file");

// The built-in steps to allow the camera: through the "Go" button when the settings can be
// opened, else by hand.
QString builtInMessage(bool canOpenSettings);
// The steps the alert shows: the service's phrase, else the built-in steps.
QString message(bool canOpenSettings);
QString alertTitle();

// The alert for denied access: one "Go" action that opens the settings when they can be
// opened, else one "OK" action that only closes it. With `uploadInstead`, an upload action
// comes first, for a proof that may be given from a file. The caller presents it (animated).
AlertController *make(CameraPermission &permission, std::function<void()> uploadInstead = {});

} // namespace CameraAccessAlert

} // namespace NimbraPro
