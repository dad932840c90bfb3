#pragma once

#include "NimbraPro/SceneBuilders.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "server/ServerFixture.h"
#include "simulator/FlowScenarios.h"
#include "support/KitWindow.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

// A verification about to start against the simulator: the service endpoints play the
// realistic flow-start scenario, the host's request object, credentials and settings are in
// place, time runs on a virtual clock and user defaults in a temporary file.
class FlowFixture : public ServerFixture
{
public:
    static constexpr const char *ClientId = "client-flow";
    static constexpr const char *SecretKey = "secret-flow-key";
    static constexpr const char *HostReference = "host-reference-1";

    void setUp()
    {
        ServerFixture::setUp();
        // The scenes the flow opens, as a Nimbra installs them.
        NimbraPro::SceneBuilders::installAsDefaults();
        // The main socket takes the request log over when it is made; take it back.
        NimbraPro::SocketHelper::shared();
        NimbraPro::RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
        QString error;
        setupLoaded = NimbraPro::Sim::FlowScenarios::useRealisticSetup(*endpoints, &error);
        setupError = error;
        endpoints->setCredentials(QLatin1String(ClientId), QLatin1String(SecretKey), QString());

        NimbraPro::applyAppSettings({});
        NimbraPro::clientId = QLatin1String(ClientId);
        NimbraPro::secretKey = QLatin1String(SecretKey);
        NimbraPro::accessToken.clear();
        NimbraPro::requestReference = QLatin1String(HostReference);
        NimbraPro::storedRequestObject = QVariantMap { { "reference", QLatin1String(HostReference) },
            { "country", "GB" }, { "document", QVariantMap {} }, { "face", QVariantMap {} } };
        NimbraPro::initiatedSource = QStringLiteral("ios_ruzido");
        NimbraPro::initiatedSourceVersion = QStringLiteral("1.0.0");
        NimbraPro::ServiceSettings::shared().setValue(QLatin1String(NimbraPro::ServiceSettings::BackOfficeUrl),
            QStringLiteral("https://backoffice.example.test/done"));
    }

    // The JSON body of the requests to `endpoint`, oldest first.
    QList<QJsonObject> bodies(NimbraPro::Sim::ServiceEndpoints::Endpoint endpoint) const
    {
        QList<QJsonObject> result;
        for (const NimbraPro::Sim::Request &request : endpoints->requests(endpoint))
            result.append(request.json().object());
        return result;
    }

    bool setupLoaded = false;
    QString setupError;
};

// The payload the host gets when the user cancels before any reply says otherwise.
inline QVariantMap cancelledPayload(const QString &reference = QLatin1String(FlowFixture::HostReference))
{
    return { { "event", "verification.cancelled" }, { "message", "User has canceled verification." },
        { "reference", reference } };
}
