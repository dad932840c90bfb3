/*
 * Keeps files in one temporary folder and reads them back only after checking that they are still
 * the ones recorded there. The three ways in (importFile, importData, newFilePath) make the folder
 * if needed, choose a random name and pass it to record(), which fills the lookup tables. Reading
 * goes from readFile() through openFile(), which asks owns() about the name and then checks the
 * opened descriptor. One non-recursive mutex guards the tables, so helpers that lock must be
 * called without it held.
 */
#include "PrivateFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NimbraPro {

namespace {
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner;

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// A suffix made of letters and digits only, so a name from outside cannot add folders.
QString safeSuffix(const QString &suffix)
{
    // "JPG" gives "jpg", "../a b" gives "ab", and "verylongname" stops at "verylong", eight
    // characters. With nothing usable the result is empty and makePath() adds no dot.
    QString cleaned;
    for (const QChar character : suffix) {
        if (character.isLetterOrNumber() && character.unicode() < 128)
            cleaned += character.toLower();
        if (cleaned.size() == 8)
            break;
    }
    return cleaned;
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

PrivateFileStore::PrivateFileStore() = default;

PrivateFileStore::~PrivateFileStore()
{
    discard();
}

PrivateFileStore &PrivateFileStore::shared()
{
    static PrivateFileStore store;
    return store;
}

// The folder is built in a local and moved into the member only when every step has succeeded. On
// an early return the local QTemporaryDir deletes it, and the next call starts afresh.
bool PrivateFileStore::ensureFolder(QString *error)
{
    if (m_folder)
        return true;
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nimbra-XXXXXX"));
    if (!folder->isValid())
        return fail(error, QStringLiteral("cannot make the private folder: %1").arg(folder->errorString()));
    // QTemporaryDir makes the folder 0700 already; say so explicitly, whatever the umask.
    if (!QFile::setPermissions(folder->path(), ownerOnlyFolder))
        return fail(error, QStringLiteral("cannot restrict the private folder"));
    // The temp path may itself run through a link, for example /tmp pointing to /private/tmp;
    // owns() compares against the resolved form kept here.
    const QString canonical = QFileInfo(folder->path()).canonicalFilePath();
    if (canonical.isEmpty())
        return fail(error, QStringLiteral("cannot resolve the private folder"));
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
    m_canonicalFolder = canonical;
    return true;
}

QString PrivateFileStore::makePath(const QString &suffix) const
{
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString cleaned = safeSuffix(suffix);
    if (!cleaned.isEmpty())
        name += QLatin1Char('.') + cleaned;
    return absoluteClean(m_folder->filePath(name));
}

// Uses the file name alone, because canonicalFilePath() is empty for a file that does not exist
// yet; the folder part of the path is ignored. The caller must hold m_mutex.
QString PrivateFileStore::canonicalKey(const QString &path) const
{
    return m_canonicalFolder + QLatin1Char('/') + QFileInfo(path).fileName();
}

void PrivateFileStore::record(const QString &path)
{
    struct stat status
    { };
    // The importers call this after commit() has renamed the temporary file into place, so the
    // inode stored is the final one. A path from newFilePath() has no file yet: no identity is
    // stored and openFile() fills it in.
    const bool written = ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
    std::lock_guard lock(m_mutex);
    m_paths.insert(path);
    const QString key = canonicalKey(path);
    m_canonicalPaths.insert(key);
    if (written)
        m_identities.insert(key, { quint64(status.st_dev), quint64(status.st_ino) });
}

std::optional<QString> PrivateFileStore::importFile(const QString &sourcePath, QString *error)
{
    QFile source(sourcePath);
    if (!QFileInfo(sourcePath).isFile()) {
        fail(error, QStringLiteral("not a file: %1").arg(sourcePath));
        return std::nullopt;
    }
    if (!source.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
        return std::nullopt;
    }
    if (!ensureFolder(error))
        return std::nullopt;
    const QString target = makePath(QFileInfo(sourcePath).suffix());
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly) || !copy.setPermissions(ownerOnlyFile)) {
        fail(error, QStringLiteral("cannot write into the private folder: %1").arg(copy.errorString()));
        return std::nullopt;
    }
    // Copied through a buffer below the allocator's own threshold for blocks it maps: a larger
    // one is a block in the host's heap (or raises that threshold) for as long as the process.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    // A file of 150000 bytes takes reads of 65536, 65536 and 18928, then 0 ends the loop. After a
    // failed write QSaveFile remembers the error, so commit() below returns false.
    for (qint64 got; (got = source.read(chunk.data(), chunk.size())) > 0;) {
        if (copy.write(chunk.constData(), got) != got)
            break;
    }
    // The read error is tested first, so a source that broke off halfway is never committed; until
    // commit() nothing exists under the target name.
    if (source.error() != QFileDevice::NoError || !copy.commit()) {
        copy.cancelWriting();
        fail(error, QStringLiteral("copying %1 failed").arg(sourcePath));
        return std::nullopt;
    }
    QFile::setPermissions(target, ownerOnlyFile);
    record(target);
    {
        std::lock_guard lock(m_mutex);
        m_importedNames.insert(canonicalKey(target), QFileInfo(sourcePath).fileName());
    }
    return target;
}

