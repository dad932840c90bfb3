/*
 * Keeps one process-wide profile, created with the default values on first use and replaced whole
 * by setCurrent().
 */
#include "DeviceProfile.h"

namespace NimbraPro {

namespace {
DeviceProfile &storage()
{
    static DeviceProfile profile;
    return profile;
}
} // namespace

const DeviceProfile &DeviceProfile::current()
{
    return storage();
}

void DeviceProfile::setCurrent(const DeviceProfile &profile)
{
    storage() = profile;
}

} // namespace NimbraPro
