#pragma once

#include <functional>

namespace NimbraPro {

enum class CameraAuthorization { NotDetermined, Restricted, Denied, Authorized };

// Whether the kit may use the camera. Main thread; a request's answer also comes there.
class CameraPermission
{
public:
    virtual ~CameraPermission() = default;

    virtual CameraAuthorization status() const = 0;
    // Asks the user, where the platform asks; `completion` gets whether access is granted.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
    // Whether the system's settings for the app's camera access can be opened, and opens them.
    virtual bool canOpenSettings() const { return false; }
    virtual void openSettings() { }

    // The installed source, or the Qt one.
    static CameraPermission &shared();
    // Installs a source (not owned), for tests; nullptr restores the Qt source.
    static void install(CameraPermission *permission);
};

// There is no permission prompt on the desktop: a camera that is present counts as
// authorised, one that could not be opened (or none at all) as denied. There are no camera
// settings to open either.
class QtCameraPermission final : public CameraPermission
{
public:
    CameraAuthorization status() const override;
    void requestAccess(std::function<void(bool granted)> completion) override;
};

// Answers with the status and request answer it is given.
class FakeCameraPermission final : public CameraPermission
{
public:
    explicit FakeCameraPermission(CameraAuthorization status = CameraAuthorization::Authorized)
        : m_status(status)
    { }

    CameraAuthorization status() const override { return m_status; }
    void setStatus(CameraAuthorization status) { m_status = status; }
    // The answer to the next request; it also becomes the status.
    void setRequestAnswer(bool granted) { m_answer = granted; }
    void requestAccess(std::function<void(bool granted)> completion) override;
    int requestCount() const { return m_requests; }
    bool canOpenSettings() const override { return settingsAvailable; }
    void openSettings() override { ++settingsOpened; }

    bool settingsAvailable = false;
    int settingsOpened = 0;

private:
    CameraAuthorization m_status;
    bool m_answer = true;
    int m_requests = 0;
};

} // namespace NimbraPro