// Ownership is not checked: a path without an imported name gives its own last part.
QString PrivateFileStore::shownName(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_importedNames.value(canonicalKey(path), QFileInfo(path).fileName());
}

std::optional<QString> PrivateFileStore::importData(const QByteArray &bytes, const QString &suffix, QString *error)
{
    if (!ensureFolder(error))
        return std::nullopt;
    const QString target = makePath(suffix);
    QSaveFile file(target);
    // The order matters: commit() is reached only once all the bytes were accepted. Empty bytes
    // succeed and make an empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(error, QStringLiteral("cannot write into the private folder: %1").arg(file.errorString()));
        return std::nullopt;
    }
    QFile::setPermissions(target, ownerOnlyFile);
    record(target);
    return target;
}

std::optional<QString> PrivateFileStore::newFilePath(const QString &suffix, QString *error)
{
    if (!ensureFolder(error))
        return std::nullopt;
    const QString target = makePath(suffix);
    record(target);
    return target;
}

bool PrivateFileStore::owns(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QString clean = absoluteClean(path);
    std::lock_guard lock(m_mutex);
    if (!m_folder || !(m_paths.contains(clean) || m_canonicalPaths.contains(clean)))
        return false;
    const QFileInfo info(clean);
    // exists() follows links, so a dangling link also counts as missing; isSymLink() tells it from
    // a path not written yet.
    if (!info.exists())
        return !info.isSymLink(); // a recorder's target that is not written yet
    // Still the file the store made: not swapped for a link, not moved, not someone else's.
    return !info.isSymLink() && info.isFile() && info.ownerId() == ::getuid()
        && m_canonicalPaths.contains(info.canonicalFilePath())
        && QFileInfo(info.canonicalPath()).canonicalFilePath() == m_canonicalFolder;
}

std::unique_ptr<QFile> PrivateFileStore::openFile(const QString &path, QString *error) const
{
    if (!owns(path)) {
        fail(error, QStringLiteral("refused to read a file the kit did not import: %1").arg(path));
        return nullptr;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path has become a link since owns()
    // ran; O_CLOEXEC keeps the descriptor out of programs the process starts.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        fail(error, QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // Once this succeeds the QFile closes the descriptor, so the refusals below need no close() of
    // their own; on failure it is still ours to close.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file->errorString()));
        return nullptr;
    }
    // What is read is what is checked: the open file, not the name, which may have changed
    // hands since owns() looked at it.
    struct stat status
    { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1
        || status.st_uid != ::getuid()) {
        fail(error, QStringLiteral("refused to read %1: no longer the file the kit wrote").arg(path));
        return nullptr;
    }
    const FileIdentity opened { quint64(status.st_dev), quint64(status.st_ino) };
    std::lock_guard lock(m_mutex);
    const QString key = canonicalKey(path);
    const auto recorded = m_identities.constFind(key);
    // First read of a file that was absent when recorded: its identity is pinned now. If that is
    // inode 41 and the name later leads to inode 57, the next read is refused.
    if (recorded == m_identities.cend()) {
        m_identities.insert(key, opened);
    } else if (!(*recorded == opened)) {
        fail(error, QStringLiteral("refused to read %1: replaced since the kit wrote it").arg(path));
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> PrivateFileStore::readFile(const QString &path, QString *error) const
{
    const std::unique_ptr<QFile> file = openFile(path, error);
    if (!file)
        return std::nullopt;
    QByteArray bytes = file->readAll();
    // readAll() returns what it got before an error, so a partial result is dropped here. An empty
    // file gives empty bytes, not none.
    if (file->error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file->errorString()));
        return std::nullopt;
    }
    return bytes;
}

QString PrivateFileStore::folderPath() const
{
    std::lock_guard lock(m_mutex);
    return m_folder ? m_folder->path() : QString();
}

void PrivateFileStore::discard()
{
    // Moved out under the lock but deleted after it, so no thread waits for the disk while holding
    // up the others, and the paths are forgotten before the files go.
    std::unique_ptr<QTemporaryDir> folder;
    {
        std::lock_guard lock(m_mutex);
        folder = std::move(m_folder);
        m_canonicalFolder.clear();
        m_paths.clear();
        m_canonicalPaths.clear();
        m_identities.clear();
        m_importedNames.clear();
    }
    if (folder && !folder->remove())
        qWarning("PrivateFileStore: could not delete %s", qPrintable(folder->path()));
}

} // namespace NimbraPro
