/*
 * Plays a contact verification end to end against a simulated service: the tests act on the kit's
 * screens, then read the result from the completions the host got and from the request bodies the
 * simulator recorded. Most of the flow goes through walkTo(), which types contacts and codes and
 * keeps its place in `reached`. Tests that need another set-up or a certain timing change the
 * simulated endpoints before they call fixture.start(). Waits run the flow until a condition holds
 * or a limit passes, and a failed one prints fixture.story(). cleanup() releases held replies, so
 * one test's timing does not reach the next.
 */
#include "EndToEndFixture.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewModelImpl.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "simulator/ContactScenarios.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// Six digits, to match the `length` of 6 in the set-ups, and different from the wrong code
// "111111" that walkTo() can type first.
constexpr const char *Code = "482913";
constexpr const char *Phone = "7400123456";
constexpr const char *Email = "jane@example.io";

// The steps of the flow, in the order the kit shows them.
enum class Step { EmailInput, EmailCode, PhoneInput, PhoneCode, Result };

// Where the person is when the service's decision reaches the kit.
enum class StatusComes { UnderTheCodeScreen, WhileTheCodeIsChecked, BeforeTheCodeIsChecked, UnderTheResult };

// Both services get the same step, so typeCode() can fill either code screen with the same
// six-digit code.
QJsonObject contactSteps()
{
    const QJsonObject step { { "data_to_show", "" }, { "length", 6 } };
    return { { "phone", step }, { "email_verify", step } };
}

// cancelAtEveryStep() compares the whole map, so a key too many fails as well: unlike the accepted
// payload, this one has no `error`.
QVariantMap cancelledPayload()
{
    return { { "event", "verification.cancelled" }, { "message", "User has canceled verification." },
        { "reference", QLatin1String(EndToEndFixture::Reference) } };
}

} // namespace

