#include "EndToEndFixture.h"
#include "FaultTable.h"
#include "FlowUser.h"
#include "ServiceRig.h"

#include "NimbraPro/platform/DeviceProfile.h"
#include "simulator/OCRScenarios.h"

#include <QJsonArray>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <cmath>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using FaultTable::Fault;
using FaultTable::Outcome;
using Sim::ReplyFault;
using Sim::StatefulVerification;

namespace {

// The requests of a document taken automatically, read and checked on the OCR form, in the
// order the flow sends them after the set-up.
enum class Request {
    Upload, // the proof
    ServiceStatus,
    OcrStatus, // whether the document has been read
    OcrData, // the checked form
    StatusPoll, // the verification status the result waits for
    RequestStatus, // asked when the user goes on from the result
};

// What goes wrong with the auto-capture service's socket.
enum class SocketFault {
    NoVerdicts, // frames are read but never answered
    ClosedOnEveryFrame, // each connection closes on its first frame
    FrameServerSilent, // the frame server's connection never opens
};

const char *requestName(Request request)
{
    switch (request) {
    case Request::Upload:
        return "upload";
    case Request::ServiceStatus:
        return "service status";
    case Request::OcrStatus:
        return "OCR status";
    case Request::OcrData:
        return "OCR data";
    case Request::StatusPoll:
        return "status poll";
    case Request::RequestStatus:
        return "request status";
    }
    return "";
}

QList<Endpoint> endpointsOf(Request request)
{
    switch (request) {
    case Request::Upload:
    case Request::OcrData:
        return { Endpoint::ApiRoot };
    case Request::ServiceStatus:
        return { Endpoint::ServiceStatus };
    case Request::OcrStatus:
        return { Endpoint::OcrStatus };
    case Request::StatusPoll:
        return { Endpoint::VerificationStatus };
    case Request::RequestStatus:
        return { Endpoint::RequestStatus };
    }
    return {};
}

QJsonObject documentWithForm()
{
    const QJsonObject step { { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "0" },
        { "backside_proof_required", "0" }, { "supported_types", QJsonArray { "id_card" } }, { "show_ocr_form", "1" },
        { "ocr_inputs", Sim::OCRScenarios::documentInputs() } };
    return setupWithServices({ "document" }, { { "document", step } });
}

// A card in a hand: never quite still, which the camera screen takes as someone about to
// press its capture button (a picture that stands still hides it). Of the camera's own size,
// so each frame is handed on as it is instead of cropped into a copy.
QList<QImage> cardInAHand()
{
    const DeviceProfile &profile = DeviceProfile::current();
    const int width = 720;
    const int height = int(std::lround(width * double(profile.height) / profile.width));
    QList<QImage> frames;
    for (int shift = 0; shift < 9; ++shift) {
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(QColor(30, 30, 30));
        QPainter painter(&frame);
        painter.fillRect(QRect(100 + 8 * shift, 480 + 30 * shift, 520, 330), QColor(200, 210, 230));
        frames.append(frame);
    }
    return frames;
}

// Enough for the camera screen's checks (a sample every 0.4 s), few enough to keep rows quick.
constexpr double CameraFramesPerSecond = 3;
constexpr double VerdictLatency = 0.6;

const QVariantMap Accepted { { "error", false }, { "event", "verification.accepted" },
    { "reference", EndToEndFixture::Reference }, { "message", "Status of the request" } };

} // namespace

