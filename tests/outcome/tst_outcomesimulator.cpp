/*
 * Drives the retry, decline and feedback code against a simulated service that answers over
 * loopback HTTP. A test scripts the replies it wants, starts a view model or configures a cell,
 * and waits for the outputs, pictures or recorded requests that follow. The service list, current
 * service and request id are shared state that init() sets anew before each row. Replies arrive
 * through the event loop, so results are awaited with the QTRY macros, while request bodies are
 * read after the replies are known to have come.
 */
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/RetryServiceViewModelImpl.h"
#include "NimbraPro/scenes/outcome/ServiceDeclineReasonCell.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewModelImpl.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "server/ServerFixture.h"
#include "simulator/FlowScenarios.h"
#include "simulator/OutcomeScenarios.h"

#include <QTest>

using namespace NimbraPro;
using Sim::OutcomeScenarios;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

// Notes which next scene was asked for and builds none, so routing can go on without real screens.
class SimulatorBuilders : public RoutingSceneBuilders
{
public:
    QStringList built;
    ViewController *phoneEmailInput(NavigationController *, LanguageSelectionDelegate *) override
    {
        built << QStringLiteral("PhoneEmailInput");
        return nullptr;
    }
    ViewController *supportedDocumentsList(NavigationController *, LanguageSelectionDelegate *) override
    {
        built << QStringLiteral("SupportedDocumentsList");
        return nullptr;
    }
};

// Offers a front address and nothing for the back, so the cell has one picture to load.
class Proofs : public DeclinedProofSource
{
public:
    QString front;
    QString frontProofAddress() const override { return front; }
    QString backProofAddress() const override { return QString(); }
    QString instructionsText() const override { return QString(); }
    void openProofZoom(const QString &) override { }
};

} // namespace

// The retry, decline and feedback steps against the simulator over loopback HTTP.
class OutcomeSimulatorTest : public QObject
{
    Q_OBJECT

private:
    // One simulator serves the whole class; setUp() and tearDown() bracket the single tests.
    ServerFixture fixture;