// A verification of a phone number and an e-mail address, from the host's call to the host's
// completion, with the user typing on the kit's screens.
class ContactFlowTest : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole class; init() and cleanup() set it up and tear it down around
    // each test.
    EndToEndFixture fixture;
    // The step walkTo() plays next. It moves on after a step is played and stays between calls, so
    // a second walkTo() continues from there. Tests that work the screens directly do not update
    // it.
    Step reached = Step::EmailInput;

    void typeInto(PhoneEmailInputViewController *screen, const QString &text)
    {
        TextField *field = screen->inputField();
        // A range of length 0 at the end of the text inserts there, as typing does: with "ab" in
        // the field the range is { 2, 0 } and what was there stays.
        field->replaceAsUser({ int(field->text().size()), 0 }, text);
    }

    void typeCode(VerifyCodeViewController *screen, const QString &code)
    {
        // Boxes count from 1 and the string from 0, hence `k - 1` below: for "482913", box 1 gets
        // "4" and box 6 gets "3".
        for (int k = 1; k <= code.size(); ++k) {
            CodeField *box = screen->box(k);
            // The range covers whatever the box still holds, so a second code replaces the first
            // instead of being added to it.
            box->replaceAsUser({ 0, int(box->text().size()) }, code.mid(k - 1, 1));
        }
    }

    // QVERIFY2 returns from this helper only, not from the test that called it. The callers
    // therefore check walkTo() right after, which fails if the flow did not get past the consent.
    void startAndConsent()
    {
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "phone", QVariantMap {} },
            { "email", QVariantMap {} } });
        QVERIFY2(fixture.acceptConsent(), fixture.story());
        // QtTest runs all the tests on one object, so the step left by the previous test has to be
        // cleared here.
        reached = Step::EmailInput;
    }

    // Plays the steps from where the flow is to `target`; the e-mail step comes first. The
    // service decides once the last code is checked.
    bool walkTo(Step target, bool wrongCodeFirst = false)
    {
        // Compares steps by their order in the enum, so that order must stay the order of the
        // screens. From EmailInput to PhoneInput the loop runs twice, for the address and its
        // code, and leaves the phone screen untouched. When the target is already reached, only
        // the check at the end runs.
        while (reached < target) {
            // True for PhoneInput and PhoneCode, false for the two e-mail steps before them.
            const bool phone = reached >= Step::PhoneInput;
            if (reached == Step::EmailInput || reached == Step::PhoneInput) {
                auto *input = fixture.waitFor<PhoneEmailInputViewController>();
                // Both contact steps use the same controller class; isPhone() is what tells a
                // phone screen from an e-mail screen still showing.
                if (!input || input->viewModel().isPhone() != phone)
                    return fail("the contact input");
                // Does not wait for the next screen; the next round does that when it looks for
                // the code screen, or the final check if this was the last step.
                fillIn(input);
            } else {
                auto *code = fixture.waitFor<VerifyCodeViewController>();
                if (!code)
                    return fail("the code screen");
                // Set in the phone step only: a decision during the e-mail step could bring up the
                // result before the phone number was asked for. It is set before the code is
                // typed, so it is ready when the check is done.
                if (phone)
                    fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
                if (wrongCodeFirst) {
                    typeCode(code, "111111");
                    // The right code is typed only after the warning shows, so that the wrong one
                    // has been checked and both reach the service in this order.
                    if (!fixture.drive([code] { return !code->warningView()->isHidden(); }, 5))
                        return fail("the wrong-code warning");
                }
                typeCode(code, Code);
                // `code` is only compared as an address here, never read, so it does not matter
                // whether the screen still exists once it has left the top.
                if (!fixture.drive([code] { return EndToEndFixture::top() != code; }, 10))
                    return fail("the step after the code");
            }
            // Relies on the steps having consecutive values: EmailCode (1) becomes PhoneInput (2).
            reached = Step(int(reached) + 1);
        }
        // The target screen is shown and takes touches.
        const char *expected = target == Step::Result                  ? "NimbraPro::ResultViewController"
            : (target == Step::EmailCode || target == Step::PhoneCode) ? "NimbraPro::VerifyCodeViewController"
                                                                       : "NimbraPro::PhoneEmailInputViewController";
        // className() gives the exact class with its namespace, so the expected names need the
        // "NimbraPro::" prefix and a subclass would not match. Waiting for touches to be enabled
        // lets the caller act on the screen at once.
        return fixture.drive(
                   [expected] {
                       ViewController *shown = EndToEndFixture::top();
                       return EndToEndFixture::appeared(shown)
                           && qstrcmp(shown->metaObject()->className(), expected) == 0
                           && isUserInteractionEnabled(shown);
                   },
                   10)
            || fail("the target screen");
    }

    // Returns false so that a failing step can end walkTo() with `return fail(...)`; the test's
    // QVERIFY then fails, and the warning says which step was being waited for.
    bool fail(const char *what)
    {
        qWarning("stuck before %s\n%s", what, fixture.story().constData());
        return false;
    }

    // Picks the contact inputs out of all that was posted to the API root: only bodies with a
    // `request_id` count, and they stay in the order they came.
    QList<QJsonObject> contactInputs() const
    {
        QList<QJsonObject> inputs;
        for (const QJsonObject &body : fixture.bodies(Endpoint::ApiRoot)) {
            if (body.contains("request_id"))
                inputs.append(body);
        }
        return inputs;
    }

    // One entry for each check request, in order. A body without a code gives an empty string
    // rather than being skipped, so the size is also the number of checks made.
    QStringList checkedCodes(Endpoint check) const
    {
        QStringList codes;
        for (const QJsonObject &body : fixture.bodies(check))
            codes.append(body.value("verification_code").toString());
        return codes;
    }

    void fillIn(PhoneEmailInputViewController *screen)
    {
        typeInto(screen, QLatin1String(screen->viewModel().isPhone() ? Phone : Email));
        // The button is clicked only once the typed contact has enabled it. If that does not
        // happen within the limit nothing is clicked, and the caller's wait for the code screen
        // reports it.
        if (fixture.drive([screen] { return screen->continueButton()->isEnabled(); }, 2))
            screen->continueButton()->click();
    }

