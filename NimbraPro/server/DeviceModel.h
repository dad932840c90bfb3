#pragma once

#include <QString>

namespace NimbraPro {

// Names of the device for the start-up log and the crash report, from the machine identifier
// (uname's "machine" field, such as "iPhone12,1"; "x86_64" or "aarch64" on a desktop).
// The two records use two tables that differ in coverage, wording and fallback.
class DeviceModel
{
public:
    static QString machineIdentifier();

    // The start-up table's name for an identifier, or "Unknown".
    static QString startupName(const QString &identifier);
    // The crash table's name; for "i386" and "x86_64" "Simulator " + the name of
    // $SIMULATOR_MODEL_IDENTIFIER (or "iOS"); any other identifier unchanged.
    static QString crashName(const QString &identifier);

    // The system version text reported with the device.
    static QString systemVersion();
};

// The start-up name of this machine.
QString deviceModelName();
// The crash name of an identifier (DeviceModel::crashName).
QString modelName(const QString &identifier);
// The crash report's name of this machine, worked out once per process: the crash table's
// name for a machine it knows, else the processor architecture as Qt names it ("x86_64").
QString crashDeviceModelName();
// The crash report's system: its name and version as Qt gives them ("Debian GNU/Linux 12
// (bookworm)"), worked out once per process.
QString crashSystemName();

} // namespace NimbraPro
