#include "EndToEndFixture.h"

#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "simulator/ReplyFaults.h"

#include <QTest>

using namespace NimbraPro;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

// A reply refused as too large holds its address back for a pause; the pause belongs to the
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
        // The set-up comes back too large: the verification ends with an error.
        fixture.endpoints->script(Endpoint::VerificationData, Sim::faultReply(Sim::ReplyFault::Huge), 1);
        fixture.start(request());
        QVERIFY2(fixture.drive([this] { return fixture.finished(); }, 60), fixture.story());
        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QStringLiteral("verification.error"));
        const qsizetype asked = fixture.endpoints->requests(Endpoint::VerificationData).size();
        QCOMPARE(asked, 1);

        // The host starts again straight away: the same set-up is asked and read this time.
        fixture.start(request());
        QVERIFY2(fixture.waitFor<UserConsentTakingViewController>(), fixture.story());
        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).size(), asked + 1);
        QCOMPARE(fixture.completions->size(), 1);
    }
};

QTEST_MAIN(RefusedSizesTest)
#include "tst_refusedsizes.moc"
