#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;
using NimbraPro::Testing::waitUntil;

namespace {
const QStringList documentFilters { QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg *.heic)") };

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

struct PickOutcome
{
    QList<PickerResult> results;
    FilePicker::Completion completion()
    {
        return [this](const PickerResult &result) { results.append(result); };
    }
};
} // namespace

class TestFilePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { PrivateFileStore::shared().discard(); }

    void patternsOfNameFilters()
    {
        QCOMPARE(
            FilePicker::patterns(documentFilters), (QStringList { "*.pdf", "*.png", "*.jpg", "*.jpeg", "*.heic" }));
        QCOMPARE(FilePicker::patterns({ "Images (*.png)", "Movies (*.mp4 *.mov)" }),
            (QStringList { "*.png", "*.mp4", "*.mov" }));
        QCOMPARE(FilePicker::patterns({ "*.pdf" }), QStringList { "*.pdf" });
        QVERIFY(FilePicker::patterns({ "All files (*)" }).isEmpty());
        QVERIFY(FilePicker::patterns({}).isEmpty());
    }

    void qtPickerCopiesThePickedFileIntoTheStore()
    {
        const QString source = writeFile(m_folder.filePath("statement.pdf"), "%PDF-1.4 statement");
        QWidget window;
        QtFilePicker picker;
        PickOutcome outcome;
        PickerRequest request { PickerKind::Document, documentFilters, false, "Choose a document", m_folder.path() };
        picker.pick(&window, request, outcome.completion());

        QFileDialog *dialog = picker.openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->directory().absolutePath(), QDir(m_folder.path()).absolutePath());
        QCOMPARE(dialog->nameFilters(), documentFilters);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(source);
        static_cast<QDialog *>(dialog)->accept();

        QVERIFY(waitUntil([&] { return !outcome.results.isEmpty(); }));
        const PickerResult result = outcome.results.first();
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.paths.size(), 1);
        QVERIFY(result.paths.first() != source);
        QVERIFY(PrivateFileStore::shared().owns(result.paths.first()));
        QCOMPARE(PrivateFileStore::shared().readFile(result.paths.first()).value_or(QByteArray()),
            QByteArray("%PDF-1.4 statement"));
        QVERIFY(QFile::exists(source)); // the user's file is left alone
    }

    void qtPickerCancelled()
    {
        QtFilePicker picker;
        PickOutcome outcome;
        picker.pick(nullptr,
            PickerRequest { PickerKind::Image, { "Images (*.png *.jpg)" }, false, {}, m_folder.path() },
            outcome.completion());
        QVERIFY(picker.openDialog());
        picker.openDialog()->reject();
        QVERIFY(waitUntil([&] { return !outcome.results.isEmpty(); }));
        QVERIFY(outcome.results.first().cancelled);
        QVERIFY(outcome.results.first().paths.isEmpty());
        QCOMPARE(outcome.results.size(), 1);
    }

    void standardFoldersByKind()
    {
        QCOMPARE(FilePicker::standardFolder(PickerKind::Image),
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).isDir()
                ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                : QDir::homePath());
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QCOMPARE(FilePicker::standardFolder(PickerKind::Video),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        QCOMPARE(FilePicker::standardFolder(PickerKind::Document),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    }

    void fakeHandsBackFixturesAsStoreCopies()
    {
        const QString picture = writeFile(m_folder.filePath("face.jpg"), "jpeg bytes");
        const QString second = writeFile(m_folder.filePath("back.png"), "png bytes");
        FakeFilePicker picker;
        picker.fixtureFiles = { picture, second };
        PickOutcome outcome;
        picker.pick(nullptr, PickerRequest { PickerKind::Image, { "Images (*.png *.jpg)" }, true, {}, {} },
            outcome.completion());
        QVERIFY(outcome.results.isEmpty()); // never inside pick()
        QVERIFY(waitUntil([&] { return !outcome.results.isEmpty(); }));
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests.first().kind, PickerKind::Image);
        const PickerResult result = outcome.results.first();
        QCOMPARE(result.paths.size(), 2);
        QCOMPARE(PrivateFileStore::shared().readFile(result.paths[1]).value_or(QByteArray()), QByteArray("png bytes"));
    }

    void pickedFilesOfTheWrongKindAreRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pdf") << "scan.pdf" << true;
        QTest::newRow("upper-case suffix") << "SCAN.PDF" << true;
        QTest::newRow("heic") << "photo.heic" << true;
        QTest::newRow("script") << "run.sh" << false;
        QTest::newRow("no suffix") << "hosts" << false;
        QTest::newRow("double suffix") << "scan.pdf.exe" << false;
    }

    void pickedFilesOfTheWrongKindAreRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, accepted);
        FakeFilePicker picker;
        picker.fixtureFiles = { writeFile(m_folder.filePath(fileName), "content") };
        PickOutcome outcome;
        picker.pick(
            nullptr, PickerRequest { PickerKind::Document, documentFilters, false, {}, {} }, outcome.completion());
        QVERIFY(waitUntil([&] { return !outcome.results.isEmpty(); }));
        const PickerResult result = outcome.results.first();
        QCOMPARE(result.paths.size(), accepted ? 1 : 0);
        QCOMPARE(result.error.isEmpty(), accepted);
        QVERIFY(!result.cancelled);
    }

    void unreadablePickIsAnErrorNotACancel()
    {
        FakeFilePicker picker;
        picker.fixtureFiles = { m_folder.filePath("gone.pdf") };
        PickOutcome outcome;
        picker.pick(
            nullptr, PickerRequest { PickerKind::Document, documentFilters, false, {}, {} }, outcome.completion());
        QVERIFY(waitUntil([&] { return !outcome.results.isEmpty(); }));
        QVERIFY(outcome.results.first().paths.isEmpty());
        QVERIFY(!outcome.results.first().cancelled);
        QVERIFY(!outcome.results.first().error.isEmpty());
    }
};

QTEST_MAIN(TestFilePicker)
#include "tst_filepicker.moc"
