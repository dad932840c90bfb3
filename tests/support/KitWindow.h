#pragma once

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewController.h"

#include <QPointer>

namespace NimbraPro::Testing {

// Closes every kit window still open (and what each presents) and runs the deletions that
// causes, so the next test starts without one.
void closeKitWindows();

// The navigation controller the host presented the kit in, when the kit shows.
NavigationController *kitNavigation();

// A kit window for the lifetime of the object: a navigation controller over `root` (a plain
// screen when none is given), presented from no host as the entry presents it. Every kit
// window is closed when the object ends.
class KitWindow
{
public:
    explicit KitWindow(ViewController *root = nullptr);
    ~KitWindow();
    KitWindow(const KitWindow &) = delete;
    KitWindow &operator=(const KitWindow &) = delete;

    // False when the kit refused to show (another kit window was open).
    bool isShown() const { return m_shown; }
    NavigationController *navigation() const { return m_navigation; }
    ViewController *root() const { return m_root; }

private:
    QPointer<NavigationController> m_navigation;
    QPointer<ViewController> m_root;
    bool m_shown = false;
};

} // namespace NimbraPro::Testing
