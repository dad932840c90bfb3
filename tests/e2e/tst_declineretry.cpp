/*
 * Plays flows in which the service turns a proof down, with a FlowUser acting as the person and
 * the rig's stateful verification answering as the service. Each test scripts those answers and
 * gives the user a hook, onWaitingForStatus, that settles the verification by the number of
 * uploads so far. It then starts the flow, plays it to the end and compares the host's
 * completions, the uploads or retry requests, and the screens seen. The script and the hook must
 * be in place before the flow is played.
 */
#include "EndToEndFixture.h"
#include "FlowUser.h"
#include "ServiceRig.h"

#include <QJsonArray>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Sim::StatefulVerification;

namespace {

// A face taken automatically, then a document with one type taken automatically.
QJsonObject faceAndDocument()
{
    return setupWithServices({ "face", "document" },
        { { "face",
              QJsonObject {
                  { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" } } },
            { "document",
                QJsonObject { { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" },
                    { "supported_types", QJsonArray { "id_card" } }, { "backside_proof_required", "0" } } } });
}

// A refused upload is marked, as in "face(refused)", so comparing with plain names checks the
// acceptance along with the order.
QStringList uploadedServices(const StatefulVerification &verification)
{
    QStringList services;
    for (const StatefulVerification::Upload &upload : verification.uploads())
        services.append(upload.service + (upload.accepted ? QString() : QStringLiteral("(refused)")));
    return services;
}

} // namespace

// The service turns a proof down: the user retries the service and goes on, or the
// verification ends declined; in every case the host hears once.
class DeclineRetryTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;
    // Built on the fixture, so init() makes it after setUp() and cleanup() destroys it before
    // tearDown().
    std::unique_ptr<ServiceRig> rig;

    QVariantMap payload(const QString &event) const
    {
        return { { "error", false }, { "event", event }, { "reference", EndToEndFixture::Reference },
            { "message", "Status of the request" } };
    }

    void start()
    {
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "face", QVariantMap {} },
            { "document", QVariantMap {} } });
    }

    // Decides the verification once both services have their proofs in, `uploads` in all.
    std::function<void()> decideAfter(int uploads, const QJsonObject &status)
    {
        // Does nothing until enough proofs are in, so it can be called at any earlier wait. It
        // reads `rig` when called, while the count and the status are copies.
        return [this, uploads, status] {
            if (rig->verification->uploads().size() >= uploads)
                rig->verification->setVerificationStatuses({ status });
        };
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        fixture.setUp(faceAndDocument());
        rig = std::make_unique<ServiceRig>(fixture);
    }

    void cleanup()
    {
        fixture.endpoints->clearScripts();
        rig.reset();
        fixture.tearDown();
    }

    // The service status after the face's upload asks for it again; the second face goes
    // through and the document follows.
    void retryAskedAfterTheUpload()
    {
        // The answers are used in turn: the first face gets the retry, the second moves the flow
        // on to the document.
        rig->verification->scriptServiceStatus(
            "face", { StatefulVerification::retry({ "Face not clear" }), StatefulVerification::nextService() });
        FlowUser user(fixture, *rig);
        // Three uploads: the two faces and the document. With 2 the decision would come after the
        // second face, before the document was taken.
        user.onWaitingForStatus = decideAfter(3, StatefulVerification::status("verification.accepted"));
        start();
        QVERIFY(user.playToEnd());

        QCOMPARE(*fixture.completions, QList<QVariantMap> { payload("verification.accepted") });
        QCOMPARE(uploadedServices(*rig->verification), QStringList({ "face", "face", "document" }));
        QCOMPARE(fixture.bodies(Endpoint::ServiceRetry).size(), 1);
        QVERIFY2(inScreens("RetryServiceViewController"), fixture.story());
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
    }

    // The verification comes back declined with a retry: the set-up is read again and the
    // user takes the proofs once more.
    void retryAfterADeclinedVerification()
    {
        QJsonObject declined = StatefulVerification::status("verification.declined", true, "Document expired");
        declined.insert("retry_services", QJsonArray { "document" });
        FlowUser user(fixture, *rig);
        // The hook can run more than once while the count is still 2. Without this flag a later
        // call would put the declined status back after the retry had begun.
        bool retried = false;
        // Captures by reference, which holds because playToEnd() returns before these locals go.
        user.onWaitingForStatus = [&] {
            const qsizetype uploads = rig->verification->uploads().size();
            if (uploads == 2 && !retried) {
                retried = true;
                // Declined once; the retried verification has no status until it is decided.
                rig->verification->setVerificationStatuses({ declined, QJsonObject() });
            } else if (uploads >= 4) {
                rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
            }
        };
        start();
        QVERIFY(user.playToEnd());

        QCOMPARE(*fixture.completions, QList<QVariantMap> { payload("verification.accepted") });
        QCOMPARE(fixture.bodies(Endpoint::ServiceRetry).size(), 1);
        // The request carries the list from `retry_services`, as an array even for one service.
        QCOMPARE(fixture.bodies(Endpoint::ServiceRetry).first().value("service_name"),
            QJsonValue(QJsonArray { "document" }));
        // Read once at the start and once more for the retry.
        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).size(), 2);
        QVERIFY2(inScreens("RetryServiceViewController"), fixture.story());
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
    }

    void declined()
    {
        // Agrees with the verification status set below, so the service gives the same outcome
        // whichever of the two is asked.
        rig->verification->setRequestStatusEvents({ "verification.declined" });
        FlowUser user(fixture, *rig);
        user.onWaitingForStatus
            = decideAfter(2, StatefulVerification::status("verification.declined", false, "Document expired"));
        start();
        QVERIFY(user.playToEnd());

        QCOMPARE(*fixture.completions, QList<QVariantMap> { payload("verification.declined") });
        QCOMPARE(uploadedServices(*rig->verification), QStringList({ "face", "document" }));
        QCOMPARE(fixture.bodies(Endpoint::ServiceRetry).size(), 0);
        QVERIFY2(inScreens("DeclineResultViewController"), fixture.story());
        QVERIFY2(!inScreens("RetryServiceViewController"), fixture.story());
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
    }

private:
    // Matches the start of an entry only, so text after the class name does not matter.
    bool inScreens(const QString &screen) const
    {
        for (const QString &seen : fixture.screensSeen) {
            if (seen.startsWith(screen))
                return true;
        }
        return false;
    }
};

QTEST_MAIN(DeclineRetryTest)
#include "tst_declineretry.moc"
