#include "support/LargestAllocation.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/uikit/PdfView.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace NimbraPro;

namespace {
QString storeWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray storeSwapPdf(const QColor &colour)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), colour);
    }
    return buffer.data();
}

QByteArray storeSwapJpeg(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return ImageTools::jpegData(image, 0.9);
}

QByteArray storeSwapMovie()
{
    QFile file(QStringLiteral(NIMBRA_TEST_DATA_DIR "/fixtures/smpte-96x64.mp4"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What each reader of store files makes of `path`: true when it took the file.
bool storeReaderTakes(const QString &reader, const QString &path)
{
    if (reader == "read")
        return PrivateFileStore::shared().readFile(path).has_value();
    if (reader == "open")
        return PrivateFileStore::shared().openFile(path) != nullptr;
    if (reader == "picture")
        return PictureDecoder::decodeStoreFile(path).failure == PictureDecoder::Failure::none;
    if (reader == "proof upload")
        return ImageTools::fileProofDataUri(path, ImageTools::FileProofKind::Document).has_value();
    if (reader == "pdf pages")
        return PdfTools::pageCount(path) > 0;
    if (reader == "pdf thumbnail") {
        PdfTools::clearThumbnailCache();
        return !PdfTools::firstPageThumbnail(path, QSize(64, 64)).isNull();
    }
    if (reader == "pdf view") {
        // The preview reads the file on a worker and hands it to the helper.
        PdfView view;
        if (!view.openFile(path))
            return false;
        return QTest::qWaitFor([&view] { return !view.isOpening(); }, 20000) && view.pageCount() > 0;
    }
    if (reader == "movie player")
        return MediaPlayer::create()->play(path);
    qFatal("no such reader");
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
        const QString source = storeWriteFile(outside.filePath("scan.PDF"), "%PDF-1.4 body");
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

    // A picked file is copied through a small buffer: a chunk of a megabyte, on the main thread,
    // is a block in the main heap the kit shares with its host.
    void importCopiesInSmallPieces()
    {
        if (!Testing::LargestAllocation::available())
            QSKIP("a sanitizer owns the allocator");
        QTemporaryDir outside;
        QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype index = 0; index < bytes.size(); ++index)
            bytes[index] = char(index * 7);
        const QString source = storeWriteFile(outside.filePath("statement.pdf"), bytes);
        std::optional<QString> copy;
        {
            const Testing::LargestAllocation watch;
            copy = PrivateFileStore::shared().importFile(source);
            QVERIFY2(watch.bytes() < std::size_t(MappedImage::FromBytes), qPrintable(QString::number(watch.bytes())));
        }
        QVERIFY(copy);
        QCOMPARE(PrivateFileStore::shared().readFile(*copy).value_or(QByteArray()), bytes);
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
        const QString secret = storeWriteFile(outside.filePath("secret.txt"), "secret");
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
            path = storeWriteFile(QDir(folder).filePath("dropped.jpg"), "planted");
        } else if (kind == "dotdot") {
            path = folder + "/../" + QFileInfo(folder).fileName() + "/../" + QFileInfo(secret).fileName();
        }

        QVERIFY(!store.owns(path));
        QString error;
        QVERIFY(!store.readFile(path, &error));
        QVERIFY(!error.isEmpty());
    }

    // Between pick and upload, the stored file swapped for another one under its name: every
    // reader of store files refuses it.
    void swappedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reader");
        const QStringList kinds = { "renamed-over", "hard-link-over", "hard-link-out", "movie-renamed-over" };
        const QStringList descriptions
            = { "replaced by another regular file", "replaced by a hard link to another file",
                  "hard link made to it from elsewhere", "recorded file replaced after its first read" };
        const QStringList readers
            = { "read", "open", "picture", "proof upload", "pdf pages", "pdf thumbnail", "pdf view", "movie player" };
        for (qsizetype kind = 0; kind < kinds.size(); ++kind) {
            for (const QString &reader : readers)
                QTest::addRow("%s, %s", qPrintable(descriptions.at(kind)), qPrintable(reader))
                    << kinds.at(kind) << reader;
        }
    }
    void swappedFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reader);
        // The file and its stand-in are both good for the reader, so only the swap refuses it.
        QByteArray original = "picked";
        QByteArray standIn = "swapped";
        QString suffix = "bin";
        if (reader == "picture") {
            original = storeSwapJpeg(Qt::red);
            standIn = storeSwapJpeg(Qt::blue);
            suffix = "jpg";
        } else if (reader.startsWith("pdf")) {
            original = storeSwapPdf(Qt::red);
            standIn = storeSwapPdf(Qt::blue);
            suffix = "pdf";
        } else if (reader == "movie player") {
            original = storeSwapMovie();
            standIn = original + QByteArray(16, '\0');
            suffix = "mp4";
            QVERIFY(!original.isEmpty());
        }
        QTemporaryDir outside;
        PrivateFileStore &store = PrivateFileStore::shared();
        std::optional<QString> own = store.importData(original, suffix);
        QVERIFY(own);
        if (kind == "movie-renamed-over") {
            own = store.newFilePath(suffix);
            QVERIFY(own);
            QVERIFY(!storeWriteFile(*own, original).isEmpty());
        }
        QVERIFY(storeReaderTakes(reader, *own));

        const QString folder = store.folderPath();
        if (kind == "renamed-over" || kind == "movie-renamed-over") {
            const QString other = storeWriteFile(QDir(folder).filePath("other.tmp"), standIn);
            QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(*own).constData()) == 0);
        } else if (kind == "hard-link-over") {
            const QString other = storeWriteFile(outside.filePath("other." + suffix), standIn);
            QVERIFY(QFile::remove(*own));
            QVERIFY(::link(QFile::encodeName(other).constData(), QFile::encodeName(*own).constData()) == 0);
        } else if (kind == "hard-link-out") {
            QVERIFY(::link(QFile::encodeName(*own).constData(),
                        QFile::encodeName(outside.filePath("alias." + suffix)).constData())
                == 0);
        }
        QVERIFY(!storeReaderTakes(reader, *own));
        if (reader == "read") {
            QString error;
            QCOMPARE(store.readFile(*own, &error), std::nullopt);
            QVERIFY(!error.isEmpty());
        }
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
        QVERIFY(!storeWriteFile(*movie, "movie").isEmpty());
        QCOMPARE(store.readFile(*movie).value_or(QByteArray()), QByteArray("movie"));
    }
};

QTEST_MAIN(TestPrivateFileStore)
#include "tst_privatefilestore.moc"
