#pragma once

#include <QString>

namespace NimbraPro {

class AlertController;
class CameraPermission;

// What the capture screen says when it may not use the camera.
namespace CameraAccessAlert {

inline constexpr const char *title = "Camera Access Needed";
inline constexpr const char *tintColor = "#2B6AD8";
// The texts the verification ends with (as cancelled) for the other outcomes of the check.
inline constexpr const char *refusedMessage = "The user has not granted to access the camera";
inline constexpr const char *restrictedMessage = "The user can't give camera access due to some restriction.";
inline constexpr const char *unknownMessage = "Something has wrong due to we can't access the camera.";

// The steps to allow the camera: through the "Go" button when the settings can be opened,
// else by hand.
QString message(bool canOpenSettings);

// The alert for denied access: one "Go" action that opens the settings when they can be
// opened, else one "OK" action that only closes it. The caller presents it (animated).
AlertController *make(CameraPermission &permission);

} // namespace CameraAccessAlert

} // namespace NimbraPro
