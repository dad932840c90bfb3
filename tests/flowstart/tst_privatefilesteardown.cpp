#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "support/PictureBombs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;

// The files picked or recorded in a verification go with its teardown.
class TestPrivateFilesTeardown : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PrivateFileStore::shared().discard(); }

    void teardownDeletesTheFolder()
    {
        PrivateFileStore &store = PrivateFileStore::shared();
        const std::optional<QString> copy = store.importData("picture", "jpg");
        QVERIFY(copy);
        const QString folder = store.folderPath();
        QVERIFY(QFileInfo(folder).isDir());

        resetVerificationState();

        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(*copy));
        QVERIFY(!store.owns(*copy));
        QVERIFY(store.folderPath().isEmpty());

        // The next verification gets a new folder.
        const std::optional<QString> next = store.importData("picture", "jpg");
        QVERIFY(next);
        QVERIFY(store.folderPath() != folder);
        QVERIFY(store.owns(*next));
    }

    // Nor does the kit remember which file it previewed last: a file at the same place, as it
    // was, is not the file of the last verification, whatever the helper prepares later.
    void teardownForgetsThePreviewedFile()
    {
        const QByteArray pdf = PictureBombs::pdfWithPages(2);
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, "pdf");
        QVERIFY(path);
        const QSize previewBox(300, 0);
        QCOMPARE(PdfTools::checkStoreFile(*path, {}, previewBox).verdict, PdfRewrite::Verdict::fine);
        QVERIFY(PdfTools::preparedFirstPage(*path));
        const QDateTime modified = QFileInfo(*path).lastModified();

        resetVerificationState();

        const QString folder = QFileInfo(*path).path();
        const auto removeAgain = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
        QVERIFY(QDir().mkpath(folder));
        QFile again(*path);
        QVERIFY(again.open(QIODevice::WriteOnly));
        QCOMPARE(again.write(pdf), pdf.size());
        QVERIFY(again.flush());
        QVERIFY(again.setFileTime(modified, QFileDevice::FileModificationTime));
        again.close();
        QCOMPARE(PdfHelper::check(pdf, {}, previewBox).verdict, PdfRewrite::Verdict::fine);
        QVERIFY(PdfHelper::preparedFirstPage(pdf));
        QVERIFY(!PdfTools::preparedFirstPage(*path));
        PdfHelper::stopAll();
    }
};

QTEST_MAIN(TestPrivateFilesTeardown)
#include "tst_privatefilesteardown.moc"
