#pragma once

#include <QObject>

namespace NimbraPro {

// The application's lifecycle as the screens observe it: named notifications on the default
// NotificationCenter. The Qt source posts them from QCoreApplication::aboutToQuit and
// QGuiApplication::applicationStateChanged; tests install a fake and fire them by hand.
//
// Main thread.
class AppLifecycle
{
public:
    static constexpr const char *WillTerminateNotification = "ApplicationWillTerminate";
    static constexpr const char *WillEnterForegroundNotification = "ApplicationWillEnterForeground";
    static constexpr const char *DidEnterBackgroundNotification = "ApplicationDidEnterBackground";

    virtual ~AppLifecycle(); // uninstalls itself when installed

    // The installed source, or the Qt one (made, and connected, on first use).
    static AppLifecycle &shared();
    // Installs a source (not owned), for tests; nullptr restores the Qt source.
    static void install(AppLifecycle *lifecycle);

protected:
    void postWillTerminate();
    void postWillEnterForeground();
    void postDidEnterBackground();
};

// Follows the running application. A hidden or suspended application counts as in the
// background; it enters the foreground when it is active again. Merely losing focus to
// another window (inactive) is neither.
class QtAppLifecycle final : public QObject, public AppLifecycle
{
    Q_OBJECT
public:
    QtAppLifecycle();

    // The state change as the application reports it; public so the mapping can be tested.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    bool m_inBackground = false;
};

// Fires the notifications on demand.
class FakeAppLifecycle final : public AppLifecycle
{
public:
    void fireWillTerminate() { postWillTerminate(); }
    void fireWillEnterForeground() { postWillEnterForeground(); }
    void fireDidEnterBackground() { postDidEnterBackground(); }
};

} // namespace NimbraPro
