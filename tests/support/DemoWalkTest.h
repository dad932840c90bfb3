#pragma once

// The demo's whole verification walked by its autopilot against the simulator, for tests that
// look at every screen a person meets. Header only: its users link the demo and the simulator.

#include "demo/Autopilot.h"
#include "demo/DemoDevice.h"
#include "demo/DemoService.h"
#include "demo/FastForwardClock.h"
#include "demo/HostWindow.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/Nimbra.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewController.h"
#include "simulator/Simulator.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>

namespace NimbraPro::Testing {

struct DemoWalk
{
    // The host's language, and the one the person picks on the consent screen (none: keeps it).
    QString hostLanguage = QStringLiteral("en");
    QString languageToPick;
    int timeoutMs = 180000;
    // Called on each screen the walk settles on: its step, the kit's window and the screen.
    std::function<void(const QString &step, QWidget *window, QWidget *screen)> onScreen;

    struct Outcome
    {
        QString event;
        QStringList visited;
    };

    Outcome run() const
    {
        Outcome outcome;
        resetKit();
        QTemporaryDir folder;
        Testing::TemporaryDefaults defaults;
        Demo::FastForwardClock fastForward(10);
        Sim::Simulator simulator;
        QString error;
        if (!simulator.start(0, &error)) {
            outcome.event = QStringLiteral("simulator: ") + error;
            return outcome;
        }
        const Demo::DemoService::Walk kind = Demo::DemoService::Walk::Full;
        Demo::DemoService service(simulator, kind, ServiceSettings::shared().value(ServiceSettings::IntegrityConstant));
        Demo::DemoDevice::pointSettingsAt(simulator.baseUrl(), simulator.socketPort());
        Demo::DemoDevice::ensureRegion();
        Demo::DemoDevice device(
            Demo::DemoDevice::Camera::Synthetic, Demo::DemoDevice::Picker::Scripted, 10, folder.path());

        Demo::HostWindow host;
        host.setServices(Demo::DemoService::services(kind));
        host.setLanguage(hostLanguage.toUpper());
        service.setReference(host.reference());
        host.show();
        Demo::Autopilot pilot(folder.path());
        pilot.setSavingPictures(false);
        if (!languageToPick.isEmpty())
            pilot.setLanguageToPick(languageToPick);
        pilot.setCameraHandler([&fastForward](bool shown) { fastForward.setSpeed(shown ? 2.0 : 10.0); });
        if (onScreen)
            pilot.setScreenHandler(onScreen);

        Nimbra nimbra;
        int completions = 0;
        QVariantMap configs = host.configs();
        configs.insert("base_url", ServiceSettings::shared().value(ServiceSettings::ApiHost));
        pilot.start();
        nimbra.nimbraProVerification(
            host.requestObject(), host.authKeys(), &host, configs, [&](const QVariantMap &payload) {
                if (++completions == 1)
                    outcome.event = payload.value("event").toString();
            });
        Testing::waitUntil([&] { return completions > 0; }, timeoutMs);
        pilot.stop();
        outcome.visited = pilot.visited();
        while (ViewController *root = ViewController::kitWindowRootViewController())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return outcome;
    }
};

} // namespace NimbraPro::Testing
