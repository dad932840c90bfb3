#include "FlowFixture.h"
#include "support/KitWindow.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewModelImpl.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingRouter.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewModelImpl.h"
#include "simulator/ReplyFaults.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Sim::ReplyFault;

namespace {

// The replies a start-up waits on.
enum class Awaited { Creation, Setup, Consent };

// What can go wrong with one of them: a fault of the reply itself, no network, or a slow reply.
struct Fault
{
    enum Kind { Reply, Offline, Slow } kind = Reply;
    ReplyFault reply = ReplyFault::Dropped;
};

// Where the start-up ends.
enum class Outcome {
    Alert, // the standard alert; the cancelled payload stays for the user's way out
    EndsTimedOut, // the kit ends with the creation's transport-failure payload
    EndsWithError, // the kit ends with "verification.error"
    EndsWithServiceError, // the kit ends with "verification.error" in the service's words
    EndsRefused, // the kit ends with "request.invalid" in the service's words
    GoesOn, // the reply came late but whole: the flow goes on
};

class LanguageRecorder : public LanguageClickDelegate
{
public:
    QStringList calls;
    void languageButtonClicked() override { calls << "language"; }
    void consentCancelled() override { calls << "cancelled"; }
    void consentAccepted() override { calls << "accepted"; }
};

const char *awaitedName(Awaited awaited)
{
    switch (awaited) {
    case Awaited::Creation:
        return "creation";
    case Awaited::Setup:
        return "set-up";
    case Awaited::Consent:
        return "consent";
    }
    return "";
}

Endpoint endpointOf(Awaited awaited)
{
    switch (awaited) {
    case Awaited::Creation:
        return Endpoint::ApiRoot;
    case Awaited::Setup:
        return Endpoint::VerificationData;
    case Awaited::Consent:
        return Endpoint::UserConsent;
    }
    return Endpoint::ApiRoot;
}

// The table: every awaited reply under every fault.
Outcome expectedOutcome(Awaited awaited, const Fault &fault)
{
    if (fault.kind == Fault::Slow)
        return Outcome::GoesOn;
    if (awaited == Awaited::Consent)
        return Outcome::Alert;
    if (awaited == Awaited::Creation) {
        // A creation that gets no usable HTTP reply at all (a reply too large to read is none)
        // ends the kit with the time-out payload.
        if (fault.kind == Fault::Reply
            && (fault.reply == ReplyFault::Dropped || fault.reply == ReplyFault::NoReply
                || fault.reply == ReplyFault::Huge))
            return Outcome::EndsTimedOut;
        // A JSON error without an event is the service refusing the request.
        if (fault.kind == Fault::Reply && fault.reply == ReplyFault::ServerErrorJson)
            return Outcome::EndsRefused;
        return Outcome::Alert;
    }
    // The set-up: a transport failure ends the kit with an error for the host; so does a JSON
    // error reply without the set-up, in the service's words.
    if (fault.kind == Fault::Offline)
        return Outcome::EndsWithError;
    switch (fault.reply) {
    case ReplyFault::Dropped:
    case ReplyFault::NoReply:
    case ReplyFault::Huge:
        return Outcome::EndsWithError;
    case ReplyFault::ServerErrorJson:
        return Outcome::EndsWithServiceError;
    default:
        return Outcome::Alert;
    }
}

QVariantMap timedOutPayload()
{
    return { { "reference", "" }, { "event", "" }, { "error", "Request timeout" } };
}

QVariantMap errorPayload(const QString &message = QStringLiteral("Something went wrong, Please try again"))
{
    return { { "event", "verification.error" }, { "message", message },
        { "reference", QLatin1String(FlowFixture::HostReference) } };
}

// The simulator's server error.
const QString serverErrorMessage = QStringLiteral("Internal server error");

} // namespace

