/*
 * Turns the machine identifier reported by uname into display names through two separate constant
 * tables. The start-up lookup uses a hash that is filled from its table on first use, while the
 * crash lookup scans its rows in order and reports a miss as an empty optional, so that its
 * callers can apply different fallbacks. The free functions at the end tie these lookups to the
 * running machine. The two that describe this machine for the crash report keep their first result
 * in function statics, whereas the start-up name is worked out again on each call.
 */
#include "DeviceModel.h"

#include <QHash>
#include <QSysInfo>
#include <QtGlobal>
#include <sys/utsname.h>

#include <cstring>
#include <optional>

namespace NimbraPro {

namespace {

// One display name with the identifiers that share it. The list is split at ';' and the pieces are
// compared exactly, so a space beside a separator would become part of an identifier, and a
// trailing ';' would add an empty one that matches an empty identifier.
struct Row
{
    const char *name;
    const char *identifiers; // separated by ';'
};

// Start-up table, grouped by name.
const Row startupRows[] = {
    { "iPhone 1G", "iPhone1,1" },
    { "iPhone 3G", "iPhone1,2" },
    { "iPhone 3GS", "iPhone2,1" },
    { "iPhone 4", "iPhone3,1;iPhone3,2;iPhone3,3" },
    { "iPhone 4S", "iPhone4,1" },
    { "iPhone 5", "iPhone5,1;iPhone5,2" },
    { "iPhone 5c", "iPhone5,3;iPhone5,4" },
    { "iPhone 5s", "iPhone6,1;iPhone6,2" },
    { "iPhone 6 Plus", "iPhone7,1" },
    { "iPhone 6", "iPhone7,2" },
    { "iPhone 6s", "iPhone8,1" },
    { "iPhone 6s Plus", "iPhone8,2" },
    { "iPhone SE (1st generation)", "iPhone8,4" },
    { "iPhone 7", "iPhone9,1;iPhone9,3" },
    { "iPhone 7 Plus", "iPhone9,2;iPhone9,4" },
    { "iPhone 8", "iPhone10,1;iPhone10,4" },
    { "iPhone 8 Plus", "iPhone10,2;iPhone10,5" },
    { "iPhone X", "iPhone10,3;iPhone10,6" },
    { "iPhone XS", "iPhone11,2" },
    { "iPhone XS Max", "iPhone11,4;iPhone11,6" },
    { "iPhone XR", "iPhone11,8" },
    { "iPhone 11", "iPhone12,1" },
    { "iPhone 11 Pro", "iPhone12,3" },
    { "iPhone 11 Pro Max", "iPhone12,5" },
    { "iPhone SE (2nd generation)", "iPhone12,8" },
    { "iPhone 12 mini", "iPhone13,1" },
    { "iPhone 12", "iPhone13,2" },
    { "iPhone 12 Pro", "iPhone13,3" },
    { "iPhone 12 Pro Max", "iPhone13,4" },
    { "iPhone 13 mini", "iPhone14,4" },
    { "iPhone 13", "iPhone14,5" },
    { "iPhone 13 Pro", "iPhone14,2" },
    { "iPhone 13 Pro Max", "iPhone14,3" },
    { "iPhone 14", "iPhone14,6" },
    { "iPhone 14 Plus", "iPhone14,7" },
    { "iPhone 14 Pro", "iPhone14,8" },
    { "iPhone 14 Pro Max", "iPhone14,9" },
    { "iPhone 15", "iPhone15,1" },
    { "iPhone 15 Plus", "iPhone15,2" },
    { "iPhone 15 Pro", "iPhone15,3" },
    { "iPhone 15 Pro Max", "iPhone15,4" },
    { "iPad 1", "iPad1,1" },
    { "iPad 2", "iPad2,1;iPad2,2;iPad2,3;iPad2,4" },
    { "iPad (3rd generation)", "iPad3,1;iPad3,2;iPad3,3" },
    { "iPad (4th generation)", "iPad3,4;iPad3,5;iPad3,6" },
    { "iPad Air", "iPad4,1;iPad4,2;iPad4,3" },
    { "iPad Air 2", "iPad5,3;iPad5,4" },
    { "iPad Pro (12.9-inch, 1st generation)", "iPad6,7;iPad6,8" },
    { "iPad Pro (9.7-inch)", "iPad6,3;iPad6,4" },
    { "iPad (5th generation)", "iPad6,11;iPad6,12" },
    { "iPad Pro (12.9-inch, 2nd generation)", "iPad7,1;iPad7,2" },
    { "iPad Pro (10.5-inch)", "iPad7,3;iPad7,4" },
    { "iPad (6th generation)", "iPad7,5;iPad7,6" },
    { "iPad (7th generation)", "iPad7,11;iPad7,12" },
    { "iPad Pro (11-inch)", "iPad8,1;iPad8,2;iPad8,3;iPad8,4" },
    { "iPad Pro (12.9-inch, 3rd generation)", "iPad8,5;iPad8,6;iPad8,7;iPad8,8" },
    { "iPad Pro (11-inch, 2nd generation)", "iPad8,9;iPad8,10" },
    { "iPad Pro (12.9-inch, 4th generation)", "iPad8,11;iPad8,12" },
    { "iPad mini (5th generation)", "iPad11,1;iPad11,2" },
    { "iPad Air (3rd generation)", "iPad11,3;iPad11,4" },
    { "iPad (8th generation)", "iPad11,6;iPad11,7" },
    { "iPad Air (4th generation)", "iPad13,1;iPad13,2" },
    { "iPod touch (1st generation)", "iPod1,1" },
    { "iPod touch (2nd generation)", "iPod2,1" },
    { "iPod touch (3rd generation)", "iPod3,1" },
    { "iPod touch (4th generation)", "iPod4,1" },
    { "iPod touch (5th generation)", "iPod5,1" },
    { "iPod touch (6th generation)", "iPod7,1" },
    { "iPod touch (7th generation)", "iPod9,1" },
};

// Crash table, in the order it is searched.
const Row crashRows[] = {
    { "iPod touch (5th generation)", "iPod5,1" },
    { "iPod touch (6th generation)", "iPod7,1" },
    { "iPod touch (7th generation)", "iPod9,1" },
    { "iPhone 4", "iPhone3,1;iPhone3,2;iPhone3,3" },
    { "iPhone 4s", "iPhone4,1" },
    { "iPhone 5", "iPhone5,1;iPhone5,2" },
    { "iPhone 5c", "iPhone5,3;iPhone5,4" },
    { "iPhone 5s", "iPhone6,1;iPhone6,2" },
    { "iPhone 6", "iPhone7,2" },
    { "iPhone 6 Plus", "iPhone7,1" },
    { "iPhone 6s", "iPhone8,1" },
    { "iPhone 6s Plus", "iPhone8,2" },
    { "iPhone SE", "iPhone8,4" },
    { "iPhone 7", "iPhone9,1;iPhone9,3" },
    { "iPhone 7 Plus", "iPhone9,2;iPhone9,4" },
    { "iPhone 8", "iPhone10,1;iPhone10,4" },
    { "iPhone 8 Plus", "iPhone10,2;iPhone10,5" },
    { "iPhone X", "iPhone10,3;iPhone10,6" },
    { "iPhone XS", "iPhone11,2" },
    { "iPhone XS Max", "iPhone11,4;iPhone11,6" },
    { "iPhone XR", "iPhone11,8" },
    { "iPhone 11", "iPhone12,1" },
    { "iPhone 11 Pro", "iPhone12,3" },
    { "iPhone 11 Pro Max", "iPhone12,5" },
    { "iPhone SE (2nd generation)", "iPhone12,8" },
    { "iPhone 12 mini", "iPhone13,1" },
    { "iPhone 12", "iPhone13,2" },
    { "iPhone 12 Pro", "iPhone13,3" },
    { "iPhone 12 Pro Max", "iPhone13,4" },
    { "iPad 2", "iPad2,1;iPad2,2;iPad2,3;iPad2,4" },
    { "iPad (3rd generation)", "iPad3,1;iPad3,2;iPad3,3" },
    { "iPad (4th generation)", "iPad3,4;iPad3,5;iPad3,6" },
    { "iPad (5th generation)", "iPad6,11;iPad6,12" },
    { "iPad (6th generation)", "iPad7,5;iPad7,6" },
    { "iPad (7th generation)", "iPad7,11;iPad7,12" },
    { "iPad (8th generation)", "iPad11,6;iPad11,7" },
    { "iPad Air", "iPad4,1;iPad4,2;iPad4,3" },
    { "iPad Air 2", "iPad5,3;iPad5,4" },
    { "iPad Air (3rd generation)", "iPad11,3;iPad11,4" },
    { "iPad Air (4th generation)", "iPad13,1;iPad13,2" },
    { "iPad mini", "iPad2,5;iPad2,6;iPad2,7" },
    { "iPad mini 2", "iPad4,4;iPad4,5;iPad4,6" },
    { "iPad mini 3", "iPad4,7;iPad4,8;iPad4,9" },
    { "iPad mini 4", "iPad5,1;iPad5,2" },
    { "iPad mini (5th generation)", "iPad11,1;iPad11,2" },
    { "iPad Pro (9.7-inch)", "iPad6,3;iPad6,4" },
    { "iPad Pro (10.5-inch)", "iPad7,3;iPad7,4" },
    { "iPad Pro (11-inch) (1st generation)", "iPad8,1;iPad8,2;iPad8,3;iPad8,4" },
    { "iPad Pro (11-inch) (2nd generation)", "iPad8,9;iPad8,10" },
    { "iPad Pro (12.9-inch) (1st generation)", "iPad6,7;iPad6,8" },
    { "iPad Pro (12.9-inch) (2nd generation)", "iPad7,1;iPad7,2" },
    { "iPad Pro (12.9-inch) (3rd generation)", "iPad8,5;iPad8,6;iPad8,7;iPad8,8" },
    { "iPad Pro (12.9-inch) (4th generation)", "iPad8,11;iPad8,12" },
    { "Apple TV", "AppleTV5,3" },
    { "Apple TV 4K", "AppleTV6,2" },
    { "HomePod", "AudioAccessory1,1" },
    { "HomePod mini", "AudioAccessory5,1" },
};

// Flattens the rows into one entry per identifier: "iPhone3,1;iPhone3,2;iPhone3,3" becomes three
// keys that all hold "iPhone 4". The comma belongs to the identifier and so cannot serve as the
// separator.
const QHash<QString, QString> &startupTable()
{
    // The lambda runs once, on the first call, and concurrent first callers wait for it to finish.
    // After that the table is only read, which is why a reference to it can be handed out.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> rows;
        for (const Row &row : startupRows) {
            // insert replaces an existing value, so an identifier entered in two rows would take
            // the name of the later row. The crash lookup would answer with the earlier one.
            for (const QString &identifier : QString::fromLatin1(row.identifiers).split(QLatin1Char(';')))
                rows.insert(identifier, QString::fromLatin1(row.name));
        }
        return rows;
    }();
    return table;
}

// The crash table's name for an identifier, none when it has no row.
std::optional<QString> crashTableName(const QString &identifier)
{
    // Splits each row it reaches again on every call and stops at the first match, so the order of
    // the rows decides between duplicates.
    for (const Row &row : crashRows) {
        for (const QString &candidate : QString::fromLatin1(row.identifiers).split(QLatin1Char(';'))) {
            // The whole identifier has to match, including case: "iPhone12,1" is not found by
            // "iPhone12" or "iphone12,1".
            if (candidate == identifier)
                return QString::fromLatin1(row.name);
        }
    }
    // An absent value keeps a miss distinct from a name. crashName then falls back to the
    // identifier, and crashDeviceModelName to the processor architecture.
    return std::nullopt;
}

} // namespace

