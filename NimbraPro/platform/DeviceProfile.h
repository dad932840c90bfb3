#pragma once

#include <QMarginsF>
#include <QSize>

namespace NimbraPro {

// The logical screen the kit lays out for. The default is a phone: 390 × 844 points at
// render scale 3, with a 47-point top and a 34-point bottom safe-area inset.
struct DeviceProfile
{
    int width = 390;
    int height = 844;
    double renderScale = 3.0;
    int topInset = 47;
    int bottomInset = 34;
    bool darkMode = false;
    bool isTablet = false;

    QSize size() const { return { width, height }; }
    bool hasInsets() const { return topInset > 0 || bottomInset > 0; }

    static DeviceProfile phone() { return {}; }
    static DeviceProfile phoneWithoutInsets() { return { 390, 844, 3.0, 0, 0, false, false }; }
    static DeviceProfile tablet() { return { 820, 1180, 2.0, 24, 20, false, true }; }

    static const DeviceProfile &current();
    static void setCurrent(const DeviceProfile &profile);
};

} // namespace NimbraPro