private slots:
    // A failure here makes QtTest skip the test functions, so none of them runs without a started
    // simulator.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    // Runs before each test and each data row. A test that wants fewer services replaces this
    // set-up with setSetup() before it starts the flow.
    void init()
    {
        fixture.setUp(setupWithServices({ "phone", "email_verify" }, contactSteps()));
        Sim::ContactScenarios::acceptCode(*fixture.endpoints, QLatin1String(Code));
    }

    void cleanup()
    {
        // A test that fails while replies are held returns before its own setHolding(false).
        // Releasing them here, before tearDown(), keeps the hold from reaching the next test.
        fixture.simulator.httpServer().setHolding(false);
        fixture.simulator.httpServer().setHoldFilter(nullptr);
        fixture.tearDown();
    }

    // The e-mail step comes first in spite of the name, as the order of the contact inputs below
    // shows. A wrong code is typed before the right one on both code screens.
    void phoneThenEmailToTheHost()
    {
        startAndConsent();
        QVERIFY(walkTo(Step::Result, /*wrongCodeFirst=*/true));
        auto *result = fixture.waitFor<ResultViewController>();
        QVERIFY2(result, fixture.story());
        // The result screen can be up before the decision is known, so its presence is not enough:
        // the test waits until it shows the acceptance and the button can be used.
        QVERIFY2(fixture.drive(
                     [result] {
                         return result->isVerificationAccepted() && isUserInteractionEnabled(result->proceedButton())
                             && result->proceedButton()->isVisible();
                     },
                     20),
            fixture.story());
        // The decision alone does not end the flow; the host hears of it after the person
        // proceeds.
        QVERIFY(fixture.completions->isEmpty());
        QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
        QVERIFY2(fixture.driveToEnd(), fixture.story());
        const QVariantMap accepted { { "error", false }, { "event", "verification.accepted" },
            { "reference", EndToEndFixture::Reference }, { "message", "Status of the request" } };
        // Comparing the whole list also proves that the host was called exactly once.
        QCOMPARE(*fixture.completions, QList<QVariantMap> { accepted });

        // What the service heard: the contacts typed, one code sent to each, the wrong codes
        // and the right ones, and the request status once.
        const QList<QJsonObject> inputs = contactInputs();
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs.at(0).value("email_verify").toObject().value("email").toString(), QString(Email));
        // endsWith() leaves room for a country prefix before the digits typed.
        QVERIFY(inputs.at(1).value("phone").toObject().value("phone_number").toString().endsWith(Phone));
        // One send for each contact, although a wrong code was typed: a failed check must not send
        // a new code.
        QCOMPARE(fixture.bodies(Endpoint::SendCodeEmail).size(), 1);
        QCOMPARE(fixture.bodies(Endpoint::SendCodePhone).size(), 1);
        for (Endpoint check : { Endpoint::VerifyCodeEmail, Endpoint::VerifyCodePhone })
            QCOMPARE(checkedCodes(check), QStringList({ "111111", Code }));
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).first().value("reference").toString(),
            QLatin1String(EndToEndFixture::Reference));
        // Consent was given once and never taken back.
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).size(), 1);
    }

    // walkTo() stops at the named screen without filling it in, so the counts cover the steps
    // before it. At "phone input" the e-mail address was sent and its code checked, giving 1 and
    // 1; at "phone code" the number was sent too, giving 2 and 1.
    void cancelAtEveryStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("contactsSent"); // contact inputs the service got before the cancel
        QTest::addColumn<int>("codesChecked");
        // clang-format off
        QTest::newRow("e-mail input") << Step::EmailInput << 0 << 0;
        QTest::newRow("e-mail code")  << Step::EmailCode  << 1 << 0;
        QTest::newRow("phone input")  << Step::PhoneInput << 1 << 1;
        QTest::newRow("phone code")   << Step::PhoneCode  << 2 << 1;
        // clang-format on
    }

    void cancelAtEveryStep()
    {
        QFETCH(Step, step);
        QFETCH(int, contactsSent);
        QFETCH(int, codesChecked);
        startAndConsent();
        QVERIFY(walkTo(step));
        // The cancel starts from whichever screen is on top, so the same lines serve all four
        // rows.
        QVERIFY2(fixture.cancelFrom(EndToEndFixture::top()), fixture.story());
        QVERIFY2(fixture.driveToEnd(), fixture.story());
        QCOMPARE(*fixture.completions, QList<QVariantMap> { cancelledPayload() });
        QCOMPARE(contactInputs().size(), contactsSent);
        QCOMPARE(checkedCodes(Endpoint::VerifyCodeEmail).size() + checkedCodes(Endpoint::VerifyCodePhone).size(),
            codesChecked);
        // The consent is taken back with the cancel.
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).size(), 2);
        QCOMPARE(fixture.bodies(Endpoint::UserConsent).last().value("consent_status").toString(), QString("0"));
        // A cancelled flow ends without asking for the request status, unlike an accepted one,
        // which asks once.
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 0);
    }

    void networkLostMidStep_data()
    {
        QTest::addColumn<bool>("retry");
        // clang-format off
        QTest::newRow("back, retry")  << true;
        QTest::newRow("exit")         << false;
        // clang-format on
    }

    void networkLostMidStep()
    {
        QFETCH(bool, retry);
        startAndConsent();
        QVERIFY(walkTo(Step::PhoneInput));
        // Kept to check later that the retry returns to this very screen and not to a new one of
        // the same class.
        ViewController *input = EndToEndFixture::top();
        fixture.reachability.setReachable(false);
        AlertController *lost = fixture.waitForAlert("Slow or no internet connection found", 10);
        QVERIFY2(lost, fixture.story());
        // The loss alone is not reported: the person first chooses between Exit and Retry.
        QVERIFY(fixture.completions->isEmpty());
        if (!retry) {
            lost->triggerAction("Exit");
            QVERIFY2(fixture.driveToEnd(), fixture.story());
            QCOMPARE(fixture.completions->size(), 1);
            const QVariantMap noNetwork { { "event", "verification.error" }, { "message", "No internat connection" },
                { "reference", QLatin1String(EndToEndFixture::Reference) } };
            QCOMPARE(fixture.completions->first(), noNetwork);
            // The flow was left at the phone input, before any number was sent, so no code may
            // have gone out.
            QCOMPARE(fixture.bodies(Endpoint::SendCodePhone).size(), 0);
            return;
        }
        // The connection comes back before Retry is pressed, so the retry does not run into the
        // same loss.
        fixture.reachability.setReachable(true);
        lost->triggerAction("Retry");
        QVERIFY2(
            fixture.drive([input] { return EndToEndFixture::top() == input && isUserInteractionEnabled(input); }, 10),
            fixture.story());
        // The step goes on where it was and the verification ends as usual.
        QVERIFY(walkTo(Step::Result));
        QVERIFY2(fixture.waitFor<ResultViewController>(), fixture.story());
        // A single send shows that the interruption did not make the kit ask for the code twice.
        QCOMPARE(fixture.bodies(Endpoint::SendCodePhone).size(), 1);
        // Nobody has proceeded from the result screen yet, so the host has heard nothing.
        QVERIFY(fixture.completions->isEmpty());
    }

    void codeWaitsForTheConsent_data()
    {
        QTest::addColumn<QString>("service");
        // The names can differ: the set-up says "email_verify" where the host asks for "email".
        QTest::addColumn<QString>("requested"); // the host's name for the service
        QTest::addColumn<Endpoint>("send");
        QTest::addColumn<Endpoint>("check");
        QTest::newRow("phone") << "phone"
                               << "phone" << Endpoint::SendCodePhone << Endpoint::VerifyCodePhone;
        QTest::newRow("e-mail") << "email_verify"
                                << "email" << Endpoint::SendCodeEmail << Endpoint::VerifyCodeEmail;
    }

    // With the contact from the host the code step comes first, under the consent: no code goes
    // to the person's phone or mailbox before they consent, and one goes once they have.
    void codeWaitsForTheConsent()
    {
        QFETCH(QString, service);
        QFETCH(QString, requested);
        QFETCH(Endpoint, send);
        QFETCH(Endpoint, check);
        // Replaces the two-service set-up from init() before the flow reads it, leaving one
        // service whose contact is already known in masked form.
        fixture.endpoints->setSetup(setupWithServices(
            { service }, { { service, QJsonObject { { "data_to_show", "****3456" }, { "length", 6 } } } }));
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { requested, QVariantMap {} } });
        auto *consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        // The consent is presented over the navigation controller, so the code screen can be at
        // the top of the stack while the consent is what the person sees.
        auto *navigation = qobject_cast<NavigationController *>(consent->presentingViewController());
        QVERIFY(navigation && qobject_cast<VerifyCodeViewController *>(navigation->topViewController()));
        // Gives a send that comes too early the time to happen; looking at once would find none in
        // either case.
        fixture.pass(5);
        QCOMPARE(EndToEndFixture::top(), consent);
        QVERIFY2(fixture.bodies(send).isEmpty(), fixture.story());

        QVERIFY2(fixture.acceptConsent(), fixture.story());
        auto *code = fixture.waitFor<VerifyCodeViewController>();
        QVERIFY2(code, fixture.story());
        // The sends are counted once the countdown runs, not as soon as the screen appears, when
        // the request might still be on its way.
        QVERIFY2(fixture.drive([&] { return code->countdown().isRunning(); }, 10), fixture.story());
        QCOMPARE(fixture.bodies(send).size(), 1);
        fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
        typeCode(code, Code);
        QVERIFY2(fixture.waitFor<ResultViewController>(20), fixture.story());
        QCOMPARE(checkedCodes(check), QStringList { Code });
        // Counted again at the end, so a second send during the typing or the check would show.
        QCOMPARE(fixture.bodies(send).size(), 1);
    }

    // The service decides while the consent still shows over the first step: the result waits
    // for the consent to go, then shows, and the host hears of it.
    void aStatusThatComesUnderTheConsentShowsOnceItGoes()
    {
        fixture.endpoints->setSetup(setupWithServices(
            { "email_verify" }, { { "email_verify", QJsonObject { { "data_to_show", "" }, { "length", 6 } } } }));
        // Set before the start, so the first status poll already finds the decision.
        fixture.endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "email", QVariantMap {} } });
        auto *consent = fixture.waitFor<UserConsentTakingViewController>();
        QVERIFY2(consent, fixture.story());
        // One second more than the polling interval, so that at least one poll falls within the
        // wait.
        fixture.pass(
            DataLoadingScreenViewModelImpl::StatusPollingIntervalSeconds + 1); // the status poll finds the decision
        // Without a poll the next check would prove nothing, since the kit could not have known of
        // the decision yet.
        QVERIFY(fixture.endpoints->requests(Endpoint::VerificationStatus).size() >= 1);
        QCOMPARE(EndToEndFixture::top(), consent);

        consent->toggleCheckBox();
        consent->continueBtn->click();
        auto *result = fixture.waitFor<ResultViewController>(20);
        QVERIFY2(result, fixture.story());
        QVERIFY2(fixture.drive(
                     [result] {
                         return result->isVerificationAccepted() && isUserInteractionEnabled(result->proceedButton())
                             && result->proceedButton()->isVisible();
                     },
                     20),
            fixture.story());
        QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
        QVERIFY2(fixture.driveToEnd(), fixture.story());
        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QString("verification.accepted"));
        QCOMPARE(fixture.completions->first().value("reference").toString(), QLatin1String(EndToEndFixture::Reference));
    }

    // Only the first row has no check: there the decision arrives before a code is typed. In the
    // others the code is typed once.
    void aLateStatusInAnyOrderEndsOnce_data()
    {
        QTest::addColumn<StatusComes>("when");
        QTest::addColumn<int>("codesChecked");
        // clang-format off
        QTest::newRow("under the code screen")    << StatusComes::UnderTheCodeScreen    << 0;
        QTest::newRow("while the code is checked") << StatusComes::WhileTheCodeIsChecked << 1;
        QTest::newRow("proceeding before the check's reply") << StatusComes::BeforeTheCodeIsChecked << 1;
        QTest::newRow("under the result screen")  << StatusComes::UnderTheResult        << 1;
        // clang-format on
    }

    // The status poll may hand the decision to the code screen, to the result screen that waits
    // for it, or to the code screen while the code's check is still on its way (the check's
    // reply then ends the list of services behind a result already shown). Each way the person
    // proceeds once from the result on top and the host hears of it once.
    void aLateStatusInAnyOrderEndsOnce()
    {
        QFETCH(StatusComes, when);
        QFETCH(int, codesChecked);
        fixture.endpoints->setSetup(setupWithServices(
            { "email_verify" }, { { "email_verify", QJsonObject { { "data_to_show", "" }, { "length", 6 } } } }));
        Sim::ServiceEndpoints *endpoints = fixture.endpoints.get();
        // Captures the plain pointer by value, so the copy kept in the handler below does not
        // depend on this function's locals. The endpoints belong to the fixture.
        const auto decide = [endpoints] {
            endpoints->setVerificationStatus({ { "status", "verification.accepted" } });
        };
        if (when == StatusComes::WhileTheCodeIsChecked || when == StatusComes::BeforeTheCodeIsChecked) {
            // The check answers after the next poll has found the decision and handed it on.
            const bool late = when == StatusComes::WhileTheCodeIsChecked;
            // Takes the place of the handler from init(). The decision is made when the check
            // request arrives, which lets a status poll find it before the kit has the check's
            // reply.
            endpoints->setHandler(Endpoint::VerifyCodeEmail, [decide, late](const Sim::Request &) {
                decide();
                Sim::Reply reply = Sim::Reply::json(
                    200, QJsonDocument(QJsonObject { { "error", false }, { "message", "Verified" } }));
                // Three seconds more than a polling interval, in milliseconds, so a poll comes
                // first. If the interval were 5, the reply would take (5 + 3) * 1000 = 8000 ms.
                if (late)
                    reply.delayMs = int((DataLoadingScreenViewModelImpl::StatusPollingIntervalSeconds + 3) * 1000);
                return reply;
            });
        }
        if (when == StatusComes::BeforeTheCodeIsChecked) {
            // Held until the person has proceeded: it comes first, then the request status.
            fixture.simulator.httpServer().setHoldFilter([](const Sim::Request &request) {
                return Sim::ServiceEndpoints::endpointFor(request.method, request.path) == Endpoint::VerifyCodeEmail;
            });
            fixture.simulator.httpServer().setHolding(true);
        }
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "email", QVariantMap {} } });
        QVERIFY2(fixture.acceptConsent(), fixture.story());
        auto *input = fixture.waitFor<PhoneEmailInputViewController>();
        QVERIFY2(input, fixture.story());
        fillIn(input);
        auto *code = fixture.waitFor<VerifyCodeViewController>();
        QVERIFY2(code, fixture.story());
        // No code is typed in this row: the decision alone has to take the person from the code
        // screen to the result.
        if (when == StatusComes::UnderTheCodeScreen) {
            decide();
        } else {
            typeCode(code, Code);
            if (when == StatusComes::UnderTheResult) {
                // The result screen must be up before the decision is made; otherwise this row
                // would be the same as the ones where the code screen gets it.
                QVERIFY2(fixture.waitFor<ResultViewController>(), fixture.story());
                decide();
            }
        }

        ResultViewController *result = nullptr;
        QVERIFY2(fixture.drive(
                     [&result] {
                         // Read again on each try, because the screen on top changes during the
                         // wait; the cast gives null while another screen is there.
                         result = qobject_cast<ResultViewController *>(EndToEndFixture::top());
                         return EndToEndFixture::appeared(result) && result->isVerificationAccepted()
                             && isUserInteractionEnabled(result->proceedButton())
                             && result->proceedButton()->isVisible();
                     },
                     2 * DataLoadingScreenViewModelImpl::StatusPollingIntervalSeconds + 10),
            fixture.story());
        // Longer than the delayed reply (interval + 3), so that reply arrives while the result
        // shows and gets its chance to disturb it. The held row skips this, as its reply comes
        // only after the click.
        if (when != StatusComes::BeforeTheCodeIsChecked)
            fixture.pass(DataLoadingScreenViewModelImpl::StatusPollingIntervalSeconds + 5);
        QVERIFY(fixture.completions->isEmpty());
        // Looked up again, since the top screen may have changed during the wait and the old
        // pointer may no longer be the one shown.
        result = qobject_cast<ResultViewController *>(EndToEndFixture::top());
        QVERIFY2(result && result->isVerificationAccepted(), fixture.story());
        QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
        // Lets the held check reply go after the person has proceeded, the order this row is
        // about. The other rows hold nothing, so it changes nothing for them.
        fixture.simulator.httpServer().setHolding(false);
        QVERIFY2(fixture.driveToEnd(), fixture.story());
        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QString("verification.accepted"));
        QCOMPARE(fixture.completions->first().value("reference").toString(), QLatin1String(EndToEndFixture::Reference));
        // Both the decision and the check's reply can lead to the end of the flow; a single
        // request shows that it ended once.
        QCOMPARE(fixture.bodies(Endpoint::RequestStatus).size(), 1);
        QCOMPARE(checkedCodes(Endpoint::VerifyCodeEmail).size(), codesChecked);
    }
};

QTEST_MAIN(ContactFlowTest)
#include "tst_contactflow.moc"
