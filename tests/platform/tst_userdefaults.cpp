/*
 * Checks the settings store against a real file: permission bits of the file and its folders,
 * values surviving a change of path, reading of booleans, removal, and the grouping of several
 * writes into one delayed save. Each test creates a Testing::TemporaryDefaults before touching the
 * store, because UserDefaults::standard() is shared and would otherwise keep the path and values
 * of whatever ran before. Results are read back through the store and, where the disk matters,
 * through stat or a separate QFile.
 */
#include "NimbraPro/platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace NimbraPro;

namespace {
// Gives -1 when stat fails, which equals no octal mode expected below, so a missing file fails the
// comparison.
int fileMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask strips the file type from st_mode: a regular file with 0100600 yields 0600.
    return int(info.st_mode & 07777);
}
} // namespace

class TestUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    void fileIsOwnerOnly();
    void newFoldersAreOwnerOnly();
    void valuesPersistAcrossReopen();
    void booleans_data();
    void booleans();
    void removeAndClear();
    void writesOfAMomentAreSavedTogether();
};

void TestUserDefaults::fileIsOwnerOnly()
{
    Testing::TemporaryDefaults temporary;
    UserDefaults &defaults = UserDefaults::standard();
    // Ties the two together first; otherwise the mode checks could look at a file the store does
    // not use.
    QCOMPARE(defaults.filePath(), temporary.path());
    // Owner-only from the start, so nothing is ever written into a file others can read.
    QCOMPARE(fileMode(temporary.path()), 0600);

    // The mode is checked after each of two saves, since a save that swaps in a new file could
    // bring back wider permissions.
    defaults.set("crashLogs", "trace");
    defaults.synchronize();
    QCOMPARE(fileMode(temporary.path()), 0600);
    defaults.set("screenName", "Result Screen");
    defaults.synchronize();
    QCOMPARE(fileMode(temporary.path()), 0600);

    // A file left with wider permissions is narrowed on the next write.
    QFile::setPermissions(temporary.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The file stands at 0604 here, and synchronize() forces the write that must bring it back to
    // 0600.
    defaults.set("screenName", "Consent Screen");
    defaults.synchronize();
    QCOMPARE(fileMode(temporary.path()), 0600);
}

void TestUserDefaults::newFoldersAreOwnerOnly()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const int scratchMode = fileMode(scratch.path());
    // Neither "config" nor "NimbraPro" exists yet, so two levels have to be created, and both are
    // checked for 0700.
    const QString folder = scratch.filePath("config/NimbraPro");
    Testing::TemporaryDefaults temporary;
    UserDefaults::standard().setFilePath(folder + "/defaults.ini");
    UserDefaults::standard().set("crashLogs", "trace");
    UserDefaults::standard().synchronize();
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(fileMode(scratch.filePath("config")), 0700);
    QCOMPARE(fileMode(folder + "/defaults.ini"), 0600);
    // A folder that was there already is left alone.
    QCOMPARE(fileMode(scratch.path()), scratchMode);
}

void TestUserDefaults::valuesPersistAcrossReopen()
{
    Testing::TemporaryDefaults temporary;
    QTemporaryDir elsewhere;
    UserDefaults &defaults = UserDefaults::standard();
    // Non-ASCII letters, "=" and ";" are where an ini file needs escaping, so this text shows that
    // encoding and decoding match.
    defaults.set("text", QStringLiteral("héllo, wörld = ;"));
    defaults.set("number", 42);
    defaults.set("flag", true);
    defaults.set("list", QStringList({ "a", "b" }));

    // Moving to an empty file must make the old values vanish, which proves that the later reads
    // come from the first file and not from memory. No synchronize() precedes the move, so
    // setFilePath() itself has to save what is still waiting.
    defaults.setFilePath(elsewhere.filePath("other.ini"));
    QVERIFY(!defaults.contains("text"));
    defaults.setFilePath(temporary.path());

    QCOMPARE(defaults.string("text"), QStringLiteral("héllo, wörld = ;"));
    QCOMPARE(defaults.value("number").toInt(), 42);
    QVERIFY(defaults.boolValue("flag"));
    QCOMPARE(defaults.value("list").toStringList(), QStringList({ "a", "b" }));
    QCOMPARE(defaults.value("missing", "fallback").toString(), QStringLiteral("fallback"));

    // The values are on disk, not only in memory.
    QFile file(temporary.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("number=42"));
    QVERIFY(content.contains("flag=true"));
}

void TestUserDefaults::booleans_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("text true") << QVariant("true") << true;
    QTest::newRow("text 1") << QVariant("1") << true;
    QTest::newRow("text false") << QVariant("false") << false;
    QTest::newRow("text 0") << QVariant("0") << false;
    // QVariant's own toBool() would call "yes" true, so this row fails if boolValue() merely
    // forwards to it.
    QTest::newRow("text yes") << QVariant("yes") << false;
    QTest::newRow("number 1") << QVariant(1) << true;
    QTest::newRow("number 0") << QVariant(0) << false;
    // clang-format on
}

void TestUserDefaults::booleans()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    Testing::TemporaryDefaults temporary;
    UserDefaults &defaults = UserDefaults::standard();
    // This first reading sees the value in the type it was set with; the one after the round trip
    // sees what the file gives back.
    defaults.set("flag", stored);
    QCOMPARE(defaults.boolValue("flag"), expected);

    // After a round trip through the file every value is text.
    QTemporaryDir elsewhere;
    defaults.setFilePath(elsewhere.filePath("other.ini"));
    defaults.setFilePath(temporary.path());
    QCOMPARE(defaults.boolValue("flag"), expected);
    QVERIFY(!defaults.boolValue("absent"));
}

void TestUserDefaults::removeAndClear()
{
    Testing::TemporaryDefaults temporary;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.set("a", 1);
    defaults.set("b", 2);
    defaults.remove("a");
    QVERIFY(!defaults.contains("a"));
    QVERIFY(defaults.contains("b"));
    defaults.clear();
    QVERIFY(!defaults.contains("b"));
    QCOMPARE(fileMode(temporary.path()), 0600);
}

void TestUserDefaults::writesOfAMomentAreSavedTogether()
{
    Testing::TemporaryDefaults temporary;
    UserDefaults &defaults = UserDefaults::standard();
    // Opens the file afresh on each call, so it shows what is on disk at that moment. A file that
    // cannot be opened counts as empty.
    auto onDisk = [&temporary] {
        QFile file(temporary.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    defaults.set("first", 1);
    // Gives a save queued for the next turn its chance to run, so a store that saved once per turn
    // would fail the check below.
    QCoreApplication::processEvents();
    defaults.set("second", 2);
    QCoreApplication::processEvents();
    // Several turns of the main queue, one save: nothing is flushed to the disk yet.
    QVERIFY(!onDisk().contains("first=1"));
    QVERIFY(defaults.hasUnsavedWrites());
    QVERIFY(Testing::waitUntil([&] { return onDisk().contains("first=1") && onDisk().contains("second=2"); }));
    QVERIFY(!defaults.hasUnsavedWrites());
    QCOMPARE(fileMode(temporary.path()), 0600);

    // Nothing waiting is lost when the application quits.
    defaults.set("third", 3);
    QCoreApplication::processEvents();
    // Emits the signal by name without ending the application. The direct connection emits it
    // before the call returns, so the check that follows needs no waiting.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QVERIFY(onDisk().contains("third=3"));
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
