/*
 * Opens the consent sheet over a plain service screen and drives it by its own buttons and gesture
 * recognizers, with scripted service endpoints behind it and a virtual clock in front. The init
 * step puts settings, phrases and the current service in place and then presents the sheet; tests
 * that need another set-up close it, change the state and present it again. Results are read from
 * the presenter's counters, the request log, the requests the endpoints received and the kit's
 * global flags. Queued and timed work moves when a test runs or advances the clock, while service
 * replies are waited for with a condition.
 */
#include "server/ServerFixture.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/AppLifecycle.h"
#include "NimbraPro/platform/Appearance.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/MappedImage.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/UrlOpener.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingBuilder.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingText.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewModelImpl.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NetworkMonitor.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "support/KitWindow.h"
#include "support/RequestLogCapture.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// The one text that all the failure rows expect, whatever went wrong, so the person is not shown
// the service's own wording such as "Not saved" or "Boom".
const char *const consentFailedMessage = "Something went wrong, please try again.";

// The scene that asked for consent, as the consent scene sees it.
class RecordingPresenter : public QObject, public LanguageClickDelegate
{
public:
    // Counts instead of flags: a callback that comes twice for one action fails the comparison
    // with 1.
    int languageClicks = 0;
    int cancellations = 0;
    int acceptances = 0;
    void languageButtonClicked() override { ++languageClicks; }
    void consentCancelled() override { ++cancellations; }
    void consentAccepted() override { ++acceptances; }
};

// A service screen for the consent screen to lie over.
class ServiceScreen : public ViewController
{
public:
    // The labels are children of the screen, which deletes them. Their fixed places end at y =
    // 190, so the area below stays plain white; the backdrop test relies on that when it samples a
    // point at y = 400.
    ServiceScreen()
    {
        setBackgroundColor(Qt::white);
        auto *title = new QLabel(QStringLiteral("Identity document"), this);
        title->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 22));
        title->setGeometry(24, 80, 342, 40);
        auto *body = new QLabel(QStringLiteral("Choose the document you want to verify with."), this);
        body->setWordWrap(true);
        body->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
        body->setGeometry(24, 130, 342, 60);
    }
};

// The ways an acceptance can fail. The first six let the request go out and spoil the reply or the
// connection; with Offline and NoCurrentService no request is expected at all.
enum class Failure { ErrorTrue, ErrorAsText, NoErrorKey, ServerError, NotJson, Dropped, Offline, NoCurrentService };

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so a
// row starts with a freshly opened, unticked sheet and can change global state without regard to
// the next row.
class ConsentScreenTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object: whether it started is checked once, while its setUp and
    // tearDown run around each test.
    ServerFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<RecordingPresenter> presenter;
    // Also kept across tests, which is why init empties its list of opened addresses.
    FakeUrlOpener opener;
    std::optional<ScopedInstall<UrlOpener>> installOpener; // from init to cleanup
    // Both screens are held by QPointer, which turns null when the object is deleted. That is how
    // the tests tell that a sheet is really gone and not just hidden.
    QPointer<NavigationController> navigation;
    QPointer<UserConsentTakingViewController> consent;

    // Puts a new service screen in a navigation controller and waits until its window is exposed,
    // so that later geometry checks and grabs work on a laid-out window. It replaces the pointer
    // to the earlier navigation, so a test that calls it again closes the old screens first.
    void presentServiceScreen()
    {
        auto *screen = new ServiceScreen;
        navigation = new NavigationController(screen);
        navigation->setNavigationBarHidden(true);
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        QVERIFY(QTest::qWaitForWindowExposed(navigation->window()));
    }

    // Opens a service screen and the consent over it, and leaves the sheet settled. What the sheet
    // reads while it is set up must be in place before this call.
    void presentConsent()
    {
        presentServiceScreen();
        // The cast passes a null result through, so the check below also catches a builder that
        // decided the consent was not due.
        consent = qobject_cast<UserConsentTakingViewController *>(
            UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()));
        QVERIFY(consent);
        // Work that is already due goes first, then virtual time moves on by 0.3 for what was
        // timed. Without this the tests would look at a sheet still on its way up.
        clock->runDue();
        clock->advance(0.3);
    }

    static void closeScreens() { closeKitWindows(); }

    // Being alive is not enough: the sheet must also be what the navigation presents, so one that
    // is being dismissed but not yet deleted does not count as shown. The null checks come first
    // because either pointer may have cleared itself.
    bool consentShown() const { return consent && navigation && navigation->presentedViewController() == consent; }

    // What the user sees right now, when snapshots are asked for.
    void snapshot(const QString &name)
    {
        // Without the variable the method returns before it touches the clock, so an ordinary run
        // keeps its timing. With it, each snapshot moves virtual time on by 0.5, and a test must
        // hold either way. For the folder "out" and the name "rtl" the picture is
        // out/consent-rtl.png.
        const QString folder = qEnvironmentVariable("NIMBRA_CONSENT_SNAPSHOTS");
        if (folder.isEmpty())
            return;
        clock->advance(0.5);
        // Lets pending layout and paint events through before the window is grabbed.
        QCoreApplication::processEvents();
        QVERIFY(navigation->window()->grab().save(folder + "/consent-" + name + ".png"));
    }

    // The tick states logged so far, as text and in log order. Opening the sheet and ticking once
    // gives "false", "true"; a record without the key would show up as an empty string and fail
    // the comparison.
    QList<QString> preConsentLogs() const
    {
        QList<QString> values;
        for (const QJsonObject &record : fixture.recordsWithCode(QStringLiteral("KQMOB68")))
            values << ServerFixture::details(record).toObject().value("pre_consentAccepted").toString();
        return values;
    }

    // Toggles the box, so a second call unticks it. The due work is run at once so that callers
    // see the new state.
    void tick()
    {
        consent->privacyPolicyClickButton->click();
        clock->runDue();
    }

    // Taps the text at the middle of the character at `index` of its text.
    void tapTextAt(int index)
    {
        // Takes the cursor's place before and after the character and aims halfway between: left
        // edges at 100 and 108 give x = 104. Both places must be on the same line of the wrapped
        // text, otherwise the middle falls somewhere else.
        QTextEdit *text = consent->termsAndConditionTextView;
        QTextCursor cursor(text->document());
        cursor.setPosition(index);
        const QRect before = text->cursorRect(cursor);
        cursor.setPosition(index + 1);
        const QRect after = text->cursorRect(cursor);
        const QPointF middle((before.left() + after.left()) / 2.0, before.center().y());
        // The cursor rectangles are in the viewport's coordinates, while the recognizer is fired
        // with a point in the text view's own, hence the mapping.
        consent->textTapRecognizer->fire(text->viewport()->mapTo(text, middle.toPoint()));
        clock->runDue();
    }