QString DeviceModel::machineIdentifier()
{
    struct utsname system;
    std::memset(&system, 0, sizeof system);
    // A failed call yields an empty identifier, which no row contains: startupName answers
    // "Unknown" for it and crashName returns it still empty.
    if (uname(&system) != 0)
        return QString();
    // The length search is bounded by the size of the field, so it cannot run past the array even
    // if the text fills it without a terminator.
    return QString::fromLatin1(system.machine, qsizetype(strnlen(system.machine, sizeof system.machine)));
}

QString DeviceModel::startupName(const QString &identifier)
{
    // A miss returns the default without adding an entry to the shared table. Coverage differs
    // from the crash table: "iPad2,5" gives "Unknown" here but "iPad mini" from crashName.
    return startupTable().value(identifier, QStringLiteral("Unknown"));
}

QString DeviceModel::crashName(const QString &identifier)
{
    // The table is asked first, so the simulator branch below is reached only by identifiers
    // without a row, which includes both architecture names.
    if (const std::optional<QString> name = crashTableName(identifier))
        return *name;
    if (identifier == QLatin1String("i386") || identifier == QLatin1String("x86_64")) {
        // The separate check for a set variable matters because an empty value and a missing one
        // both read as empty text. Only the missing one becomes "iOS"; an empty one stays empty
        // and leaves just the prefix.
        QString simulated = qEnvironmentVariable("SIMULATOR_MODEL_IDENTIFIER");
        if (!qEnvironmentVariableIsSet("SIMULATOR_MODEL_IDENTIFIER"))
            simulated = QStringLiteral("iOS");
        // With the variable at "iPhone12,1" the result is "Simulator iPhone 11". A value without a
        // row is appended as it stands, and an unset variable gives "Simulator iOS" because "iOS"
        // has no row either.
        return QStringLiteral("Simulator ") + crashTableName(simulated).value_or(simulated);
    }
    return identifier;
}

QString DeviceModel::systemVersion()
{
    // Gives the version alone, without the product name that crashSystemName includes.
    return QSysInfo::productVersion();
}

QString deviceModelName()
{
    // A desktop machine such as "x86_64" has no row in the start-up table and therefore comes out
    // as "Unknown".
    return DeviceModel::startupName(DeviceModel::machineIdentifier());
}

QString modelName(const QString &identifier)
{
    return DeviceModel::crashName(identifier);
}

// Uses the table lookup directly instead of crashName, which would label an "x86_64" desktop as a
// simulator. An empty identifier after a failed uname also ends in the architecture fallback.
QString crashDeviceModelName()
{
    // A desktop is no phone simulator: a machine the table does not know is named as it is.
    static const QString name
        = crashTableName(DeviceModel::machineIdentifier()).value_or(QSysInfo::currentCpuArchitecture());
    return name;
}

QString crashSystemName()
{
    // Held in a static so that Qt is asked for the system name only on the first call.
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

} // namespace NimbraPro
