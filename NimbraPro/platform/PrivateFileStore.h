#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class QFile;
class QTemporaryDir;

namespace NimbraPro {

// The only place the kit reads local files from. Picked files are copied in and recorded
// movies are written here, into a folder that only the user can enter (0700, files 0600),
// made on first use and deleted by the verification teardown. A path counts as the store's
// only when the store made it and it still resolves to that file: symlinks, hard links
// elsewhere and anything the store did not make are refused.
//
// Main thread for everything that changes the store; owns() and readFile() may be asked
// from worker threads while no teardown runs.
class PrivateFileStore
{
public:
    PrivateFileStore();
    ~PrivateFileStore();
    PrivateFileStore(const PrivateFileStore &) = delete;
    PrivateFileStore &operator=(const PrivateFileStore &) = delete;

    // The store of the running verification.
    static PrivateFileStore &shared();

    // Copies `sourcePath` in under a new name that keeps the file's suffix; the path of the
    // copy, or none (with the reason in `error`) when the source cannot be read or copied.
    std::optional<QString> importFile(const QString &sourcePath, QString *error = nullptr);
    // Writes `bytes` into a new file with `suffix` ("pdf", "jpg"); none when that fails.
    std::optional<QString> importData(const QByteArray &bytes, const QString &suffix, QString *error = nullptr);
    // A new path in the store for a file someone else writes (a recorder): the store owns it
    // from now on, whether or not it exists yet. None when the folder cannot be made.
    std::optional<QString> newFilePath(const QString &suffix, QString *error = nullptr);

    // Whether the store made `path` and it still is that file, compared by canonical path.
    bool owns(const QString &path) const;
    // The bytes of a file the store owns; none for any other path or an unreadable file. The
    // file is opened once, without following a link, and read from that descriptor only when
    // it is a regular file with a single link and the very file (device and inode) the store
    // wrote; a recorder's file is taken as it is at its first read.
    std::optional<QByteArray> readFile(const QString &path, QString *error = nullptr) const;
    // The same file opened for reading after the same checks, for readers that stream it (a
    // movie player) rather than read it whole; null when refused.
    std::unique_ptr<QFile> openFile(const QString &path, QString *error = nullptr) const;

    // The name a person knows the store's file by: the picked file's own name for an imported
    // file, the store's name otherwise (any thread).
    QString shownName(const QString &path) const;

    // The folder, when it exists (for tests and diagnostics).
    QString folderPath() const;
    // Deletes the folder and everything in it; the next import makes a new one.
    void discard();

private:
    bool ensureFolder(QString *error);
    QString makePath(const QString &suffix) const;
    void record(const QString &path);
    QString canonicalKey(const QString &path) const;

    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };

    mutable std::mutex m_mutex; // guards the sets, the names and the folder names
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_canonicalFolder;
    QSet<QString> m_paths; // as handed out
    QSet<QString> m_canonicalPaths; // the same, resolved
    mutable QHash<QString, FileIdentity> m_identities; // by resolved path, once the file exists
    QHash<QString, QString> m_importedNames; // the picked file's name, by resolved path
};

} // namespace NimbraPro