// Every request of a document service after the set-up, under every fault the simulator
// plays, ends in a defined screen or the host's payload: (request x fault -> outcome).
class CaptureFaultsTest : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fixture;
    std::unique_ptr<ServiceRig> rig;
    std::unique_ptr<FlowUser> user;
    qsizetype rootRequestsRead = 0;
    int forms = 0;

    // The table.
    static Outcome expected(Request request, const Fault &fault)
    {
        const bool offline = fault.kind == Fault::Offline;
        const ReplyFault reply = fault.reply;
        switch (request) {
        case Request::Upload:
            if (offline)
                return Outcome::Usable; // the no-internet outcome with its retry
            switch (reply) {
            // A body that is no JSON, or a refusal without the host's verdict: the kit ends.
            case ReplyFault::ServerErrorPage:
            case ReplyFault::ServerErrorJson:
            case ReplyFault::Garbage:
            case ReplyFault::EmptyBody:
                return Outcome::Ends;
            // No reply, or one that is no object: the error outcome with its retry.
            default:
                return Outcome::Usable;
            }
        case Request::OcrData:
            // A reply that cannot be read, or none for want of a network, is told with an
            // alert; a refusal or a lost one gives the form back for another press.
            if (offline)
                return Outcome::Alert;
            switch (reply) {
            case ReplyFault::ServerErrorPage:
            case ReplyFault::Garbage:
            case ReplyFault::EmptyBody:
            case ReplyFault::JsonArray:
                return Outcome::Alert;
            default:
                return Outcome::Usable;
            }
        case Request::RequestStatus:
            // An error reply in JSON is handed to the host as the outcome; anything else
            // leaves the result ready for another try.
            return !offline && reply == ReplyFault::ServerErrorJson ? Outcome::Ends : Outcome::Usable;
        case Request::OcrStatus:
            // The wait for the read document is bounded: the form comes then, for the user to
            // type. Without a network the result shows its no-internet outcome first.
            return offline ? Outcome::Usable : Outcome::GoesOn;
        case Request::ServiceStatus:
            // The error outcome with its retry (re-sent for two minutes first when lost), or
            // the no-internet outcome.
            return Outcome::Usable;
        case Request::StatusPoll:
            // The result keeps waiting and asks again.
            return Outcome::Usable;
        }
        return Outcome::GoesOn;
    }

    void applyFault(Request request, const Fault &fault)
    {
        if (request != Request::OcrData) {
            FaultTable::applyReplyFault(fixture, endpointsOf(request), fault);
            return;
        }
        // The OCR data goes to the API root with the uploads; only the form's is scripted.
        if (fault.kind == Fault::Offline)
            fixture.reachability.setReachable(false);
        fixture.endpoints->scriptOCR(
            Sim::faultReply(fault.kind == Fault::Offline ? ReplyFault::Dropped : fault.reply), 0);
    }

    int sent(Request request)
    {
        return request == Request::OcrData ? formsSent() : FaultTable::requestsTo(fixture, endpointsOf(request));
    }

    // A verification that moves on once it is asked: the document read at once; accepted once
    // the form's data is in (decided earlier, the kit shows the outcome without a capture).
    void scriptService() { rig->verification->scriptOCRStatus("document", 0, Sim::OCRScenarios::documentInputs()); }

    void decide()
    {
        rig->verification->setVerificationStatuses({ StatefulVerification::status("verification.accepted") });
    }

    void makeUser()
    {
        user = std::make_unique<FlowUser>(fixture, *rig);
        user->onWaitingForStatus = [this] {
            if (formsSent() > 0)
                decide();
        };
    }

    // The OCR forms that reached the service; the uploads at the same address are read once.
    int formsSent()
    {
        const QList<Sim::Request> atRoot = fixture.endpoints->requests(Endpoint::ApiRoot);
        for (; rootRequestsRead < atRoot.size(); ++rootRequestsRead) {
            if (Sim::ServiceEndpoints::isOCRSubmission(atRoot.at(rootRequestsRead).json().object()))
                ++forms;
        }
        return forms;
    }

    // Verdicts as over a slow connection: the kit sends each frame once the last one's verdict
    // is in, so fewer frames go through the countdown.
    void slowVerdicts()
    {
        rig->verdicts->setLatency(VerdictLatency,
            [](double seconds, std::function<void()> send) { MainQueue::asyncAfter(seconds, std::move(send)); });
    }

    void setUpDocument()
    {
        rootRequestsRead = 0;
        forms = 0;
        fixture.setUp(documentWithForm());
        // The kit measures the connection now and then; a small file keeps each row quick.
        fixture.endpoints->setBandwidthFileSize(20000);
    }

    void startDocument()
    {
        setUpDocument();
        rig = std::make_unique<ServiceRig>(fixture);
        rig->framesPerSecond = CameraFramesPerSecond;
        slowVerdicts();
        scriptService();
        makeUser();
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "document", QVariantMap {} } });
    }

    template<typename T> T *readyScreen(const std::function<bool(T *)> &ready = {})
    {
        T *found = nullptr;
        const bool reached = user->playUntil([&] {
            found = qobject_cast<T *>(FlowUser::readyTop());
            return found && (!ready || ready(found));
        });
        return reached ? found : nullptr;
    }

    // Whether the flow got past `request` as it would without the fault.
    bool past(Request request)
    {
        ViewController *shown = EndToEndFixture::top();
        switch (request) {
        case Request::Upload:
            return !fixture.endpoints->requests(Endpoint::ServiceStatus).isEmpty();
        case Request::ServiceStatus:
            return !fixture.endpoints->requests(Endpoint::OcrStatus).isEmpty();
        case Request::OcrStatus:
            return qobject_cast<OCRDataInputViewController *>(shown);
        case Request::OcrData:
            // The result waits for the verification's status.
            return qobject_cast<ResultViewController *>(shown);
        case Request::StatusPoll:
            if (auto *result = qobject_cast<ResultViewController *>(shown))
                return result->isVerificationAccepted();
            return false;
        case Request::RequestStatus:
            return fixture.finished() && *fixture.completions == QList<QVariantMap> { Accepted };
        }
        return false;
    }

    // Where the flow stands after the faulty request (none: not decided yet). `answered`: the
    // request went out (or could not) and time passed since.
    std::optional<Outcome> settle(Request request, const Fault &fault, bool answered)
    {
        if (past(request))
            return Outcome::GoesOn;
        if (fixture.finished())
            return Outcome::Ends;
        ViewController *shown = EndToEndFixture::top();
        if (qobject_cast<AlertController *>(shown))
            return Outcome::Alert;
        // A result still waiting for the service is no outcome, unless the wait is what the
        // result is for: the verification's status, asked again and again. (Unanswered service
        // statuses are re-sent every 10 s; past six the client queues them and the run cannot
        // tell a queued request from a reply on its way, so that wait counts as it stands.)
        const bool resentUnanswered
            = request == Request::ServiceStatus && fault.kind == Fault::Reply && fault.reply == ReplyFault::NoReply;
        if (auto *result = qobject_cast<ResultViewController *>(shown); result && request != Request::StatusPoll
            && !resentUnanswered && !result->errorShowed() && !result->showResultView()->isVisible())
            return std::nullopt;
        if (answered && FaultTable::takesTouches(shown))
            return Outcome::Usable;
        return std::nullopt;
    }

    // Plays the document to the moment the flow is about to send `request`, puts the fault on
    // it and makes the user's move; returns where the flow ends up from there (none: stuck).
    std::optional<Outcome> walkWithFault(Request request, const Fault &fault)
    {
        startDocument();
        std::function<void()> move;
        switch (request) {
        case Request::Upload:
        case Request::ServiceStatus:
        case Request::OcrStatus: {
            auto *preview = readyScreen<ProofPreviewViewController>([](ProofPreviewViewController *screen) {
                return !screen->isConverting() && screen->continueButton()->isEnabled();
            });
            if (!preview)
                return std::nullopt;
            move = [preview] { preview->continueProof(); };
            break;
        }
        case Request::OcrData: {
            auto *form = readyScreen<OCRDataInputViewController>();
            if (!form)
                return std::nullopt;
            move = [form] { form->nextBtnPressed(); };
            break;
        }
        case Request::StatusPoll: {
            // The result waits for the status once the form's data is in; then the service decides.
            if (!readyScreen<ResultViewController>([this](ResultViewController *) { return formsSent() > 0; }))
                return std::nullopt;
            move = [this] { decide(); };
            break;
        }
        case Request::RequestStatus: {
            auto *result = readyScreen<ResultViewController>([](ResultViewController *screen) {
                return screen->proceedButton()->isVisible() && isUserInteractionEnabled(screen->proceedButton());
            });
            if (!result)
                return std::nullopt;
            move = [result] { QTest::mouseClick(result->proceedButton(), Qt::LeftButton); };
            break;
        }
        }
        applyFault(request, fault);
        const int before = sent(request);
        move();
        std::optional<Outcome> reached;
        const bool decided = FaultTable::settleThroughTimeouts(
            fixture,
            [&](bool answered) {
                reached = settle(request, fault, answered);
                return reached.has_value();
            },
            [&] { return sent(request) > before || fault.kind == Fault::Offline; });
        return decided ? reached : std::nullopt;
    }

    // The service works again: the user goes on (or out) from where the flow stands, and the
    // host hears of it once.
    void goOnToTheHost(Request faulty)
    {
        fixture.reachability.setReachable(true);
        fixture.endpoints->clearScripts();
        // The scripts went with the verification's handlers: a working one takes over.
        rig->verification.reset();
        rig->verification = std::make_unique<StatefulVerification>(fixture.simulator, *fixture.endpoints);
        rig->verification->setSecretKey(QLatin1String(EndToEndFixture::SecretKey));
        scriptService();
        // The new verification decides once the form's data is in (again).
        const int submitted = formsSent();
        if (faulty == Request::StatusPoll || faulty == Request::RequestStatus)
            decide();
        user->onWaitingForStatus = [this, submitted] {
            if (formsSent() > submitted)
                decide();
        };
        user->answerAlerts = true;
        user->way = ProofWay::ManualCapture;
        QVERIFY(user->playToEnd());
        QCOMPARE(fixture.completions->size(), 1);
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void cleanup()
    {
        fixture.endpoints->clearScripts();
        user.reset();
        rig.reset();
        fixture.tearDown();
    }

    void everyRequestEnds_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Outcome>("outcome");
        const QList<QPair<QString, Fault>> faults = FaultTable::replyAndOfflineFaults();
        for (Request request : { Request::Upload, Request::ServiceStatus, Request::OcrStatus, Request::OcrData,
                 Request::StatusPoll, Request::RequestStatus }) {
            for (const auto &[name, fault] : faults) {
                QTest::addRow("%s, %s", requestName(request), qPrintable(name))
                    << request << fault << expected(request, fault);
            }
        }
    }

    void everyRequestEnds()
    {
        QFETCH(Request, request);
        QFETCH(Fault, fault);
        QFETCH(Outcome, outcome);
        const std::optional<Outcome> reached = walkWithFault(request, fault);
        QVERIFY2(reached, ("stuck on " + FlowUser::topName().toUtf8() + "\n" + fixture.story()).constData());
        QVERIFY2(*reached == outcome,
            qPrintable(
                QStringLiteral("%1 on %2 (expected %3)\n")
                    .arg(FaultTable::outcomeName(*reached), FlowUser::topName(), FaultTable::outcomeName(outcome))
                + QString::fromUtf8(fixture.story())));
        // The kit ended on the service's failure: the host is not told that the user cancelled.
        if (*reached == Outcome::Ends) {
            QCOMPARE(fixture.completions->size(), 1);
            QVERIFY2(fixture.completions->first().value("event") != "verification.cancelled",
                qPrintable(fixture.completions->first().value("message").toString()));
        }
        goOnToTheHost(request);
    }

    // Replies late on the virtual clock, where the simulator plays them (the plain endpoints
    // and the upload), still reach the host's payload.
    void slowService()
    {
        startDocument();
        fixture.endpoints->setSlowReplyMs(1500);
        fixture.endpoints->setScenario(Sim::ServiceEndpoints::Scenario::SlowReplies);
        rig->verification->setSlowUploadMs(1500);
        rig->verification->failNextUpload(StatefulVerification::UploadFailure::Slow);
        QVERIFY(user->playToEnd());
        QCOMPARE(*fixture.completions, QList<QVariantMap> { Accepted });
        QCOMPARE(rig->verification->uploads().size(), 1);
        QVERIFY(rig->verification->uploads().first().accepted);
    }

    void autoCaptureSocket_data()
    {
        QTest::addColumn<SocketFault>("fault");
        QTest::addColumn<Outcome>("outcome");
        // Without verdicts the camera offers its capture button; the frame server only
        // records frames, so auto capture takes the card without it.
        QTest::newRow("no verdicts") << SocketFault::NoVerdicts << Outcome::Usable;
        QTest::newRow("closed on every frame") << SocketFault::ClosedOnEveryFrame << Outcome::Usable;
        QTest::newRow("frame server silent") << SocketFault::FrameServerSilent << Outcome::GoesOn;
    }

    // The auto-capture traffic under what the socket simulator can do to it: the card is taken
    // automatically (goes on), or the camera takes touches with its capture button (usable).
    void autoCaptureSocket()
    {
        QFETCH(SocketFault, fault);
        QFETCH(Outcome, outcome);
        setUpDocument();
        rig = std::make_unique<ServiceRig>(fixture);
        rig->framesPerSecond = CameraFramesPerSecond;
        slowVerdicts();
        scriptService();
        switch (fault) {
        case SocketFault::NoVerdicts: {
            QSet<int> every;
            for (int frame = 0; frame < 2000; ++frame)
                every.insert(frame);
            rig->verdicts->setDroppedFrames(every);
            break;
        }
        case SocketFault::ClosedOnEveryFrame:
            rig->verdicts->setDisconnectAfter(1);
            break;
        case SocketFault::FrameServerSilent:
            rig->sockets->setOpenPacket(
                Sim::SocketEndpoints::Endpoint::FrameServer, Sim::SocketEndpoints::OpenPacket::None);
            break;
        }
        makeUser();
        fixture.start(
            { { "reference", EndToEndFixture::Reference }, { "country", "GB" }, { "document", QVariantMap {} } });
        QPointer<ProofCapturingViewController> capture = readyScreen<ProofCapturingViewController>();
        QVERIFY2(capture, fixture.story());
        if (outcome != Outcome::GoesOn) {
            rig->heldFrames = cardInAHand();
            rig->holdUpForService();
        }

        std::optional<Outcome> reached;
        FaultTable::settleThroughTimeouts(
            fixture,
            [&](bool) {
                ViewController *shown = EndToEndFixture::top();
                if (qobject_cast<ProofPreviewViewController *>(shown))
                    reached = Outcome::GoesOn;
                else if (fixture.finished())
                    reached = Outcome::Ends;
                else if (qobject_cast<AlertController *>(shown))
                    reached = Outcome::Alert;
                else if (shown == capture && FaultTable::takesTouches(shown) && capture->captureButton
                    && capture->captureButton->isVisible() && capture->captureButton->isEnabled())
                    reached = Outcome::Usable;
                return reached.has_value();
            },
            [] { return true; });
        QVERIFY2(reached, ("stuck on " + FlowUser::topName().toUtf8() + "\n" + fixture.story()).constData());
        QCOMPARE(FaultTable::outcomeName(*reached), FaultTable::outcomeName(outcome));
        QVERIFY(!rig->verdicts->frames().isEmpty());
        goOnToTheHost(Request::Upload);
        QCOMPARE(*fixture.completions, QList<QVariantMap> { Accepted });
    }
};

QTEST_MAIN(CaptureFaultsTest)
#include "tst_capturefaults.moc"
