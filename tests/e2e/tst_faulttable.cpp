#include "EndToEndFixture.h"
#include "FaultTable.h"

#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "simulator/ContactScenarios.h"
#include "simulator/ReplyFaults.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using FaultTable::Fault;
using FaultTable::Outcome;
using Sim::ReplyFault;

namespace {

constexpr const char *AcceptedCode = "482913";
constexpr int SlowReplyMs = 1500;

// The requests of an e-mail verification, in the order the flow sends them.
enum class FaultRequest {
    Creation,
    Setup,
    Consent,
    ContactInput, // the typed address
    SendCode,
    CheckCode,
    StatusPoll, // the verification status the result waits for
    RequestStatus, // asked when the user goes on from the result
};

const char *faultRequestName(FaultRequest request)
{
    switch (request) {
    case FaultRequest::Creation:
        return "creation";
    case FaultRequest::Setup:
        return "set-up";
    case FaultRequest::Consent:
        return "consent";
    case FaultRequest::ContactInput:
        return "contact input";
    case FaultRequest::SendCode:
        return "send code";
    case FaultRequest::CheckCode:
        return "check code";
    case FaultRequest::StatusPoll:
        return "status poll";
    case FaultRequest::RequestStatus:
        return "request status";
    }
    return "";
}

QList<Endpoint> faultEndpointsOf(FaultRequest request)
{
    switch (request) {
    case FaultRequest::Creation:
    case FaultRequest::ContactInput:
        return { Endpoint::ApiRoot };
    case FaultRequest::Setup:
        return { Endpoint::VerificationData };
    case FaultRequest::Consent:
        return { Endpoint::UserConsent };
    case FaultRequest::SendCode:
        return { Endpoint::SendCodeEmail };
    case FaultRequest::CheckCode:
        return { Endpoint::VerifyCodeEmail };
    case FaultRequest::StatusPoll:
        return { Endpoint::VerificationStatus };
    case FaultRequest::RequestStatus:
        return { Endpoint::RequestStatus };
    }
    return {};
}

} // namespace

