#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace NimbraPro {

// Persistent key-value store of the kit, kept in an INI file readable by its owner only.
class UserDefaults
{
public:
    static UserDefaults &standard();

    // Moves the store to another file (tests use a temporary one). Empty: the default path.
    void setFilePath(const QString &path);
    QString filePath() const;

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    QString string(const QString &key) const;
    bool boolValue(const QString &key) const;
    bool contains(const QString &key) const;
    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear();
    // Writes are saved together a moment later (each save flushes the file to the disk, which
    // the main thread should not wait for on every write); this saves them now. Whatever is
    // unsaved is saved when the application quits and when a verification ends.
    void synchronize();
    bool hasUnsavedWrites() const { return m_syncPending; }

    // How long writes wait to be saved together, in seconds on the scheduler's clock.
    static constexpr double SaveDelaySeconds = 1.0;

    static QString defaultFilePath();

private:
    UserDefaults();
    void open(const QString &path);
    void restrictPermissions() const;
    void scheduleSynchronize();

    std::unique_ptr<QSettings> m_settings;
    bool m_syncPending = false;
    bool m_savesOnQuit = false;
    quint64 m_saveNumber = 0; // the save waiting on the clock
};

} // namespace NimbraPro
