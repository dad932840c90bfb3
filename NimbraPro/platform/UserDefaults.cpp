#include "UserDefaults.h"

#include "Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace NimbraPro {

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults()
{
    open(defaultFilePath());
}

QString UserDefaults::defaultFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return base + "/NimbraPro/defaults.ini";
}

namespace {

// Creates the folder and any missing folders above it owner-only; folders that exist stay as
// they are.
void makeOwnerOnlyPath(const QString &folder)
{
    QStringList missing;
    for (QString path = QDir(folder).absolutePath(); !QFileInfo::exists(path);) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    constexpr QFileDevice::Permissions ownerOnly
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString &path : std::as_const(missing))
        QDir().mkdir(path, ownerOnly);
}

// QSettings saves, and flushes the file to the disk, on the event loop's next turn after every
// change; the kit times the saves itself.
class HoldAutomaticSaves : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }
};

HoldAutomaticSaves &automaticSaves()
{
    static HoldAutomaticSaves filter;
    return filter;
}

} // namespace

void UserDefaults::open(const QString &path)
{
    if (m_settings)
        m_settings->sync();
    m_syncPending = false; // saved; a save still waiting on the clock is for the old file
    makeOwnerOnlyPath(QFileInfo(path).absolutePath());
    // Create the file owner-only before anything is written: the settings writer keeps the
    // permissions of an existing file but makes a new one readable by everybody.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.close();
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->installEventFilter(&automaticSaves());
    restrictPermissions();
}

void UserDefaults::setFilePath(const QString &path)
{
    open(path.isEmpty() ? defaultFilePath() : path);
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

QVariant UserDefaults::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

QString UserDefaults::string(const QString &key) const
{
    return m_settings->value(key).toString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant stored = m_settings->value(key);
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        return text == "true" || text == "1";
    }
    return stored.toBool();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    scheduleSynchronize();
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    scheduleSynchronize();
}

void UserDefaults::clear()
{
    m_settings->clear();
    scheduleSynchronize();
}

void UserDefaults::synchronize()
{
    m_syncPending = false;
    m_settings->sync();
    restrictPermissions();
}

void UserDefaults::scheduleSynchronize()
{
    // Writing the file costs a disk flush; the writes of a moment share one. Without an event
    // loop the write goes out at once.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        synchronize();
        return;
    }
    if (!m_savesOnQuit) {
        m_savesOnQuit = true;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [this] {
            if (m_syncPending)
                synchronize();
        });
    }
    if (m_syncPending)
        return;
    m_syncPending = true;
    const quint64 save = ++m_saveNumber;
    MainQueue::asyncAfter(SaveDelaySeconds, [this, save] {
        if (m_syncPending && save == m_saveNumber)
            synchronize();
    });
}

void UserDefaults::restrictPermissions() const
{
    const QString path = m_settings->fileName();
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace NimbraPro