// Every request of an e-mail verification under every fault the simulator plays ends in a
// defined screen or the host's payload: a table of (request x fault -> outcome).
class FaultTableTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;
    int sentBefore = 0; // requests of the faulty kind before the fault
    Fault currentFault;

    // The table.
    static Outcome expected(FaultRequest request, const Fault &fault)
    {
        const bool offline = fault.kind == Fault::Offline;
        const ReplyFault reply = fault.reply;
        // A reply too large to read fails as a lost one does.
        const bool noAnswer
            = !offline && (reply == ReplyFault::Dropped || reply == ReplyFault::NoReply || reply == ReplyFault::Huge);
        switch (request) {
        case FaultRequest::Creation:
            // No HTTP answer at all ends the kit with the time-out payload; a JSON error (the
            // service refusing the request) with its reason.
            return noAnswer || (!offline && reply == ReplyFault::ServerErrorJson) ? Outcome::Ends : Outcome::Alert;
        case FaultRequest::Setup:
            // A transport failure ends the kit with an error; so does a JSON error without the
            // set-up, in the service's words.
            return noAnswer || (!offline && reply == ReplyFault::ServerErrorJson) ? Outcome::Ends : Outcome::Alert;
        case FaultRequest::Consent:
            return Outcome::Alert;
        case FaultRequest::ContactInput:
        case FaultRequest::CheckCode:
            return offline ? Outcome::Alert : Outcome::Warning;
        case FaultRequest::SendCode:
            if (offline)
                return Outcome::Alert;
            return reply == ReplyFault::NoReply ? Outcome::Usable : Outcome::Warning;
        case FaultRequest::StatusPoll:
            // The result keeps waiting for the status, polling on.
            return Outcome::Usable;
        case FaultRequest::RequestStatus:
            // An error reply in JSON is handed to the host as the outcome; anything else
            // leaves the result ready for another try.
            return !offline && reply == ReplyFault::ServerErrorJson ? Outcome::Ends : Outcome::Usable;
        }
        return Outcome::GoesOn;
    }

    void applyFault(FaultRequest request, const Fault &fault)
    {
        if (fault.kind != Fault::Slow) {
            FaultTable::applyReplyFault(fixture, faultEndpointsOf(request), fault);
            return;
        }
        // Late on the virtual clock, well within the kit's shortest time-out.
        fixture.endpoints->setSlowReplyMs(SlowReplyMs);
        fixture.endpoints->setScenario(Sim::ServiceEndpoints::Scenario::SlowReplies);
    }

    // Where the flow stands (none: not decided yet). `answered`: the faulty request went out and time passed since, so a screen that takes
    // touches again has had its answer.
    std::optional<Outcome> settle(ViewController *step, bool answered)
    {
        if (fixture.finished())
            return Outcome::Ends;
        ViewController *shown = EndToEndFixture::top();
        if (qobject_cast<AlertController *>(shown))
            return Outcome::Alert;
        // Before the set-up, the loading screen is the step.
        const bool atStep = shown == step || (!step && qobject_cast<DataLoadingScreenViewController *>(shown));
        if (shown && !atStep)
            return Outcome::GoesOn;
        if (!FaultTable::takesTouches(shown))
            return std::nullopt;
        if (auto *code = qobject_cast<VerifyCodeViewController *>(shown); code && !code->warningView()->isHidden())
            return Outcome::Warning;
        if (auto *input = qobject_cast<PhoneEmailInputViewController *>(shown);
            input && !input->wrongView()->isHidden())
            return Outcome::Warning;
        if (answered && !qobject_cast<DataLoadingScreenViewController *>(shown))
            return Outcome::Usable;
        return std::nullopt;
    }

    // Plays an e-mail verification and puts the fault on `request` when the flow is about to
    // send it; returns where the flow ends up from there (none: stuck).
    std::optional<Outcome> walkWithFault(FaultRequest request, const Fault &fault)
    {
        QPointer<ViewController> step;
        // A slow service is slow everywhere: the whole flow runs on it.
        if (fault.kind == Fault::Slow)
            applyFault(request, fault);
        const auto faultNow = [&](FaultRequest here) {
            if (here != request || fault.kind == Fault::Slow)
                return false;
            applyFault(request, fault);
            sentBefore = FaultTable::requestsTo(fixture, faultEndpointsOf(request));
            step = EndToEndFixture::top();
            return true;
        };
        const auto outcomeFrom = [&](ViewController *from) {
            step = from;
            return settleFrom(step, request);
        };

        if (faultNow(FaultRequest::Creation) || faultNow(FaultRequest::Setup)) {
            fixture.start({ { "reference", EndToEndFixture::Reference }, { "email", QVariantMap {} } });
            return outcomeFrom(nullptr);
        }
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "email", QVariantMap {} } });
        auto *consent = fixture.waitFor<UserConsentTakingViewController>();
        if (!consent)
            return std::nullopt;
        consent->toggleCheckBox();
        if (faultNow(FaultRequest::Consent)) {
            consent->continueBtn->click();
            return outcomeFrom(consent);
        }
        consent->continueBtn->click();

        auto *input = fixture.waitFor<PhoneEmailInputViewController>();
        if (!input)
            return std::nullopt;
        TextField *field = input->inputField();
        field->replaceAsUser({ int(field->text().size()), 0 }, QStringLiteral("jane@example.io"));
        if (!fixture.drive([input] { return input->continueButton()->isEnabled(); }, 2))
            return std::nullopt;
        const bool onInput = faultNow(FaultRequest::ContactInput);
        const bool onSend = faultNow(FaultRequest::SendCode);
        input->continueButton()->click();
        // Without a network the input step itself answers.
        if (onInput || (onSend && fault.kind == Fault::Offline))
            return outcomeFrom(input);

        auto *code = fixture.waitFor<VerifyCodeViewController>();
        if (!code)
            return std::nullopt;
        if (onSend)
            return outcomeFrom(code);
        // The service decides once the code is checked; with a broken status poll, only once
        // the result waits for it.
        const bool decidesLater
            = (request == FaultRequest::StatusPoll || request == FaultRequest::CheckCode) && fault.kind != Fault::Slow;
        if (!decidesLater)
            fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
        const bool onCheck = faultNow(FaultRequest::CheckCode);
        for (int k = 1; k <= 6; ++k)
            code->box(k)->replaceAsUser(
                { 0, int(code->box(k)->text().size()) }, QString(QLatin1Char(AcceptedCode[k - 1])));
        if (onCheck)
            return outcomeFrom(code);

        auto *result = fixture.waitFor<ResultViewController>();
        if (!result)
            return std::nullopt;
        if (faultNow(FaultRequest::StatusPoll)) {
            fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
            return outcomeFrom(result);
        }
        if (!fixture.drive(
                [result] { return result->isVerificationAccepted() && result->proceedButton()->isVisible(); }, 20))
            return std::nullopt;
        const bool onRequestStatus = faultNow(FaultRequest::RequestStatus);
        QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
        if (onRequestStatus)
            return outcomeFrom(result);
        return fixture.driveToEnd() ? std::optional(Outcome::GoesOn) : std::nullopt;
    }

    // Lets replies come and time pass, through the longest time-out, until the flow shows
    // where it went from `step`.
    std::optional<Outcome> settleFrom(const QPointer<ViewController> &step, FaultRequest request)
    {
        const int before = sentBefore;
        std::optional<Outcome> reached;
        const bool decided = FaultTable::settleThroughTimeouts(
            fixture,
            [&](bool answered) {
                reached = settle(step, answered);
                return reached.has_value();
            },
            // Without a network nothing may go out at all.
            [&] {
                return FaultTable::requestsTo(fixture, faultEndpointsOf(request)) > before
                    || currentFault.kind == Fault::Offline;
            });
        return decided ? reached : std::nullopt;
    }

    // The user's way out; on the result the service decides, now that it works again.
    bool leave()
    {
        return FaultTable::leave(fixture, [this](ViewController *shown) {
            auto *result = qobject_cast<ResultViewController *>(shown);
            if (!result)
                return false;
            fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
            if (fixture.drive(
                    [result] {
                        return result->proceedButton()->isVisible()
                            && isUserInteractionEnabled(result->proceedButton());
                    },
                    30))
                QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
            return true;
        });
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        const QJsonObject step { { "data_to_show", "" }, { "length", 6 } };
        fixture.setUp(setupWithServices({ "email_verify" }, { { "email_verify", step } }));
        Sim::ContactScenarios::acceptCode(*fixture.endpoints, QLatin1String(AcceptedCode));
    }

    void cleanup() { fixture.tearDown(); }

    void everyRequestEnds_data()
    {
        QTest::addColumn<FaultRequest>("request");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Outcome>("outcome");
        const QList<QPair<QString, Fault>> faults = FaultTable::replyAndOfflineFaults();
        for (FaultRequest request : { FaultRequest::Creation, FaultRequest::Setup, FaultRequest::Consent,
                 FaultRequest::ContactInput, FaultRequest::SendCode, FaultRequest::CheckCode, FaultRequest::StatusPoll,
                 FaultRequest::RequestStatus }) {
            for (const auto &[name, fault] : faults) {
                QTest::addRow("%s, %s", faultRequestName(request), qPrintable(name))
                    << request << fault << expected(request, fault);
            }
        }
        // A slow service is slow for every request.
        QTest::newRow("every request, slow")
            << FaultRequest::Creation << Fault { Fault::Slow, ReplyFault::Dropped } << Outcome::GoesOn;
    }

    void everyRequestEnds()
    {
        QFETCH(FaultRequest, request);
        QFETCH(Fault, fault);
        QFETCH(Outcome, outcome);
        currentFault = fault;
        const std::optional<Outcome> reached = walkWithFault(request, fault);
        QVERIFY2(reached, ("stuck: " + fixture.story()).constData());
        QVERIFY2(*reached == outcome,
            qPrintable(QStringLiteral("%1 (expected %2)\n")
                           .arg(FaultTable::outcomeName(*reached), FaultTable::outcomeName(outcome))
                + QString::fromUtf8(fixture.story())));

        // Whatever the fault left, the user gets out and the host hears of it once.
        fixture.endpoints->clearScripts();
        fixture.reachability.setReachable(true);
        QVERIFY2(leave(), fixture.story().constData());
        QVERIFY2(fixture.driveToEnd(), fixture.story().constData());
        QCOMPARE(fixture.completions->size(), 1);
        // Where the flow cannot go on without the reply (the start, the consent), the alert's
        // answer ends it as the error the person saw, never as a cancellation.
        const bool waitedOn
            = request == FaultRequest::Creation || request == FaultRequest::Setup || request == FaultRequest::Consent;
        if (waitedOn && outcome == Outcome::Alert)
            QCOMPARE(fixture.completions->first().value("event").toString(), QStringLiteral("verification.error"));
    }
};

QTEST_MAIN(FaultTableTest)
#include "tst_faulttable.moc"
