/*
 * Gives a test one simulator for the fixture's whole life and fresh state on each setUp(). That
 * call rebuilds the endpoints, rewrites the settings, resets the kit so that it picks them up,
 * then installs the reachability and the log transport. Records the kit logs afterwards collect in
 * a list that the lookup helpers read.
 */
#pragma once

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/RequestLog.h"

#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// Points every service host of the kit at a simulator on loopback, with the service's REST
// endpoints installed, a reachability the test controls and the request log captured.
class ServerFixture
{
public:
    ServerFixture()
    {
        QString error;
        // The outcome is kept in started and startError for the test to check, since a constructor
        // cannot end a test function.
        started = simulator.start(0, &error);
        startError = error;
        Q_UNUSED(error);
    }

    ~ServerFixture() { tearDown(); }

    // Call at the start of every test function.
    void setUp()
    {
        // Released first so that the old endpoints are gone before the simulator is cleared; a
        // plain assignment would build the new ones while the old still existed.
        endpoints.reset();
        simulator.clear();
        endpoints = std::make_unique<NimbraPro::Sim::ServiceEndpoints>(simulator);
        auto &settings = NimbraPro::ServiceSettings::shared();
        settings.resetToDefaults();
        const QString host = simulator.baseUrl().toString(QUrl::StripTrailingSlash);
        for (const char *key : { NimbraPro::ServiceSettings::ApiHost, NimbraPro::ServiceSettings::AppHost,
                 NimbraPro::ServiceSettings::ApiHostUS, NimbraPro::ServiceSettings::AppHostUS,
                 NimbraPro::ServiceSettings::AppSdkHost, NimbraPro::ServiceSettings::QuestionnaireHost,
                 NimbraPro::ServiceSettings::ErrorReportHost })
            settings.setValue(QLatin1String(key), host);
        settings.setValue(QLatin1String(NimbraPro::ServiceSettings::BandwidthTestUrl),
            simulator.url(QStringLiteral("files/bandwidth-test.bin")).toString());
        settings.setValue(QLatin1String(NimbraPro::ServiceSettings::LogTokenText), QStringLiteral("sim-token-text16"));
        NimbraPro::resetKit(); // the service bases follow the settings just set
        reachability.setReachable(true);
        // emplace() destroys an install left by an earlier setUp(), so calling setUp() for several
        // data rows without tearDown() in between still holds just one.
        installReachability.emplace(&reachability);
        records.clear();
        NimbraPro::RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
    }

    // May run twice, by hand and again from the destructor: resetting an empty optional does
    // nothing.
    void tearDown()
    {
        NimbraPro::RequestLog::shared().reset();
        installReachability.reset();
    }

    // The records logged with `code`, oldest first.
    QList<QJsonObject> recordsWithCode(const QString &code) const
    {
        QList<QJsonObject> matching;
        for (const QJsonObject &record : records) {
            // Missing keys read as an empty string, and so does a numeric code: 200 stored as a
            // number does not match "200".
            if (record.value("data").toObject().value("status_code").toString() == code)
                matching.append(record);
        }
        return matching;
    }
    // Follows data, info, data; a missing step gives an undefined value, not an error.
    static QJsonValue details(const QJsonObject &record)
    {
        return record.value("data").toObject().value("info").toObject().value("data");
    }

    NimbraPro::Sim::Simulator simulator;
    std::unique_ptr<NimbraPro::Sim::ServiceEndpoints> endpoints;
    // Declared before installReachability, which points at it, and so destroyed after it.
    NimbraPro::FakeReachability reachability;
    std::optional<NimbraPro::ScopedInstall<NimbraPro::Reachability>> installReachability; // from setUp to tearDown
    QList<QJsonObject> records;
    bool started = false;
    QString startError;
};
