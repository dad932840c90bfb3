#include "EndToEndFixture.h"

#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "simulator/ReplyFaults.h"

#include <QTest>

using namespace NimbraPro;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

// A reply refused as too large holds its request back for a while; that belongs to the
// verification it came in. A host that starts the next verification in the same process at
// once gets its requests asked at once.
class RefusedSizesTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;

    static QVariantMap request()
    {
        return { { "reference", EndToEndFixture::Reference }, { "email", QVariantMap {} } };
    }

    qsizetype statusAsked() const { return fixture.endpoints->requests(Endpoint::VerificationStatus).size(); }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        const QJsonObject step { { "data_to_show", "" }, { "length", 6 } };
        fixture.setUp(setupWithServices({ "email_verify" }, { { "email_verify", step } }));
    }

    void cleanup() { fixture.tearDown(); }

    void theNextVerificationAsksAtOnce()
    {
        // Every status reply comes back too large; the kit polls the status every 10 s while
        // the person reads the consent, and holds it back longer after each refusal, until a
        // poll that falls due is not asked.
        fixture.endpoints->script(Endpoint::VerificationStatus, Sim::faultReply(Sim::ReplyFault::Huge), 1000);
        fixture.start(request());
        QPointer<UserConsentTakingViewController> consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        VirtualScheduler &scheduler = fixture.clock->scheduler();
        qsizetype asked = statusAsked();
        double lastAsked = scheduler.now();
        while (scheduler.now() - lastAsked <= 11) {
            QVERIFY2(scheduler.now() < 200, "the refused status was never held back");
            fixture.pass(0.5);
            if (statusAsked() > asked) {
                asked = statusAsked();
                lastAsked = scheduler.now();
            }
        }
        QVERIFY(asked >= 2);

        // The person leaves; the host starts again at once, and the service now answers.
        QVERIFY(consent);
        consent->cancelAction(); // the warning first
        consent->cancelAction();
        QVERIFY2(fixture.drive([this] { return !fixture.completions->isEmpty(); }, 10, 0.05), fixture.story());
        fixture.endpoints->clearScripts();
        fixture.start(request());
        // The next verification polls the status as soon as its set-up is in.
        QVERIFY2(fixture.drive([&] { return statusAsked() > asked; }, 2, 0.05), fixture.story());
        QVERIFY2(fixture.waitFor<UserConsentTakingViewController>(), fixture.story());
        QCOMPARE(fixture.completions->size(), 1);
    }
};

QTEST_MAIN(RefusedSizesTest)
#include "tst_refusedsizes.moc"
