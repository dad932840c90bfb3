/*
 * Answers whether the camera may be used, from one replaceable source. shared() picks the
 * installed object or a static Qt one; the latter judges by the devices present, the fake by
 * values it was given. Both hand the answer to the main queue instead of calling back inside
 * requestAccess().
 */
#include "NimbraPro/platform/CameraPermission.h"

#include "NimbraPro/platform/QtCameraSource.h"
#include "NimbraPro/platform/Scheduler.h"

namespace NimbraPro {

namespace {
CameraPermission *installedPermission = nullptr;
} // namespace

CameraPermission &CameraPermission::shared()
{
    static QtCameraPermission qtPermission;
    // The installed object is not owned, so it must be uninstalled before it is destroyed.
    return installedPermission ? *installedPermission : qtPermission;
}

void CameraPermission::install(CameraPermission *permission)
{
    installedPermission = permission;
}

CameraAuthorization QtCameraPermission::status() const
{
    // Either side will do: a webcam names none.
    for (CameraPosition position : { CameraPosition::Back, CameraPosition::Front }) {
        const QCameraDevice device = QtCameraSource::deviceFor(position);
        if (!device.isNull() && !QtCameraSource::hasFailedToOpen(device))
            return CameraAuthorization::Authorized;
    }
    return CameraAuthorization::Denied;
}

void QtCameraPermission::requestAccess(std::function<void(bool granted)> completion)
{
    const bool granted = status() == CameraAuthorization::Authorized;
    MainQueue::async([completion = std::move(completion), granted] { completion(granted); });
}

void FakeCameraPermission::requestAccess(std::function<void(bool granted)> completion)
{
    ++m_requests;
    const bool granted = m_answer;
    // The status changes at once and the completion runs later, so status() already agrees with
    // the answer by then.
    m_status = granted ? CameraAuthorization::Authorized : CameraAuthorization::Denied;
    MainQueue::async([completion = std::move(completion), granted] { completion(granted); });
}

} // namespace NimbraPro
