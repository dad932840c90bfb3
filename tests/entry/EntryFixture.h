#pragma once

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QVariantMap>

// The kit offline: a virtual clock, fresh user defaults, scripted HTTP and sockets, the
// network reachable, and every shared value of the kit back at its start on both ends.
class EntryFixture
{
public:
    EntryFixture() { NimbraPro::resetKit(); }

    ~EntryFixture()
    {
        NimbraPro::Testing::closeKitWindows();
        NimbraPro::resetKit();
    }

    // Moves the virtual clock and lets the Qt events that caused run.
    void advance(double seconds)
    {
        // What the kit's workers (conversions, decodes) post back is due now, however slow the
        // machine: let them finish first.
        waitForWorkers();
        clock.advance(seconds);
        // And what the step started (an upload's body is made on a worker) is handed over now.
        waitForWorkers();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void waitForWorkers()
    {
        NimbraPro::Background::pool().waitForDone(30000);
        QThreadPool::globalInstance()->waitForDone(30000);
    }

    static NimbraPro::DataLoadingScreenViewController *dataLoadingScreen()
    {
        NimbraPro::NavigationController *navigation = NimbraPro::Testing::kitNavigation();
        if (!navigation || navigation->viewControllers().isEmpty())
            return nullptr;
        return qobject_cast<NimbraPro::DataLoadingScreenViewController *>(navigation->viewControllers().first());
    }

    NimbraPro::Testing::VirtualClock clock;
    NimbraPro::Testing::TemporaryDefaults defaults;
    NimbraPro::FakeReachability reachability { true };
    NimbraPro::FakeHttpClient http;
    NimbraPro::ScopedInstall<NimbraPro::Reachability> installReachability { &reachability };
    NimbraPro::ScopedInstall<NimbraPro::HttpClient> installHttp { &http };
    NimbraPro::FakeWebSocketClient::Factory sockets;
};

// Complete credentials and request, for the checks that come after them.
inline QVariantMap basicAuthKeys()
{
    return { { "auth_type", "basic_auth" }, { "client_id", "client-1" }, { "secret_key", "secret-1234567" } };
}

inline QVariantMap validRequest()
{
    return { { "reference", "ref-1" }, { "country", "GB" }, { "face", QVariantMap() } };
}
