/*
 * Checks the kit's global state: values set by hand across the layers must return to their start
 * values on resetKit, the service base must be rebuilt from the settings in force, and the short
 * global names must reach the same storage as the structs. All of it is process-wide, so cleanup
 * runs after each test function, also after a failed one, to keep one test's values out of the
 * next.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/TrackingManagerImpl.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/BandwidthManager.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/SocketHelperVKQ.h"
#include "NimbraPro/server/SocketManagerCustomerCreation.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"

#include <QTest>

using namespace NimbraPro;

class KitStateTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Settings first: resetKit builds apiBaseURL from them, so the other order would carry one
        // test's host into the next.
        ServiceSettings::shared().resetToDefaults();
        resetKit();
    }

    // Every layer's state back at its start value, whatever the layer.
    void resetKitReachesEveryLayer()
    {
        // The values set here differ from the ones checked after the reset, so a field the reset
        // misses fails on its own line. The corner radius, for one, goes from 3 back to 50.
        showConsent = false;
        clientId = QStringLiteral("client-9");
        storedRequestObject = QVariantMap { { "reference", "r" } };
        appCornerRadius = 3;
        loadingText = QStringLiteral("Wait");
        isConsentGiven = true;
        whiteLabelSolutionEnabled = true;
        encryptedId = QStringLiteral("enc-9");
        apiBaseURL = QStringLiteral("https://elsewhere.example.test/");
        isLogsSocketEnabled = true;
        currentScreenId = QStringLiteral("ConsentScreen");
        registeredCustomerId = QStringLiteral("customer-9");
        networkBandwidth = 4.5;
        isFooterHidden = true;
        nfcSupportedCountries = { "gb" };
        TrackingManagerImpl::shared().isCustomerCreated = true;

        resetKit();

        QVERIFY(showConsent);
        QVERIFY(clientId.isEmpty());
        QVERIFY(storedRequestObject.isEmpty());
        QCOMPARE(appCornerRadius, 50.0);
        QCOMPARE(loadingText, QStringLiteral("Loading please wait..."));
        QVERIFY(!isConsentGiven);
        QVERIFY(!whiteLabelSolutionEnabled);
        QVERIFY(encryptedId.isEmpty());
        QCOMPARE(apiBaseURL, productionApiBaseURL());
        QVERIFY(!isLogsSocketEnabled);
        QVERIFY(currentScreenId.isEmpty());
        QVERIFY(registeredCustomerId.isEmpty());
        QCOMPARE(networkBandwidth, 0.0);
        QVERIFY(!isFooterHidden);
        QVERIFY(nfcSupportedCountries.isEmpty());
        QVERIFY(!TrackingManagerImpl::shared().isCustomerCreated);
    }

    // The service bases come back from the settings as they are now, not as they were at start.
    void basesFollowTheSettingsInForce()
    {
        ServiceSettings::shared().setValue(
            QLatin1String(ServiceSettings::ApiHost), QStringLiteral("http://127.0.0.1:8123"));
        apiBaseURL = QStringLiteral("https://elsewhere.example.test/");
        resetKit();
        // The host was set without a slash at the end, so the slash is added on the way from
        // setting to base.
        QCOMPARE(apiBaseURL, QStringLiteral("http://127.0.0.1:8123/"));
    }

    // The names the kit uses are the struct's members, not copies.
    void namesAreTheStructMembers()
    {
        // Written through the short name and read through the struct, then the other way round, so
        // a copy on either side would show.
        isVerificationFinished = true;
        QVERIFY(flowState.isVerificationFinished);
        requestState.requestReference = QStringLiteral("ref-3");
        QCOMPARE(requestReference, QStringLiteral("ref-3"));
    }
};

QTEST_MAIN(KitStateTest)
#include "tst_kitstate.moc"
