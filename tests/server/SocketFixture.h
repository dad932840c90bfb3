#pragma once

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/RequestLog.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

// The simulator on loopback with its sockets, the kit's socket hosts pointed at it, a virtual
// clock and a reachability the test sets. Everything the sockets keep is reset on both ends.
class SocketFixture
{
public:
    using Endpoint = NimbraPro::Sim::SocketEndpoints::Endpoint;

    SocketFixture()
    {
        using NimbraPro::ServiceSettings;
        NimbraPro::resetKit();
        QString error;
        started = simulator.start(0, &error);
        if (!started)
            qWarning("simulator: %s", qPrintable(error));
        endpoints = std::make_unique<NimbraPro::Sim::SocketEndpoints>(simulator);
        const QString host = endpoints->hostUrl().toString();
        for (const char *key :
            { ServiceSettings::MainSocketHost, ServiceSettings::CustomerSocketHost, ServiceSettings::FrameServerHost,
                ServiceSettings::AutoCaptureHost, ServiceSettings::DocumentChipHost, ServiceSettings::LogsSocketHost })
            ServiceSettings::shared().setValue(QString::fromLatin1(key), host);
        ServiceSettings::shared().setValue(ServiceSettings::AppSdkHost, simulator.baseUrl().toString());
        ServiceSettings::shared().setValue(ServiceSettings::BandwidthTestUrl, simulator.url("/bandwidth").toString());
        ServiceSettings::shared().setValue(ServiceSettings::FrameServerOrigin, "https://web.example.test");
    }

    ~SocketFixture()
    {
        NimbraPro::resetKit();
        endpoints.reset();
        simulator.stop();
        NimbraPro::ServiceSettings::shared().resetToDefaults();
    }

    // Runs Qt events (network traffic, and work due on the virtual clock) until `condition`.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return NimbraPro::Testing::waitUntil(condition, timeoutMs);
    }
    // Moves the virtual clock, then lets the network traffic that caused arrive.
    void advance(double seconds)
    {
        clock.advance(seconds);
        NimbraPro::Testing::drainEvents();
    }

    QStringList received(Endpoint endpoint) const { return endpoints->received(endpoint); }
    int connectionCount(Endpoint endpoint) const { return int(endpoints->connections(endpoint).size()); }

    NimbraPro::Testing::VirtualClock clock;
    NimbraPro::FakeReachability reachability { true };
    NimbraPro::ScopedInstall<NimbraPro::Reachability> installReachability { &reachability };
    NimbraPro::Sim::Simulator simulator;
    std::unique_ptr<NimbraPro::Sim::SocketEndpoints> endpoints;
    bool started = false;
};
