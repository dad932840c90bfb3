/*
 * Checks that the base addresses follow the hosts in the shared settings until one is assigned
 * directly, after which that value stays. The settings and the kit state are process-wide, so both
 * are reset before and after each test.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/ServiceSettings.h"

#include <QTest>

using namespace NimbraPro;

class EntryGlobalsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ServiceSettings::shared().resetToDefaults();
        resetKit();
    }
    void cleanup() { init(); }

    void defaultBasesFollowHostsConfiguredLater()
    {
        ServiceSettings &settings = ServiceSettings::shared();
        QVERIFY(settings.setValue(ServiceSettings::ApiHost, "http://127.0.0.1:4100"));
        // A host may be given with or without its final slash: the bases end up with exactly one.
        QVERIFY(settings.setValue(ServiceSettings::AppHost, "https://app.example.test/"));
        QCOMPARE(apiBaseURL, QString("http://127.0.0.1:4100/"));
        QCOMPARE(appApiV2BaseURL, QString("https://app.example.test/api/v2/"));
    }

    void basesChosenByAStartUpStay()
    {
        apiBaseURL = "https://api-us.example.test/";
        QVERIFY(ServiceSettings::shared().setValue(ServiceSettings::ApiHost, "https://other.example.test"));
        QCOMPARE(apiBaseURL, QString("https://api-us.example.test/"));
    }
};

QTEST_GUILESS_MAIN(EntryGlobalsTest)
#include "tst_entryglobals.moc"