// Every reply a start-up waits on ends somewhere the user or the host can see, whatever the
// service or the network does: against the simulator's fault switches.
class ReplyFaultsTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;

    void applyFault(Awaited awaited, const Fault &fault)
    {
        switch (fault.kind) {
        case Fault::Reply:
            // Every try: the network stack may send a dropped request once more.
            fixture.endpoints->script(endpointOf(awaited), Sim::faultReply(fault.reply), 0);
            break;
        case Fault::Offline:
            fixture.reachability.setReachable(false);
            // The set-up is sent without a reachability check; without a network it fails
            // as a dropped connection does (loopback would still answer).
            if (awaited == Awaited::Setup)
                fixture.endpoints->script(endpointOf(awaited), Sim::faultReply(ReplyFault::Dropped), 0);
            break;
        case Fault::Slow:
            fixture.endpoints->setSlowReplyMs(150);
            fixture.endpoints->setScenario(Sim::ServiceEndpoints::Scenario::SlowReplies);
            break;
        }
    }

    // Lets replies arrive and time run on until `decided`, through the longest time-out.
    void runUntil(const std::function<bool()> &decided, bool slow)
    {
        if (waitUntil(decided, slow ? 5000 : 300))
            return;
        for (double step : { 1.0, 2.0, 70.0, 2.0, 500.0, 2.0 }) {
            clock->advance(step);
            if (waitUntil(decided, 100))
                return;
        }
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
    }

    void cleanup()
    {
        fixture.endpoints->clearScripts();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        closeKitWindows();
        defaults.reset();
        clock.reset();
    }

    void everyAwaitedReplyEnds_data()
    {
        QTest::addColumn<Awaited>("awaited");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Outcome>("outcome");
        for (Awaited awaited : { Awaited::Creation, Awaited::Setup, Awaited::Consent }) {
            QList<QPair<QString, Fault>> faults;
            for (ReplyFault reply : Sim::allReplyFaults())
                faults.append({ Sim::replyFaultName(reply), Fault { Fault::Reply, reply } });
            faults.append({ QStringLiteral("offline"), Fault { Fault::Offline, ReplyFault::Dropped } });
            faults.append({ QStringLiteral("slow"), Fault { Fault::Slow, ReplyFault::Dropped } });
            for (const auto &[name, fault] : faults) {
                QTest::addRow("%s, %s", awaitedName(awaited), qPrintable(name))
                    << awaited << fault << expectedOutcome(awaited, fault);
            }
        }
    }

    void everyAwaitedReplyEnds()
    {
        QFETCH(Awaited, awaited);
        QFETCH(Fault, fault);
        QFETCH(Outcome, outcome);
        if (awaited == Awaited::Consent) {
            consentEnds(fault, outcome);
            return;
        }

        QList<DataLoadingScreenOutput> outputs;
        QList<QVariantMap> completions;
        DataLoadingScreenViewModelImpl viewModel(std::make_unique<DataLoadingScreenRouter>(nullptr),
            [&completions](const QVariantMap &payload) { completions.append(payload); });
        viewModel.output = [&outputs](const DataLoadingScreenOutput &output) { outputs.append(output); };
        if (awaited == Awaited::Setup)
            encryptedId = QLatin1String(Sim::FlowScenarios::EncryptedId);
        applyFault(awaited, fault);

        viewModel.start();
        using Output = DataLoadingScreenOutput;
        runUntil(
            [&outputs] {
                return outputs.contains(Output::loadingFailed) || outputs.contains(Output::selfDismiss)
                    || outputs.contains(Output::dataLoaded);
            },
            fault.kind == Fault::Slow);

        switch (outcome) {
        case Outcome::Alert: {
            QVERIFY(outputs.contains(Output::loadingFailed));
            clock->advance(600); // nothing else comes of it
            QCOMPARE(outputs.count(Output::loadingFailed), 1);
            QVERIFY(!outputs.contains(Output::selfDismiss));
            QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
            break;
        }
        case Outcome::EndsTimedOut:
        case Outcome::EndsWithError:
        case Outcome::EndsWithServiceError:
        case Outcome::EndsRefused: {
            QVERIFY(outputs.contains(Output::selfDismiss));
            QVERIFY(!outputs.contains(Output::loadingFailed));
            const QVariantMap expected = outcome == Outcome::EndsTimedOut ? timedOutPayload()
                : outcome == Outcome::EndsWithError                       ? errorPayload()
                : outcome == Outcome::EndsWithServiceError
                ? errorPayload(serverErrorMessage)
                : QVariantMap { { "event", "request.invalid" }, { "message", serverErrorMessage } };
            QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, expected);
            break;
        }
        case Outcome::GoesOn:
            QVERIFY(outputs.contains(Output::dataLoaded));
            QVERIFY(!outputs.contains(Output::loadingFailed));
            return;
        }
        // The way out (the cancel, or the end the screen runs) calls the host once.
        QVERIFY(completions.isEmpty());
        viewModel.close();
        viewModel.close();
        QCOMPARE(completions.size(), 1);
        QCOMPARE(completions.first(), CompletionConfiguration::shared().completionDictionaryData);
    }

private:
    void consentEnds(const Fault &fault, Outcome outcome)
    {
        accessToken = QStringLiteral("token-1");
        fixture.endpoints->setCredentials(
            QLatin1String(FlowFixture::ClientId), QLatin1String(FlowFixture::SecretKey), accessToken);
        encryptedId = QLatin1String(Sim::FlowScenarios::EncryptedId);
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("face");
        ServicesConfiguration::shared().currentService = service;

        LanguageRecorder presenter;
        QList<UserConsentTakingOutput> outputs;
        UserConsentTakingViewModelImpl viewModel(std::make_unique<UserConsentTakingRouter>(), &presenter);
        viewModel.output = [&outputs](const UserConsentTakingOutput &output) { outputs.append(output); };
        viewModel.start();
        outputs.clear();
        applyFault(Awaited::Consent, fault);

        viewModel.acceptConsent();
        using Output = UserConsentTakingOutput;
        runUntil([&outputs] { return !outputs.isEmpty(); }, fault.kind == Fault::Slow);
        if (outcome == Outcome::GoesOn) {
            QCOMPARE(outputs, QList<Output> { Output::dismissSelf });
            QVERIFY(isConsentGiven);
            return;
        }
        QCOMPARE(outcome, Outcome::Alert);
        clock->advance(70); // the reply watch finds nothing more to report
        QCOMPARE(outputs, QList<Output> { Output::consentFailed });
        QVERIFY(!isConsentGiven);
        QVERIFY(!viewModel.isWaitingForReply());
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
        // The cancel stays: it reaches the presenting scene once.
        viewModel.cancelConsent();
        QCOMPARE(presenter.calls, QStringList { "cancelled" });
    }
};

QTEST_MAIN(ReplyFaultsTest)
#include "tst_replyfaults.moc"
