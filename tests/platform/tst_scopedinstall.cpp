/*
 * Checks that a fake put in the place of a shared platform object lasts as long as the
 * ScopedInstall that put it there, both when the scope ends normally and when a function returns
 * early.
 */
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/UrlOpener.h"

#include <QTest>

using namespace NimbraPro;

class ScopedInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void installsForTheScopeOnly()
    {
        FakeUrlOpener opener; // outlives the scope, so only the scope can take it out again
        {
            ScopedInstall<UrlOpener> install(&opener);
            QCOMPARE(&UrlOpener::shared(), static_cast<UrlOpener *>(&opener));
        }
        QVERIFY(&UrlOpener::shared() != static_cast<UrlOpener *>(&opener));
    }

    void aFailedCheckDoesNotLeaveTheFakeBehind()
    {
        FakeReachability reachability(false);
        // The lambda gives the install a function scope of its own: its return destroys the
        // install before the checks below look at the shared object.
        auto failingCheck = [&reachability] {
            ScopedInstall<Reachability> install(&reachability);
            if (!Reachability::shared().isReachable())
                return false; // an early return, as a failed QVERIFY makes
            return true;
        };
        QVERIFY(!failingCheck());
        QVERIFY(&Reachability::shared() != static_cast<Reachability *>(&reachability));
    }
};

QTEST_GUILESS_MAIN(ScopedInstallTest)
#include "tst_scopedinstall.moc"