    // The output handler keeps a reference to the caller's list, so the list has to outlive the
    // view model. The tests declare it first for that reason, as locals are destroyed in reverse
    // order.
    std::unique_ptr<RetryServiceViewModelImpl> retryViewModel(QList<RetryServiceOutput> &outputs)
    {
        // The status goes through the same JSON reading as a real reply instead of being filled in
        // by hand.
        const VerificationStatusModelPtr status = VerificationStatusModel::fromData(
            OutcomeScenarios::declinedStatus({ "document" }, 2, OutcomeScenarios::ReasonForm::Texts, true)
                .toVariantMap());
        auto viewModel = std::make_unique<RetryServiceViewModelImpl>(
            std::make_unique<RetryServiceRouter>(), std::nullopt, status, QString(), QString(), false);
        viewModel->output = [&outputs](const RetryServiceOutput &output) { outputs << output; };
        return viewModel;
    }

private slots:
    // A failure here makes Qt Test skip the remaining tests, which could not reach a service
    // anyway.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        fixture.setUp();
        encryptedId = QStringLiteral("enc-out-1");
        auto document = std::make_shared<ServiceModel>();
        document->key = QStringLiteral("document");
        document->service = ServiceType::document;
        // The document is both the whole list and the current service, so a list with other
        // services in it must have come from a later read.
        ServicesConfiguration::shared().allServices = { document };
        ServicesConfiguration::shared().currentService = document;
    }

    void cleanup()
    {
        // The polling manager is shared by the process; it is reset while the fixture is still up.
        PollingManager::shared().reset();
        fixture.tearDown();
    }

    // The service can word reasons as plain texts or as objects, and both forms have to give the
    // same model.
    void declinedReasons_data()
    {
        QTest::addColumn<OutcomeScenarios::ReasonForm>("form");
        QTest::newRow("texts") << OutcomeScenarios::ReasonForm::Texts;
        QTest::newRow("objects") << OutcomeScenarios::ReasonForm::Objects;
    }

    void declinedReasons()
    {
        QFETCH(OutcomeScenarios::ReasonForm, form);
        // Asked for as face, then document, yet the model is expected to list the document first.
        // Twelve reasons go in for a service and twelve have to come out, so a long list is not
        // cut.
        const VerificationStatusModelPtr status = VerificationStatusModel::fromData(
            OutcomeScenarios::declinedStatus({ "face", "document" }, 12, form, false).toVariantMap());
        QVERIFY(status);
        QCOMPARE(int(status->retryServicesWithReason.size()), 2);
        QCOMPARE(status->retryServicesWithReason.front().key, QStringLiteral("document"));
        QCOMPARE(status->retryServicesWithReason.front().reasons.size(), 12);
        QCOMPARE(
            status->retryServicesWithReason.back().reasons.first(), QStringLiteral("Reason 1: face was not accepted"));
    }

    void retryReplies_data()
    {
        QTest::addColumn<OutcomeScenarios::RetryReply>("reply");
        QTest::addColumn<bool>("continues");
        // clang-format off
        QTest::newRow("error false")   << OutcomeScenarios::RetryReply::ErrorFalse   << true;
        QTest::newRow("error true")    << OutcomeScenarios::RetryReply::ErrorTrue    << false;
        QTest::newRow("error missing") << OutcomeScenarios::RetryReply::ErrorMissing << false;
        QTest::newRow("failed")        << OutcomeScenarios::RetryReply::Failed       << false;
        // clang-format on
    }

    void retryReplies()
    {
        QFETCH(OutcomeScenarios::RetryReply, reply);
        QFETCH(bool, continues);
        // The reply has to be in place before startRetry() sends the request.
        OutcomeScenarios::scriptRetryReply(*fixture.endpoints, reply, 2);
        QList<RetryServiceOutput> outputs;
        auto viewModel = retryViewModel(outputs);
        viewModel->startRetry();
        if (continues) {
            // Going on shows in the next request, the re-read of the verification data, and not in
            // an output.
            QTRY_COMPARE(fixture.endpoints->requests(Endpoint::VerificationData).size(), 1);
        } else {
            QTRY_VERIFY(outputs.contains(RetryServiceOutput::failed));
            // Once the failure has been reported, that re-read must not have been sent.
            QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).size(), 0);
        }
        // The service name travels as an array even for a single service.
        const QJsonObject body = fixture.endpoints->requests(Endpoint::ServiceRetry).first().json().object();
        QCOMPARE(body.value("service_name").toArray(), QJsonArray { "document" });
    }

    // A re-read that fails in transport is asked again after the pause and then goes on.
    void verificationDataReadAgain()
    {
        // Declared before the install, so the builders are still alive when the install is undone
        // at the end of the test.
        SimulatorBuilders builders;
        ScopedInstall<RoutingSceneBuilders> install(&builders);
        QVERIFY(Sim::FlowScenarios::useRealisticSetup(*fixture.endpoints));
        // One scripted failure plus one good answer gives the two requests awaited below.
        OutcomeScenarios::scriptVerificationDataFailures(*fixture.endpoints, 1);
        QList<RetryServiceOutput> outputs;
        auto viewModel = retryViewModel(outputs);
        viewModel->startRetry();
        // The timeout has to cover the pause between the two requests as well as the requests
        // themselves.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.endpoints->requests(Endpoint::VerificationData).size(), 2, 5000);
        QTRY_VERIFY(!ServicesConfiguration::shared().allServices.empty());
        QStringList keys;
        for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices)
            keys << service->key;
        // Sorted, so the comparison does not depend on the order in which the service lists them.
        keys.sort();
        QCOMPARE(keys, (QStringList { "document", "email_verify", "face", "phone" }));
        // A failure that was made good by the second request must not reach the caller.
        QVERIFY(!outputs.contains(RetryServiceOutput::failed));
    }

    void thumbnails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("front") << "front.jpg" << true;
        QTest::newRow("slow") << "slow.jpg" << true;
        // Too large a file and a missing one end alike: no picture, and a spinner that has
        // stopped.
        QTest::newRow("oversize") << "oversize.jpg" << false;
        QTest::newRow("missing") << "none.jpg" << false;
    }

    // Every load ends: the picture shows, or the spinner stops.
    void thumbnails()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        OutcomeScenarios::addThumbnails(fixture.simulator, 300, 0);
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        ServicesConfiguration::shared().selectedProofModel = proof;
        Proofs proofs;
        // mid(1) drops the first character of the path before url() builds the full address.
        proofs.front = fixture.simulator.url(OutcomeScenarios::thumbnailPath(name).mid(1)).toString();
        ServiceDeclineReasonCell cell;
        cell.configure({ "document", { "Blurry" } }, &proofs, false, 300);
        // The spinner must be seen running first; otherwise the wait below would also pass for a
        // load that never began.
        QVERIFY(cell.imageLoader(1)->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!cell.imageLoader(1)->isAnimating(), 10000);
        // Compared with the expected flag in both directions: a failed load has to leave the proof
        // and the view without a picture, not just stop the spinner.
        QCOMPARE(!cell.proofImage(1).isNull(), shown);
        QCOMPARE(!cell.imageView(1)->image().isNull(), shown);
    }

    void feedbackReplies_data()
    {
        QTest::addColumn<OutcomeScenarios::FeedbackReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        // clang-format off
        QTest::newRow("saved")           << OutcomeScenarios::FeedbackReply::Saved          << "Thanks"                                  << false;
        QTest::newRow("refused")         << OutcomeScenarios::FeedbackReply::Refused        << "The reason is too long"                  << true;
        // Two different faults, a reply without a message and one that is not JSON, end in the
        // same general text.
        QTest::newRow("without message") << OutcomeScenarios::FeedbackReply::WithoutMessage << "Something went wrong, please try again." << true;
        QTest::newRow("not JSON")        << OutcomeScenarios::FeedbackReply::NotJson        << "Something went wrong, please try again." << true;
        // clang-format on
    }

    void feedbackReplies()
    {
        QFETCH(OutcomeScenarios::FeedbackReply, reply);
        QFETCH(QString, message);
        QFETCH(bool, error);
        // Loaded before the view model is made, so the phrase is there when the reply arrives.
        PhraseManager::shared().loadPhrases({ QVariantMap { { "phrase_id", "1369" }, { "translation", "Thanks" } } });
        OutcomeScenarios::scriptFeedbackReply(*fixture.endpoints, reply);
        isConsentGiven = true; // what is sent here goes after the person's consent
        UserFeedBackViewModelImpl viewModel(std::make_unique<UserFeedBackRouter>());
        QList<UserFeedBackOutput> outputs;
        viewModel.output = [&outputs](const UserFeedBackOutput &output) { outputs << output; };
        viewModel.key = QStringLiteral("camera");
        viewModel.submitFeedback();
        // The alert marks the end of the exchange; after it the outputs and the message can be
        // read without further waiting.
        QTRY_VERIFY(outputs.contains(UserFeedBackOutput::showAlert));
        // The loading sign has to come before anything else is reported, and the next check makes
        // sure it was taken away again.
        QCOMPARE(outputs.first(), UserFeedBackOutput::loadingActivityOn);
        QVERIFY(outputs.contains(UserFeedBackOutput::loadingActivityOff));
        QCOMPARE(viewModel.popUpMessage, message);
        QCOMPARE(viewModel.errorValue, error);
        // The key set on the view model has to arrive unchanged in the request.
        QCOMPARE(fixture.endpoints->requests(Endpoint::Feedback).first().json().object().value("key").toString(),
            QStringLiteral("camera"));
    }
};

QTEST_MAIN(OutcomeSimulatorTest)
#include "tst_outcomesimulator.moc"
