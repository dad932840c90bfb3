/*
 * Turns an on/off wish into an Inhibit call and its matching UnInhibit on the session bus. The
 * base class passes on only changes of state; the D-Bus class keeps the cookie from the reply,
 * which the release has to hand back.
 */
#include "IdleInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace NimbraPro {

namespace {
IdleInhibitor *installedInhibitor = nullptr;

constexpr const char *ScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char *ScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char *ScreenSaverInterface = "org.freedesktop.ScreenSaver";
// A bus call must not hold the main thread long when the screen saver hangs.
constexpr int CallTimeoutMs = 500;
} // namespace

IdleInhibitor::~IdleInhibitor()
{
    // A source that has already been replaced must not uninstall its successor.
    if (installedInhibitor == this)
        installedInhibitor = nullptr;
}

void IdleInhibitor::setIdleTimerDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    // Records the wish, not the outcome: after a failed inhibit(), the next attempt comes only
    // when the state goes off and on again.
    m_disabled = disabled;
    if (disabled)
        inhibit();
    else
        release();
}

IdleInhibitor &IdleInhibitor::shared()
{
    static DBusIdleInhibitor desktopInhibitor;
    return installedInhibitor ? *installedInhibitor : static_cast<IdleInhibitor &>(desktopInhibitor);
}

void IdleInhibitor::install(IdleInhibitor *inhibitor)
{
    installedInhibitor = inhibitor;
}

DBusIdleInhibitor::~DBusIdleInhibitor()
{
    // The screen saver drops the hold itself when our bus connection closes.
    m_holding = false;
}

void DBusIdleInhibitor::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("NimbraPro")
                                                                              : QCoreApplication::applicationName();
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(ScreenSaverService),
        QLatin1String(ScreenSaverPath), QLatin1String(ScreenSaverInterface), QStringLiteral("Inhibit"));
    call << application << QCoreApplication::translate("Nimbra", "Verification in progress");
    // Blocks because the cookie is in the reply.
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.isValid()) {
        m_cookie = reply.value();
        // Set only on a valid reply, so release() sends nothing without a cookie. The flag is
        // separate from the cookie, so no cookie value has to mean "none".
        m_holding = true;
    }
}

void DBusIdleInhibitor::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(ScreenSaverService),
        QLatin1String(ScreenSaverPath), QLatin1String(ScreenSaverInterface), QStringLiteral("UnInhibit"));
    call << m_cookie;
    // Nothing in the reply is needed, so this does not wait.
    bus.send(call);
}

} // namespace NimbraPro
