/*
 * Checks how hardware identifiers become readable device names. One data-driven test gives each
 * identifier to both the start-up and the crash-report lookup and expects each one's own answer,
 * since their tables and fallbacks differ. The other compares the names reported for the running
 * machine with uname() and QSysInfo. A simulator's model comes in through an environment variable,
 * which is process-wide state, so it has to be cleared between rows.
 */
#include "NimbraPro/server/DeviceModel.h"

#include <QSysInfo>
#include <QTest>
#include <sys/utsname.h>

using namespace NimbraPro;

// The two device-name tables and their fallbacks.
class DeviceModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every data row, not just after every test function, so a model set
    // for one row cannot reach a later row that expects no variable.
    void cleanup() { qunsetenv("SIMULATOR_MODEL_IDENTIFIER"); }

    void names_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QByteArray>("simulatorModel"); // null: variable not set
        QTest::addColumn<QString>("startup");
        QTest::addColumn<QString>("crash");
        // A default-constructed QByteArray is null, whereas QByteArray("") is empty but not null.
        // names() relies on that to tell an absent variable from an empty one.
        const QByteArray unset;
        QTest::newRow("in both") << "iPhone12,1" << unset << "iPhone 11"
                                 << "iPhone 11";
        // With no entry in its table, the crash name falls back to the identifier itself; the
        // start-up name falls back to "Unknown", as the next row shows.
        QTest::newRow("start-up only") << "iPhone14,2" << unset << "iPhone 13 Pro"
                                       << "iPhone14,2";
        QTest::newRow("crash only") << "iPad2,5" << unset << "Unknown"
                                    << "iPad mini";
        QTest::newRow("spelled differently") << "iPhone4,1" << unset << "iPhone 4S"
                                             << "iPhone 4s";
        QTest::newRow("SE") << "iPhone8,4" << unset << "iPhone SE (1st generation)"
                            << "iPhone SE";
        QTest::newRow("iPad Pro 11") << "iPad8,3" << unset << "iPad Pro (11-inch)"
                                     << "iPad Pro (11-inch) (1st generation)";
        QTest::newRow("iPad Pro 12.9") << "iPad8,7" << unset << "iPad Pro (12.9-inch, 3rd generation)"
                                       << "iPad Pro (12.9-inch) (3rd generation)";
        QTest::newRow("iPhone 15 row") << "iPhone15,4" << unset << "iPhone 15 Pro Max"
                                       << "iPhone15,4";
        QTest::newRow("first iPhone") << "iPhone1,1" << unset << "iPhone 1G"
                                      << "iPhone1,1";
        QTest::newRow("iPod") << "iPod9,1" << unset << "iPod touch (7th generation)"
                              << "iPod touch (7th generation)";
        QTest::newRow("HomePod") << "AudioAccessory5,1" << unset << "Unknown"
                                 << "HomePod mini";
        // The lookup is case-sensitive: iPhone12,1 is in both tables, but with a small p both
        // sides fall back.
        QTest::newRow("letter case") << "iphone12,1" << unset << "Unknown"
                                     << "iphone12,1";
        QTest::newRow("desktop arm") << "aarch64" << unset << "Unknown"
                                     << "aarch64";
        QTest::newRow("simulator, no variable") << "x86_64" << unset << "Unknown"
                                                << "Simulator iOS";
        QTest::newRow("simulator, known model") << "x86_64" << QByteArray("iPhone13,2") << "Unknown"
                                                << "Simulator iPhone 12";
        // The variable's value goes through the crash lookup with its usual fallback, then gets
        // the prefix: iPhone13,2 gives "Simulator iPhone 12", while iPhone99,9 is kept as it is.
        QTest::newRow("simulator, unknown model") << "i386" << QByteArray("iPhone99,9") << "Unknown"
                                                  << "Simulator iPhone99,9";
        QTest::newRow("simulator, empty variable") << "x86_64" << QByteArray("") << "Unknown"
                                                   << "Simulator ";
        // The value is not taken for a simulator a second time, so the prefix appears once.
        QTest::newRow("simulator naming a simulator") << "x86_64" << QByteArray("x86_64") << "Unknown"
                                                      << "Simulator x86_64";
    }
    void names()
    {
        QFETCH(QString, identifier);
        QFETCH(QByteArray, simulatorModel);
        QFETCH(QString, startup);
        QFETCH(QString, crash);
        // Testing isNull() rather than isEmpty() lets the empty-variable row really set the
        // variable to an empty value.
        if (!simulatorModel.isNull())
            qputenv("SIMULATOR_MODEL_IDENTIFIER", simulatorModel);
        QCOMPARE(DeviceModel::startupName(identifier), startup);
        QCOMPARE(modelName(identifier), crash);
    }

    // Expected values come from the running system instead of literals, so the test does not
    // depend on which desktop runs it.
    void thisMachine()
    {
        struct utsname system;
        QCOMPARE(uname(&system), 0);
        QCOMPARE(DeviceModel::machineIdentifier(), QString::fromLatin1(system.machine));
        QCOMPARE(deviceModelName(), DeviceModel::startupName(QString::fromLatin1(system.machine)));
        // A crash report names a desktop as it is: no phone simulator, whatever the environment.
        qputenv("SIMULATOR_MODEL_IDENTIFIER", "iPhone13,2");
        QCOMPARE(crashDeviceModelName(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(crashSystemName(), QSysInfo::prettyProductName());
        QVERIFY(!DeviceModel::systemVersion().isEmpty());
    }
};

QTEST_GUILESS_MAIN(DeviceModelTest)
#include "tst_devicemodel.moc"