private slots:
    // Runs once before all tests. If the server did not start, Qt Test skips the rest instead of
    // letting each test fail on its own.
    void initTestCase()
    {
        QVERIFY2(fixture.started, qPrintable(fixture.startError));
        registerBundleFonts();
    }

    // Builds the whole state anew and presents the sheet last, because the sheet takes its
    // settings, texts and service from what is in place when it opens.
    void init()
    {
        fixture.setUp();
        defaults = std::make_unique<TemporaryDefaults>();
        clock = std::make_unique<VirtualClock>();
        applyAppSettings({});
        installOpener.emplace(&opener);
        // The opener outlives the test, so addresses opened by the test before would otherwise be
        // counted in this one.
        opener.openedUrls.clear();
        presenter = std::make_unique<RecordingPresenter>();
        // Three different values, so that a mix-up shows: the token comes back in the
        // Authorization header, the encrypted id as request_id in the posted body, and the
        // reference as request_id in the log records.
        accessToken = QStringLiteral("token-consent");
        encryptedId = QStringLiteral("enc-consent-1");
        requestReference = QStringLiteral("host-reference-7");
        PhraseManager::shared().loadPhrases(QVariantList {
            QVariantMap { { "phrase_id", "3233" }, { "translation", "Consent declaration" } },
            QVariantMap { { "phrase_id", "3563" },
                { "translation",
                    "I confirm that I am at least {0} years old and agree that my personal "
                    "data and images are processed to verify my identity, as described in the" } },
            QVariantMap { { "phrase_id", "510" }, { "translation", "Privacy Policy" } },
            QVariantMap { { "phrase_id", "3555" }, { "translation", "Continue" } },
            QVariantMap { { "phrase_id", "289" }, { "translation", "Cancel" } },
            QVariantMap { { "phrase_id", "3556" }, { "translation", "Yes, cancel" } },
            QVariantMap { { "phrase_id", "3352" },
                { "translation", "Cancelling ends your verification. Tap again to confirm." } },
            QVariantMap { { "phrase_id", "1304" }, { "translation", "No internet" } },
            QVariantMap { { "phrase_id", "2805" }, { "translation", "Check your connection and try again." } },
        });
        // The list and the current service share one object, so a test that changes the kind
        // through currentService changes the entry in the list too.
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        presentConsent();
    }

    // Also runs after a failed test, so it must cope with a sheet that is already gone. The
    // screens close first, because the sheet was given the presenter as a raw pointer and the
    // presenter has to outlive it; the clock goes after them.
    void cleanup()
    {
        closeScreens();
        installOpener.reset();
        Appearance::shared().reset();
        presenter.reset();
        clock.reset();
        defaults.reset();
        fixture.tearDown();
    }

    void theScreenOpensUntickedOverThePresenter()
    {
        QVERIFY(consentShown());
        // This style keeps the presenter's screen in place underneath, where the sheet's backdrop
        // can show it.
        QCOMPARE(consent->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverCurrentContext);
        QCOMPARE(consent->consentHeadingLabel->text(), QString("Consent declaration"));
        QVERIFY(consent->termsAndConditionTextView->toPlainText().startsWith("I confirm that I am at least 16 years"));
        QVERIFY(consent->termsAndConditionTextView->toPlainText().endsWith(" Privacy Policy."));
        // The sentence's text area reads as the sentence, not as the sheet's title.
        QAccessibleInterface *sentence = QAccessible::queryAccessibleInterface(consent->termsAndConditionTextView);
        QVERIFY(sentence);
        QCOMPARE(sentence->text(QAccessible::Name), consent->termsAndConditionTextView->toPlainText());
        QCOMPARE(consent->continueBtn->text(), QString("Continue"));
        QCOMPARE(consent->cancelBtn->text(), QString("Cancel"));
        // No language has been selected here, and the label falls back to "En".
        QCOMPARE(consent->langNameLabel->text(), QString("En"));
        QVERIFY(!consent->isCheckBoxTicked());
        QVERIFY(!consent->continueBtn->isEnabled());
        QCOMPARE(preConsentLogs(), QList<QString> { "false" });
        // The screen says the flow ends as cancelled until the service accepts.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("event").toString(),
            QString("verification.cancelled"));
        QCOMPARE(fixture.recordsWithCode("KQMOB22").size(), 1);
        // The card sits at the bottom, whole, above the footer's strip.
        const QRect card = consent->topContentView->geometry().translated(consent->mainView->pos());
        // QRect::bottom() is top + height - 1, so a card flush with the lower edge of a sheet 844
        // high ends at 843.
        QCOMPARE(card.bottom(), consent->height() - 1);
        // The constraint must equal the card's laid-out height; a smaller value would cut the card
        // off and a larger one leave a gap.
        QCOMPARE(consent->mainViewHeight->constant(), double(consent->topContentView->height()));
        QVERIFY(card.top() > 100);
        const QRect buttons = consent->continueBtn->geometry().translated(
            consent->continueBtn->parentWidget()->mapTo(consent, QPoint()));
        QVERIFY(buttons.bottom() < consent->height() - int(UserConsentTakingViewController::FooterOffset));
        snapshot("unticked");

        tick();
        QVERIFY(consent->isCheckBoxTicked());
        clock->runDue();
        QVERIFY(consent->continueBtn->isEnabled());
        // The tick is drawn by setting an image on the box: a null image is the unticked state.
        QVERIFY(!consent->policyCheckBoxImg->image().isNull());
        QCOMPARE(preConsentLogs(), (QList<QString> { "false", "true" }));
        snapshot("ticked");

        tick();
        clock->runDue();
        QVERIFY(!consent->continueBtn->isEnabled());
        QVERIFY(consent->policyCheckBoxImg->image().isNull());
        // Each change adds one record after the one from opening, so the history grows and nothing
        // already logged is replaced.
        QCOMPARE(preConsentLogs(), (QList<QString> { "false", "true", "false" }));
    }

    void anEndingApplicationLogsTheScreenItWasOn_data()
    {
        QTest::addColumn<ServiceType>("kind");
        QTest::addColumn<QString>("logged");
        // clang-format off
        QTest::newRow("face")            << ServiceType::face        << "KQMOB10 |  | UI: Face UserConsentTaking Screen";
        QTest::newRow("document")        << ServiceType::document    << "KQMOB10 |  | UI: Document UserConsentTaking Screen";
        QTest::newRow("second document") << ServiceType::documentTwo << "KQMOB10 |  | UI: Doc2 UserConsentTaking Screen";
        QTest::newRow("consent")         << ServiceType::consent     << "KQMOB10 |  | UI: Consent UserConsentTaking Screen";
        QTest::newRow("address")         << ServiceType::address     << "KQMOB10 |  | UI: Address UserConsentTaking Screen";
        // A kind without a screen name of its own still gets its record; just the text after the
        // code stays empty.
        QTest::newRow("phone")           << ServiceType::phone       << "KQMOB10 |  | ";
        // clang-format on
    }

    // Ends the application while the sheet is up and checks the one record this leaves.
    void anEndingApplicationLogsTheScreenItWasOn()
    {
        QFETCH(ServiceType, kind);
        QFETCH(QString, logged);
        // The kind is changed after the sheet was presented, so the logged name has to come from
        // the service as it is at the end, not from a value kept at set-up.
        ServicesConfiguration::shared().currentService->service = kind;
        FakeAppLifecycle lifecycle;
        ScopedInstall<AppLifecycle> installLifecycle(&lifecycle);
        // Makes sure the single record found below comes from the termination and not from opening
        // the sheet.
        QVERIFY(fixture.recordsWithCode("KQMOB10").isEmpty());
        lifecycle.fireWillTerminate();
        const QList<QJsonObject> records = fixture.recordsWithCode("KQMOB10");
        QCOMPARE(records.size(), 1);
        QCOMPARE(RequestLogCapture::line(records.first()), logged);
        QCOMPARE(records.first().value("request_id").toString(), QStringLiteral("host-reference-7"));
    }

    void acceptancePostsTheConsentAndCloses()
    {
        // Needed first: Continue is disabled until the box is ticked, and Qt ignores click() on a
        // disabled button.
        tick();
        consent->continueBtn->click();
        // Checked right after the tap, before the reply: the sheet is already locked, so a second
        // tap cannot send the consent twice.
        QVERIFY(!isUserInteractionEnabled(consent));
        QVERIFY(waitUntil([this] { return presenter->acceptances == 1; }));

        const QList<Sim::Request> posts = fixture.endpoints->requests(Endpoint::UserConsent);
        QCOMPARE(posts.size(), 1);
        // The comparison covers the whole body, so an extra field fails it too. The status goes
        // out as the text "1", not as a number.
        QCOMPARE(posts.first().json().object(),
            (QJsonObject { { "request_id", "enc-consent-1" }, { "consent_status", "1" }, { "source", "user" } }));
        QCOMPARE(posts.first().header("Authorization"), QByteArray("Bearer token-consent"));
        QVERIFY(isConsentGiven);
        // The body, then the reply.
        const QList<QJsonObject> logged = fixture.recordsWithCode("KQMOB69");
        QCOMPARE(logged.size(), 2);
        QCOMPARE(ServerFixture::details(logged.at(0)).toObject().value("consent_status").toString(), QString("1"));
        // The default of true makes a missing or non-boolean "error" fail here, so the logged
        // reply must say false outright.
        QCOMPARE(ServerFixture::details(logged.at(1)).toObject().value("error").toBool(true), false);

        // Gives the dismissal time to finish; the null pointer below then shows that the sheet was
        // deleted.
        clock->advance(0.5);
        QVERIFY(!consent);
        QVERIFY(!navigation->presentedViewController());
        QCOMPARE(presenter->cancellations, 0);
        // Consent is given for the rest of the verification: no presenter shows it again.
        QVERIFY(!UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()));
    }

    void anAlertDoesNotKeepTheAnsweredConsent_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("network alert") << true;
        QTest::newRow("cancel question") << false;
    }

    // The reply comes while an alert shows over the consent: the alert goes, then the consent.
    void anAlertDoesNotKeepTheAnsweredConsent()
    {
        QFETCH(bool, network);
        tick();
        consent->continueBtn->click();
        if (network)
            NotificationCenter::defaultCenter().post(QLatin1String(InternetNotConnectedPresentedNotification));
        else
            consent->swipeRecognizer->fire();
        // Three turns of due work bring the alert up before the reply is waited for, so that the
        // reply finds it in the way.
        for (int turn = 0; turn < 3; ++turn)
            clock->runDue();
        // A QPointer again, to see below that the alert itself was deleted.
        QPointer<AlertController> alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->presentingViewController(), consent.data());
        QVERIFY(waitUntil([this] { return presenter->acceptances == 1; }));
        clock->advance(0.5);
        QVERIFY(!alert);
        QVERIFY(!consent);
        QVERIFY(!navigation->presentedViewController());
        // Taking down the cancel question because the reply came must not count as an answer to
        // it.
        QCOMPARE(presenter->cancellations, 0);
    }

    void aFailedConsentEndsAsAnError_data()
    {
        QTest::addColumn<Failure>("failure");
        // How many requests the service should see. It is 0 where the failure is noticed before
        // sending, and a lower bound for the dropped connection.
        QTest::addColumn<int>("posts");
        QTest::newRow("error true") << Failure::ErrorTrue << 1;
        QTest::newRow("error as text true") << Failure::ErrorAsText << 1;
        QTest::newRow("no error key") << Failure::NoErrorKey << 1;
        QTest::newRow("server error") << Failure::ServerError << 1;
        QTest::newRow("body not json") << Failure::NotJson << 1;
        QTest::newRow("connection dropped") << Failure::Dropped << 1;
        QTest::newRow("offline") << Failure::Offline << 0;
        QTest::newRow("no current service") << Failure::NoCurrentService << 0;
    }

    // Nothing may go on without the consent recorded: once the person has read the alert, the
    // verification ends, and the host hears of the error, not of a cancel.
    void aFailedConsentEndsAsAnError()
    {
        QFETCH(Failure, failure);
        QFETCH(int, posts);
        using Reply = Sim::Reply;
        switch (failure) {
        case Failure::ErrorTrue:
            fixture.endpoints->script(Endpoint::UserConsent, Sim::ServiceEndpoints::errorReply("Not saved"));
            break;
        case Failure::ErrorAsText:
            // The flag sent as the text "true" instead of a boolean still has to count as an
            // error.
            fixture.endpoints->script(
                Endpoint::UserConsent, Reply::json(200, QJsonDocument(QJsonObject { { "error", "true" } })));
            break;
        case Failure::NoErrorKey:
            // A status of 200 and a friendly message are not enough: without the "error" key the
            // consent counts as not recorded.
            fixture.endpoints->script(
                Endpoint::UserConsent, Reply::json(200, QJsonDocument(QJsonObject { { "message", "Saved" } })));
            break;
        case Failure::ServerError:
            fixture.endpoints->script(Endpoint::UserConsent, Sim::ServiceEndpoints::errorReply("Boom", 500));
            break;
        case Failure::NotJson:
            fixture.endpoints->script(Endpoint::UserConsent, Sim::ServiceEndpoints::nonJsonReply());
            break;
        case Failure::Dropped:
            // The network stack may send the request once more on a fresh connection.
            fixture.endpoints->script(Endpoint::UserConsent, Reply::dropped(), 0);
            break;
        case Failure::Offline:
            fixture.reachability.setReachable(false);
            break;
        case Failure::NoCurrentService:
            // Removed after the sheet has opened, so the tap on Continue is what meets the missing
            // service. The next init puts a new one in place.
            ServicesConfiguration::shared().currentService.reset();
            break;
        }

        tick();
        consent->continueBtn->click();
        QVERIFY(waitUntil([] { return AlertController::topmost() != nullptr; }));
        AlertController *alert = AlertController::topmost();
        QCOMPARE(alert->attributedTitle()->text, QString("Error"));
        QCOMPARE(alert->message(), QString(consentFailedMessage));
        QCOMPARE(alert->actionTitles(), QStringList { "OK" });
        if (failure == Failure::Dropped)
            QVERIFY(fixture.endpoints->requests(Endpoint::UserConsent).size() >= posts);
        else
            QCOMPARE(fixture.endpoints->requests(Endpoint::UserConsent).size(), posts);
        // While the alert is up nothing has been decided: consent is not given, the sheet stays
        // and can be used again, and the verification is not yet finished.
        QVERIFY(!isConsentGiven);
        QCOMPARE(presenter->acceptances, 0);
        QVERIFY(consentShown());
        QVERIFY(isUserInteractionEnabled(consent));
        QVERIFY(!isVerificationFinished);
        clock->advance(0.5);
        // The person's OK is what ends the verification. Time is advanced before it so the alert
        // is fully up, and after it so the sheet can go.
        QVERIFY(alert->triggerAction("OK"));
        clock->advance(0.5);
        QVERIFY(isVerificationFinished);
        QVERIFY(!consent);
        QCOMPARE(presenter->cancellations, 0);
        // Opening the sheet had set this event to "verification.cancelled", so the failure must
        // overwrite it or the host would hear of a cancel.
        QCOMPARE(
            CompletionConfiguration::shared().completionDictionaryData.value("event"), QVariant("verification.error"));
    }

    // The first tap unfolds the warning and renames the button, and the second one cancels. Across
    // tap, tick, tap, tap the cancellation count reads 0, 0, 0, 1, because the tick starts the
    // sequence over.
    void cancellingTakesTwoTaps()
    {
        consent->cancelBtn->click();
        QCOMPARE(consent->heightConstraintCancel->constant(), 40.0);
        QCOMPARE(consent->bottomSpaceCancel->constant(), 15.0);
        QVERIFY(consent->cancelWarningTopView->isVisible());
        QCOMPARE(consent->cancelBtn->text(), QString("Yes, cancel"));
        QCOMPARE(presenter->cancellations, 0);
        snapshot("cancel-warning");

        // Ticking the box takes the warning back; the next tap warns again.
        tick();
        QCOMPARE(consent->heightConstraintCancel->constant(), 0.0);
        QVERIFY(!consent->cancelWarningTopView->isVisible());
        consent->cancelBtn->click();
        QCOMPARE(presenter->cancellations, 0);
        QCOMPARE(consent->heightConstraintCancel->constant(), 40.0);

        consent->cancelBtn->click();
        QCOMPARE(presenter->cancellations, 1);
        clock->advance(0.5);
        QVERIFY(!consent);
        // Cancelling posts nothing to the consent endpoint; the presenter is told instead.
        QVERIFY(fixture.endpoints->requests(Endpoint::UserConsent).isEmpty());
    }

    // A service that sends no phrase for the sheet's title or buttons: the kit's own texts show,
    // and are the names assistive technology reads, so Cancel and Continue stay told apart.
    void theKitsOwnTextsStandInForMissingPhrases()
    {
        // The sheet from init already carries the service's phrases, so it is closed and a new one
        // opened after the phrases are emptied.
        closeScreens();
        PhraseManager::shared().loadPhrases(QVariantList {});
        presentConsent();
        QVERIFY(consentShown());
        clock->advance(0.5);
        // Gives an empty name when the widget has no accessible interface, so a missing one fails
        // the comparison instead of crashing the test.
        const auto named = [](QWidget *widget) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
            return node ? node->text(QAccessible::Name) : QString();
        };
        // This is the text that proves the fallback: the service's phrase was "Consent
        // declaration", whereas the button texts are the same in both sources.
        QCOMPARE(consent->consentHeadingLabel->text(), QString("Your consent"));
        QCOMPARE(consent->continueBtn->text(), QString("Continue"));
        QCOMPARE(named(consent->continueBtn), QString("Continue"));
        QCOMPARE(consent->cancelBtn->text(), QString("Cancel"));
        QCOMPARE(named(consent->cancelBtn), QString("Cancel"));
        consent->cancelBtn->click();
        QCOMPARE(consent->cancelBtn->text(), QString("Yes, cancel"));
        // The accessible name must follow the new text, or a screen reader would still announce
        // "Cancel" for the tap that really cancels.
        QCOMPARE(named(consent->cancelBtn), QString("Yes, cancel"));
    }

    // A swipe is easily made by accident, so it leads to a question first. One Confirm is then
    // enough, without the two taps the button takes.
    void aSwipeAsksBeforeCancelling()
    {
        consent->swipeRecognizer->fire();
        clock->advance(0.5);
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QVERIFY(alert->triggerAction("Confirm"));
        clock->advance(0.5);
        QCOMPARE(presenter->cancellations, 1);
        QVERIFY(isVerificationFinished);
        QVERIFY(!consent);
    }

    void aClientBuildHasNoCancel()
    {
        // The setting is read when the screen is set up.
        closeScreens();
        applyAppSettings({ { "dravenk_global", true } });
        presentConsent();
        QVERIFY(consent->cancelBtn->isHidden());
        // Hiding the button would not be enough: the swipe is the other way to cancel, and it must
        // not even raise the question.
        consent->swipeRecognizer->fire();
        clock->advance(0.5);
        QVERIFY(!AlertController::topmost());
        QCOMPARE(presenter->cancellations, 0);
    }

    void theLanguageSwitcherHandsOver()
    {
        consent->languageTapRecognizer->fire();
        // The presenter hears of the tap at once, before virtual time moves; the sheet closes
        // afterwards.
        QCOMPARE(presenter->languageClicks, 1);
        clock->advance(0.5);
        QVERIFY(!consent);
        // Leaving for the language choice is neither an answer nor a cancel, so consent remains
        // ungiven.
        QCOMPARE(presenter->cancellations, 0);
        QVERIFY(!isConsentGiven);
    }

    void tapsOnTheTextTickOrOpenThePolicy()
    {
        const QString text = consent->termsAndConditionTextView->toPlainText();
        const int link = int(text.indexOf("Privacy Policy"));
        // "Privacy " is 8 characters long, so 9 hits the "o" of "Policy". Further down, link + 2
        // hits the "i" of "Privacy": both words belong to the link.
        tapTextAt(link + 9); // "Policy"
        QCOMPARE(opener.openedUrls, QList<QUrl> { ServiceSettings::shared().url(ServiceSettings::PrivacyPolicyUrl) });
        QVERIFY(!consent->isCheckBoxTicked());

        // A tap on the sentence outside the link ticks the box and opens nothing, so the address
        // count stays at 1.
        tapTextAt(int(text.indexOf("identity")));
        QVERIFY(consent->isCheckBoxTicked());
        QCOMPARE(opener.openedUrls.size(), 1);

        // Offline the policy stays closed and the user is told.
        fixture.reachability.setReachable(false);
        tapTextAt(link + 2);
        clock->advance(0.5);
        AlertController *alert = AlertController::topmost();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("No internet"));
        QCOMPARE(alert->message(), QString("Check your connection and try again."));
        QCOMPARE(opener.openedUrls.size(), 1);
        // The refused link tap must not fall through to the tick: the box keeps the state from the
        // tap before.
        QVERIFY(consent->isCheckBoxTicked());
    }

    // Covers the builder's decisions in turn: already shown, switched off by the setting, and an
    // alert in the way.
    void presentersShowItOnlyWhileDue()
    {
        // Asked again while shown: the screen that is there stays.
        QCOMPARE(UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()), consent.data());
        closeScreens();

        // The old navigation went with the closed screens, so a new one is needed to present from.
        presentServiceScreen();
        removeConsentScreenEnabled = true;
        QVERIFY(!UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()));
        // Put back so that the last part is refused or allowed because of the alert alone.
        removeConsentScreenEnabled = false;

        // An alert on the presenter goes first.
        showOKAlert(navigation, "Note", "Something to read");
        // The alert must really be up before the consent is asked for; otherwise there would be
        // nothing to clear away.
        clock->advance(0.5);
        QVERIFY(AlertController::topmost());
        consent = qobject_cast<UserConsentTakingViewController *>(
            UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()));
        QVERIFY(consent);
        clock->advance(0.5);
        QVERIFY(!AlertController::topmost());
        QVERIFY(consentShown());
    }

    // The declaration shows when the texts are customised, one is configured and the language is
    // not "ar". The rows break one of these conditions at a time, and an unselected language
    // behaves like English.
    void theClientDeclarationFollowsTheLanguage_data()
    {
        QTest::addColumn<bool>("customised");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<bool>("shown");
        // Written as UTF-8 escapes, so the string is the same whatever encoding the compiler
        // assumes for the source.
        const QString arabic = QString::fromUtf8("\xD8\xA3\xD9\x82\xD8\xB1 \xD8\xA8\xD8\xA3\xD9\x86\xD9\x86\xD9\x8A "
                                                 "\xD8\xA3\xD9\x88\xD8\xA7\xD9\x81\xD9\x82");
        QTest::newRow("customised, English") << true << "en" << arabic << true;
        QTest::newRow("customised, no language") << true << "" << arabic << true;
        QTest::newRow("customised, Arabic") << true << "ar" << arabic << false;
        QTest::newRow("customised, none configured") << true << "en"
                                                     << "" << false;
        QTest::newRow("standard text") << false << "en" << arabic << false;
    }

    void theClientDeclarationFollowsTheLanguage()
    {
        QFETCH(bool, customised);
        QFETCH(QString, language);
        QFETCH(QString, declaration);
        QFETCH(bool, shown);
        closeScreens();
        // Set while no sheet is open, since the new sheet picks its sentence and its declaration
        // when it is set up.
        consentScreenTextCustomizations = customised;
        QVERIFY(ServiceSettings::shared().setValue(ServiceSettings::ClientDeclarationArabic, declaration));
        // Added to the phrases init loaded. It is there in the "standard text" row too, where the
        // sheet must leave it unused.
        PhraseManager::shared().phrasesArray.push_back(
            { "3667", "I agree to the bank's terms for this verification and the" });
        // An empty language leaves no model selected, which is a different case from a model with
        // an empty code.
        if (!language.isEmpty()) {
            selectedLanguage = std::make_shared<LanguageModel>();
            selectedLanguage->isoCode = language;
            selectedLanguage->float_ = language == "ar" ? "right" : "left";
        }
        presentConsent();
        clock->runDue();
        QCOMPARE(!consent->zumqLabel->isHidden(), shown);
        // A hidden label must also give up its space: with the gap and the height both at 0 the
        // buttons move up against the consent text.
        QCOMPARE(consent->zumqTopSpace->constant(), shown ? 6.0 : 0.0);
        QCOMPARE(consent->heightForTheZUMQLabel->constant() > 0, shown);
        QCOMPARE(consent->termsAndConditionTextView->toPlainText().startsWith("I agree to the bank's"), customised);
        // The label shows the code with a capital, so "ar" reads "Ar".
        QCOMPARE(consent->langNameLabel->text(), language.isEmpty() ? QString("En") : capitalizedWords(language));
        if (shown) {
            QVERIFY(consent->zumqLabel->text().contains(declaration));
            // The declaration lies between the consent text and the buttons.
            const int declarationTop = consent->zumqLabel->mapTo(consent, QPoint()).y();
            QVERIFY(declarationTop > consent->termsAndConditionTextView->mapTo(consent, QPoint()).y());
            QVERIFY(
                declarationTop + consent->zumqLabel->height() <= consent->continueBtn->mapTo(consent, QPoint()).y());
            snapshot("declaration");
        }
    }

    // The screen under the consent may still be filling itself when the consent comes up
    // (the requirements list arrives a moment later): the backdrop shows it once it has.
    void backdropShowsWhatTheScreenUnderneathFillsInLater()
    {
        closeScreens();
        presentServiceScreen();
        auto *screen = navigation->topViewController();
        // The queued work writes to this local by reference, so it has to run before the function
        // returns; the advance of 1.0 below sees to that, as the delay is 0.2.
        QPointer<QWidget> late;
        MainQueue::asyncAfter(0.2, [&late, screen] {
            late = new QWidget(screen);
            late->setAutoFillBackground(true);
            QPalette palette = late->palette();
            palette.setColor(QPalette::Window, Qt::black);
            late->setPalette(palette);
            // A black area from y = 300 to 500 over the full width of 390, on a screen that is
            // white there.
            late->setGeometry(0, 300, 390, 200);
            late->show();
        });
        consent = qobject_cast<UserConsentTakingViewController *>(
            UserConsentTakingBuilder::presentIfDue(navigation, presenter.get()));
        QVERIFY(consent);
        clock->runDue();
        clock->advance(1.0);
        QVERIFY(late);
        auto *backdrop = consent->findChild<ImageView *>(QStringLiteral("blurredViewSnapshot"));
        QVERIFY(backdrop);
        const QImage still = backdrop->image();
        QVERIFY(!still.isNull());
        // A picture of the whole screen: in memory the kit maps itself, not the host's heap.
        QVERIFY(MappedImage::isMapped(still));
        // The image may hold several pixels per point: at a ratio of 2 the point (195, 400) is the
        // pixel (390, 800). That point is the middle of the late area, well away from its edges,
        // and would not be black in a picture taken before the area appeared.
        const double scale = still.devicePixelRatio();
        QCOMPARE(QColor(still.pixel(int(195 * scale), int(400 * scale))), QColor(Qt::black));
    }

    // Mirroring has to reach the layout, the paragraph format and the heading's alignment, which
    // are checked one by one because a widget's layout direction does not by itself prove the
    // others.
    void aRightToLeftLanguageAlignsTheText()
    {
        closeScreens();
        selectedLanguage = std::make_shared<LanguageModel>();
        selectedLanguage->isoCode = "ar";
        selectedLanguage->float_ = "right";
        applyLanguageDirectionAppearance(); // as the data-loading screen does for the set-up
        presentConsent();
        clock->runDue();
        QCOMPARE(consent->layoutDirection(), Qt::RightToLeft);
        // The check box moves to the right of the text.
        QVERIFY(consent->policyCheckBoxImg->mapTo(consent, QPoint()).x()
            > consent->termsAndConditionTextView->mapTo(consent, QPoint()).x());
        snapshot("rtl");
        const QTextBlockFormat paragraph = consent->termsAndConditionTextView->document()->begin().blockFormat();
        QVERIFY(paragraph.alignment().testFlag(Qt::AlignRight));
        QVERIFY(consent->consentHeadingLabel->alignment().testFlag(Qt::AlignRight));
        QCOMPARE(consent->langNameLabel->text(), QString("Ar"));
    }

    // With no footer the strip reserved for it is free, so the buttons use a fixed bottom space of
    // 30 instead, and no footer view may be left among the sheet's children.
    void withoutTheFooterTheButtonsMoveDown()
    {
        closeScreens();
        whiteLabelSolutionEnabled = true; // no custom logo: no footer
        presentConsent();
        QVERIFY(isFooterHidden);
        QCOMPARE(consent->bottomSpaceForButtons->constant(), 30.0);
        QVERIFY(!consent->findChild<PoweredByNimbraProView *>());
    }
};

// Makes the main function, with the application object the widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ConsentScreenTest)
#include "tst_consentscreen.moc"
