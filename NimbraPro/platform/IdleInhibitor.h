#pragma once

#include <QString>

namespace NimbraPro {

// Keeps the screen from locking or blanking while the kit waits on a loader (the phone's
// idle timer switched off). The desktop source asks the session's screen saver over D-Bus
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit); where there is none it does nothing.
//
// Main thread.
class IdleInhibitor
{
public:
    virtual ~IdleInhibitor(); // uninstalls itself when installed

    // On: the screen stays awake until switched off again. Repeating a state changes nothing.
    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return m_disabled; }

    // The installed source, or the desktop one.
    static IdleInhibitor &shared();
    // Installs a source (not owned), for tests; nullptr restores the desktop source.
    static void install(IdleInhibitor *inhibitor);

protected:
    virtual void inhibit() = 0;
    virtual void release() = 0;

private:
    bool m_disabled = false;
};

// The session bus's org.freedesktop.ScreenSaver, when the session has one.
class DBusIdleInhibitor final : public IdleInhibitor
{
public:
    ~DBusIdleInhibitor() override;

protected:
    void inhibit() override;
    void release() override;

private:
    quint32 m_cookie = 0;
    bool m_holding = false;
};

// Counts what was asked, for tests.
class FakeIdleInhibitor final : public IdleInhibitor
{
public:
    int inhibitCount = 0;
    int releaseCount = 0;

protected:
    void inhibit() override { ++inhibitCount; }
    void release() override { ++releaseCount; }
};

} // namespace NimbraPro
