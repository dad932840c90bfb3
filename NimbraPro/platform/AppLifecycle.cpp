/*
 * Turns application state into named notifications on the default NotificationCenter. Qt's signals
 * reach QtAppLifecycle, which filters state changes through a background flag and calls the base
 * class's post methods; a fake calls the same methods directly. One unowned pointer selects the
 * source shared() hands out.
 */
#include "AppLifecycle.h"

#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace NimbraPro {

namespace {
AppLifecycle *installedLifecycle = nullptr;
} // namespace

AppLifecycle::~AppLifecycle()
{
    // Destroying a source that is not installed leaves the current one in place.
    if (installedLifecycle == this)
        installedLifecycle = nullptr;
}

AppLifecycle &AppLifecycle::shared()
{
    // Built on the first call even when another source is installed. It connects only if the
    // application object exists by then; later calls do not retry.
    static QtAppLifecycle qtLifecycle;
    return installedLifecycle ? *installedLifecycle : static_cast<AppLifecycle &>(qtLifecycle);
}

void AppLifecycle::install(AppLifecycle *lifecycle)
{
    installedLifecycle = lifecycle;
}

void AppLifecycle::postWillTerminate()
{
    NotificationCenter::defaultCenter().post(QLatin1String(WillTerminateNotification));
}

void AppLifecycle::postWillEnterForeground()
{
    NotificationCenter::defaultCenter().post(QLatin1String(WillEnterForegroundNotification));
}

void AppLifecycle::postDidEnterBackground()
{
    NotificationCenter::defaultCenter().post(QLatin1String(DidEnterBackgroundNotification));
}

QtAppLifecycle::QtAppLifecycle()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { postWillTerminate(); });
        if (auto *gui = qobject_cast<QGuiApplication *>(application)) {
            connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { applicationStateChanged(state); });
        }
    }
}

void QtAppLifecycle::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // The flag stops repeats: Hidden then Suspended posts one background notification, and
        // Active after mere Inactive posts none.
        if (!m_inBackground) {
            m_inBackground = true;
            postDidEnterBackground();
        }
        break;
    case Qt::ApplicationActive:
        if (m_inBackground) {
            m_inBackground = false;
            postWillEnterForeground();
        }
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

} // namespace NimbraPro
