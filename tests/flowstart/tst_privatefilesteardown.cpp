#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"

#include <QFileInfo>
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
};

QTEST_MAIN(TestPrivateFilesTeardown)
#include "tst_privatefilesteardown.moc"
