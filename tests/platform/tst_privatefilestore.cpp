#include "NimbraPro/platform/PrivateFileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace NimbraPro;

namespace {
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}
} // namespace

class TestPrivateFileStore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PrivateFileStore::shared().discard(); }

    void importedCopyIsOwnerOnlyAndOwned()
    {
        QTemporaryDir outside;
        const QString source = writeFile(outside.filePath("scan.PDF"), "%PDF-1.4 body");
        PrivateFileStore &store = PrivateFileStore::shared();

        const std::optional<QString> copy = store.importFile(source);
        QVERIFY(copy);
        QVERIFY(*copy != source);
        QVERIFY(copy->endsWith(".pdf"));
        QVERIFY(store.owns(*copy));
        QCOMPARE(store.readFile(*copy).value_or(QByteArray()), QByteArray("%PDF-1.4 body"));
        // The original stays the user's: the store never hands it out.
        QVERIFY(!store.owns(source));
        QVERIFY(!store.readFile(source));

        const QFileInfo folder(store.folderPath());
        // Unix mode bits as Qt reports them for the current user: 0700 and 0600.
        QCOMPARE(int(folder.permissions() & 0x0777), 0x0700);
        QCOMPARE(int(QFileInfo(*copy).permissions() & 0x0777), 0x0600);
        QCOMPARE(QFileInfo(*copy).absolutePath(), folder.absoluteFilePath());
    }

    void refusesPathsItDidNotMake_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("system file") << "etc-hosts";
        QTest::newRow("symlink into the store from outside") << "link-in";
        QTest::newRow("symlink inside the store to outside") << "link-out";
        QTest::newRow("stored file replaced by a symlink") << "replaced";
        QTest::newRow("file dropped into the folder") << "dropped";
        QTest::newRow("dot-dot way out of the folder") << "dotdot";
        QTest::newRow("empty path") << "empty";
    }

    void refusesPathsItDidNotMake()
    {
        QFETCH(QString, kind);
        QTemporaryDir outside;
        PrivateFileStore &store = PrivateFileStore::shared();
        const QString secret = writeFile(outside.filePath("secret.txt"), "secret");
        const std::optional<QString> own = store.importData("picture", "jpg");
        QVERIFY(own);
        const QString folder = store.folderPath();

        QString path;
        if (kind == "etc-hosts") {
            path = "/etc/hosts";
        } else if (kind == "link-in") {
            path = outside.filePath("link.jpg");
            QVERIFY(QFile::link(*own, path));
        } else if (kind == "link-out") {
            path = QDir(folder).filePath("link.txt");
            QVERIFY(QFile::link(secret, path));
        } else if (kind == "replaced") {
            path = *own;
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(secret, path));
        } else if (kind == "dropped") {
            path = writeFile(QDir(folder).filePath("dropped.jpg"), "planted");
        } else if (kind == "dotdot") {
            path = folder + "/../" + QFileInfo(folder).fileName() + "/../" + QFileInfo(secret).fileName();
        }

        QVERIFY(!store.owns(path));
        QString error;
        QVERIFY(!store.readFile(path, &error));
        QVERIFY(!error.isEmpty());
    }

    // Between pick and upload, the stored file swapped for another one under its name.
    void swappedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("replaced by another regular file") << "renamed-over";
        QTest::newRow("replaced by a hard link to another file") << "hard-link-over";
        QTest::newRow("hard link made to it from elsewhere") << "hard-link-out";
        QTest::newRow("recorded movie replaced after its first read") << "movie-renamed-over";
    }
    void swappedFilesAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir outside;
        PrivateFileStore &store = PrivateFileStore::shared();
        std::optional<QString> own = store.importData("picked", "jpg");
        QVERIFY(own);
        if (kind == "movie-renamed-over") {
            own = store.newFilePath("mp4");
            QVERIFY(own);
            QVERIFY(!writeFile(*own, "movie").isEmpty());
            QCOMPARE(store.readFile(*own).value_or(QByteArray()), QByteArray("movie"));
        }
        const QString folder = store.folderPath();
        if (kind == "renamed-over" || kind == "movie-renamed-over") {
            const QString other = writeFile(QDir(folder).filePath("other.tmp"), "swapped");
            QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(*own).constData()) == 0);
        } else if (kind == "hard-link-over") {
            const QString other = writeFile(outside.filePath("other.jpg"), "swapped");
            QVERIFY(QFile::remove(*own));
            QVERIFY(::link(QFile::encodeName(other).constData(), QFile::encodeName(*own).constData()) == 0);
        } else if (kind == "hard-link-out") {
            QVERIFY(::link(QFile::encodeName(*own).constData(),
                        QFile::encodeName(outside.filePath("alias.jpg")).constData())
                == 0);
        }
        QString error;
        QCOMPARE(store.readFile(*own, &error), std::nullopt);
        QVERIFY(!error.isEmpty());
    }

    void importRefusesWhatCannotBeRead()
    {
        QString error;
        QVERIFY(!PrivateFileStore::shared().importFile("/nonexistent/picture.jpg", &error));
        QVERIFY(error.contains("/nonexistent/picture.jpg"));
        QVERIFY(!PrivateFileStore::shared().importFile(QDir::tempPath(), &error)); // a folder
    }

    void recorderPathIsOwnedBeforeAndAfterWriting()
    {
        PrivateFileStore &store = PrivateFileStore::shared();
        const std::optional<QString> movie = store.newFilePath("mp4");
        QVERIFY(movie);
        QVERIFY(!QFileInfo::exists(*movie));
        QVERIFY(store.owns(*movie));
        QVERIFY(!writeFile(*movie, "movie").isEmpty());
        QCOMPARE(store.readFile(*movie).value_or(QByteArray()), QByteArray("movie"));
    }
};

QTEST_MAIN(TestPrivateFileStore)
#include "tst_privatefilestore.moc"
