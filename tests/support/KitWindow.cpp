#include "KitWindow.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewController.h"

#include <QCoreApplication>
#include <QEvent>

namespace NimbraPro::Testing {

void closeKitWindows()
{
    // A window's teardown may open another (an alert of the ending kit); a bound keeps a
    // faulty teardown from spinning here.
    for (int guard = 0; guard < 8; ++guard) {
        ViewController *window = ViewController::kitWindowRootViewController();
        if (!window)
            break;
        delete window;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

NavigationController *kitNavigation()
{
    ViewController *window = ViewController::kitWindowRootViewController();
    return window ? qobject_cast<NavigationController *>(window->presentedViewController()) : nullptr;
}

KitWindow::KitWindow(ViewController *root)
    : m_root(root ? root : new ViewController)
{
    m_navigation = new NavigationController(m_root);
    m_shown = ViewController::presentFromHost(nullptr, m_navigation, false);
}

KitWindow::~KitWindow()
{
    closeKitWindows();
}

} // namespace NimbraPro::Testing
