/*
 * Exercises the view model behind a capture screen with Qt Test and checks the outputs it emits,
 * its flags, its texts and its logs. A typical test sets the current service and the kit's flags,
 * builds the model with make(), feeds it server replies as JSON text or moves the virtual clock,
 * and then compares the recorded output kinds in order. Services, phrases, country, language and
 * request flags are shared by the whole process, so init() and cleanup() reset them around each
 * test row. Delays run on the virtual clock, so a test must advance it before it can expect a
 * delayed effect.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewModelImpl.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"

#include "support/RequestLogCapture.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Kind = ProofCapturingOutput::Kind;

namespace {

// Replaces the current service with a fresh one. The raw data is set to an empty map because
// backSideQuestion() inserts into it through the arrow operator. Tests that need other service
// data must set it after this call.
void useService(ServiceType type, DocumentType kind = DocumentType::idCard)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->verificationDocType = kind;
    service->rawDataObject = QVariantMap();
    ServicesConfiguration::shared().currentService = service;
}

// Every phrase the capture screen reads: "P<id>", with the document name where it takes one.
void viewModelPhrases()
{
    QVariantList list;
    for (const char *id : { "3376", "3316", "2367", "2371", "3375", "2796", "3138", "2372", "2374", "3683" })
        list << QVariantMap { { QStringLiteral("phrase_id"), QString::fromLatin1(id) },
            { QStringLiteral("translation"), QStringLiteral("P") + QString::fromLatin1(id) } };
    // These phrases take the document name in place of {0}: with a passport service, "P1312 {0}"
    // comes out as "P1312 Passport".
    for (const char *id : { "1312", "2365", "1313", "2373", "1799" })
        list << QVariantMap { { QStringLiteral("phrase_id"), QString::fromLatin1(id) },
            { QStringLiteral("translation"), QStringLiteral("P%1 {0}").arg(QString::fromLatin1(id)) } };
    // Only the passport gets a name here. A test that expects the name of another document must
    // load it itself, as instructionTexts() does.
    list << QVariantMap { { QStringLiteral("phrase_id"), documentTypePhraseId(DocumentType::passport) },
        { QStringLiteral("translation"), QStringLiteral("Passport") } };
    PhraseManager::shared().loadPhrases(list);
}

// Builds a server verdict as JSON text. The extra part is pasted in unchanged behind the result,
// so it must bring its own leading comma: reply(true, ",\"side\":\"back\"") gives
// {"result":true,"side":"back"}, and an empty extra gives {"result":true}.
QString reply(bool result, const QString &extra = QString())
{
    return QStringLiteral("{\"result\":%1%2}").arg(result ? QStringLiteral("true") : QStringLiteral("false"), extra);
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data. init() and cleanup() run around every data row, not just once per function, so no row may
// count on state left by another.
class TestProofCapturingViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ProofCapturingViewModelImpl> model;
    // What the model has emitted since the last clear, in order. Tests with several steps clear it
    // between them, so that each comparison sees one step only.
    QList<ProofCapturingOutput> outputs;

    // Call this after useService() when the test depends on a service. The recorder is attached
    // after construction, so an output emitted by the constructor itself would not be recorded.
    void make(VerificationModeType mode = VerificationModeType::imageOnly)
    {
        model = std::make_unique<ProofCapturingViewModelImpl>(std::make_unique<ProofCapturingRouter>(), mode, nullptr);
        model->output = [this](const ProofCapturingOutput &output) { outputs << output; };
        // Marks the screen as still shown. documentReplies() and the consent test turn this off to
        // check that a hidden screen asks for no further frame and opens no socket.
        model->isInMemory = true;
    }

    // Drops the payloads, so that one comparison covers the order, the number and the kind of the
    // outputs.
    QList<Kind> kinds() const
    {
        QList<Kind> list;
        for (const ProofCapturingOutput &output : outputs)
            list << output.kind;
        return list;
    }

    QStringList toasts() const
    {
        QStringList list;
        for (const ProofCapturingOutput &output : outputs) {
            if (output.kind == Kind::toastSocketMessage)
                list << output.text;
        }
        return list;
    }

private slots:
    void init()
    {
        // The reset comes first, so that it cannot undo the clock and the phrases set up after it.
        resetKit();
        clock = std::make_unique<VirtualClock>();
        viewModelPhrases();
        outputs.clear();
    }

    void cleanup()
    {
        // The model is destroyed while the virtual clock still exists. In the reverse order, a
        // model with pending delays would outlive the clock that drives them.
        model.reset();
        clock.reset();
        resetKit();
    }

    void feedbackTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focuses");
        // clang-format off
        QTest::newRow("missing corners") << "missing_corners" << "P3376" << false;
        QTest::newRow("corners missing") << "corners_missing" << "P3376" << false;
        // The two blur rows are the only ones that also expect a request to refocus the camera.
        QTest::newRow("blurred document") << "blurred_document" << "P3316" << true;
        QTest::newRow("blurred face") << "blurred_face" << "P3375" << true;
        QTest::newRow("too far") << "document_too_far" << "P2367" << false;
        QTest::newRow("face hidden") << "face_hidden" << "P2371" << false;
        QTest::newRow("face not real") << "face_not_real" << "P2371" << false;
        QTest::newRow("closed eye") << "closed_eye" << "P3138" << false;
        QTest::newRow("angle") << "angle_issue" << "P2374" << false;
        QTest::newRow("hold still") << "hold_still" << "P3683" << false;
        QTest::newRow("front side") << "front_side" << "P1312 Passport" << false;
        QTest::newRow("back side") << "back_side" << "P1313 Passport" << false;
        // Keys are matched by exact case. This one is spelled with a capital C, and "Bring_closer"
        // in the row after next must yield no text.
        QTest::newRow("bring closer") << "bring_Closer" << "P2373 Passport" << false;
        QTest::newRow("still face") << "still_face" << "P1799 Passport" << false;
        QTest::newRow("case matters") << "Bring_closer" << "" << false;
        // A key outside the table gives an empty text rather than a fallback. documentReplies()
        // relies on this when it expects no toast for "glare".
        QTest::newRow("unknown") << "glare" << "" << false;
        QTest::newRow("empty") << "" << "" << false;
        // clang-format on
    }

    void feedbackTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, focuses);
        // The passport is the one document name that viewModelPhrases() loads, so it is what {0}
        // must turn into.
        useService(ServiceType::document, DocumentType::passport);
        make();
        QCOMPARE(model->feedbackMessage(key), text);
        // Checks only whether a refocus was requested, so other outputs of the same call would not
        // fail the row.
        QCOMPARE(kinds().contains(Kind::autoFocusCamera), focuses);
    }

    // The fixed Arabic text needs both the client build and Arabic as the selected language. Each
    // other row lacks one of the two and gets the loaded phrase P3376.
    void missingCornersInArabicForTheClientBuild_data()
    {
        QTest::addColumn<bool>("clientUI");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("arabic");
        // clang-format off
        QTest::newRow("client, AR") << true << "AR" << true;
        QTest::newRow("client, en") << true << "en" << false;
        QTest::newRow("client, none") << true << "" << false;
        QTest::newRow("no client, ar") << false << "ar" << false;
        // clang-format on
    }

    void missingCornersInArabicForTheClientBuild()
    {
        QFETCH(bool, clientUI);
        QFETCH(QString, language);
        QFETCH(bool, arabic);
        useService(ServiceType::document);
        isClientUIEnabled = clientUI;
        // An empty language leaves the selection as resetKit() left it, which is the case of no
        // language chosen.
        if (!language.isEmpty()) {
            // This local variable hides the member of the same name until the block ends. The view
            // model itself is built afterwards by make().
            auto model = std::make_shared<LanguageModel>();
            model->isoCode = language;
            selectedLanguage = model;
        }
        make();
        QCOMPARE(model->feedbackMessage(QStringLiteral("missing_corners")),
            arabic ? QStringLiteral("يرجى محاذاة الهوية داخل الاطار") : QStringLiteral("P3376"));
    }

    // The expected texts show which phrase was picked and what filled its placeholders. "I2212
    // [I1110|Jordan|Card]" is phrase 2212 with phrase 1110, the country name and the document name
    // as {0}, {1} and {2}.
    void instructionTexts_data()
    {
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<DocumentType>("document");
        QTest::addColumn<VerificationModeType>("mode");
        QTest::addColumn<bool>("backSide");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("face photo") << ServiceType::face << DocumentType::idCard << VerificationModeType::imageOnly << false << "I2963";
        QTest::newRow("face video") << ServiceType::face << DocumentType::idCard << VerificationModeType::videoOnly << false << "I1224";
        QTest::newRow("card front") << ServiceType::document << DocumentType::idCard << VerificationModeType::imageOnly << false << "I2212 [I1110|Jordan|Card]";
        QTest::newRow("card back") << ServiceType::document << DocumentType::idCard << VerificationModeType::imageOnly << true << "I2212 [I1111|Jordan|Card]";
        QTest::newRow("passport front") << ServiceType::documentTwo << DocumentType::passport << VerificationModeType::imageOnly << false << "I2212 [I3264|Jordan|Passport]";
        // The back of a passport changes the outer phrase as well, from 2212 to 3567, whereas the
        // back of a card changes only the inner one.
        QTest::newRow("passport back") << ServiceType::document << DocumentType::passport << VerificationModeType::imageOnly << true << "I3567 [I3568|Jordan|Passport]";
        // The first line takes a single argument, so its other two placeholders come out empty.
        // The test body widens "[Card]" to "[Card||]" before comparing. The card rows are
        // untouched by that replacement, because there "Card]" follows a bar and not an opening
        // bracket. The second line ends with the service's own "data_to_show" text.
        QTest::newRow("consent photo") << ServiceType::consent << DocumentType::idCard << VerificationModeType::imageOnly << false << "I2206 [Card]\nI3061 I agree";
        QTest::newRow("phone") << ServiceType::phone << DocumentType::idCard << VerificationModeType::imageOnly << false << "";
        // clang-format on
    }

    void instructionTexts()
    {
        QFETCH(ServiceType, service);
        QFETCH(DocumentType, document);
        QFETCH(VerificationModeType, mode);
        QFETCH(bool, backSide);
        QFETCH(QString, text);
        QVariantList list;
        for (const char *id : { "2963", "1224", "1110", "1111", "3264", "3568", "3061", "680" })
            list << QVariantMap { { QStringLiteral("phrase_id"), QString::fromLatin1(id) },
                { QStringLiteral("translation"), QStringLiteral("I") + QString::fromLatin1(id) } };
        // Three placeholders are loaded even where fewer are filled, so that a missing, extra or
        // swapped argument shows up in the result.
        for (const char *id : { "2212", "3567", "2206" })
            list << QVariantMap { { QStringLiteral("phrase_id"), QString::fromLatin1(id) },
                { QStringLiteral("translation"), QStringLiteral("I%1 [{0}|{1}|{2}]").arg(QString::fromLatin1(id)) } };
        list << QVariantMap { { QStringLiteral("phrase_id"), documentTypePhraseId(DocumentType::passport) },
            { QStringLiteral("translation"), QStringLiteral("Passport") } };
        list << QVariantMap { { QStringLiteral("phrase_id"), documentTypePhraseId(DocumentType::idCard) },
            { QStringLiteral("translation"), QStringLiteral("Card") } };
        list << QVariantMap { { QStringLiteral("phrase_id"), QStringLiteral("jo-phrase") },
            { QStringLiteral("translation"), QStringLiteral("Jordan") } };
        PhraseManager::shared().loadPhrases(list);
        CountryModel jordan;
        jordan.isoCode = QStringLiteral("JO");
        // The country name also goes through the phrase table: "jo-phrase" is loaded above as
        // "Jordan".
        jordan.phraseID = QStringLiteral("jo-phrase");
        selectedCountry = jordan;
        useService(service, document);
        // Must follow useService(), which creates the service written to here and would otherwise
        // replace this map with an empty one.
        ServicesConfiguration::shared().currentService->rawDataObject
            = QVariantMap { { QStringLiteral("data_to_show"), QStringLiteral("I agree") } };
        make(mode);
        model->backProofStart = backSide;
        // The consent row's own text has the document name only.
        QCOMPARE(model->instructionText(), text.replace(QStringLiteral("[Card]"), QStringLiteral("[Card||]")));
    }

    // The last two columns differ only for the demo app, where the question is asked but a
    // positive answer must not change the service.
    void backSideQuestion_data()
    {
        QTest::addColumn<DocumentType>("document");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QVariant>("setting"); // the service's "backside_proof_required", none when invalid
        QTest::addColumn<bool>("requestFlag");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("stored"); // the service's flag after the answer true

        // clang-format off
        QTest::newRow("identity card")            << DocumentType::idCard   << "PK" << QVariant()      << false << false << true  << true;
        QTest::newRow("passport from SY")         << DocumentType::passport << "SY" << QVariant()      << false << false << true  << true;
        QTest::newRow("passport from sy")         << DocumentType::passport << "sy" << QVariant()      << false << false << true  << true;
        QTest::newRow("passport from elsewhere")  << DocumentType::passport << "PK" << QVariant()      << false << false << false << false;
        QTest::newRow("demo app")                 << DocumentType::idCard   << "PK" << QVariant()      << false << true  << true  << false;
        QTest::newRow("setting says required")    << DocumentType::idCard   << "PK" << QVariant(true)  << false << false << false << false;
        // A setting on the service wins over the request's flag. Here the setting is false and the
        // request says true, and the question is still asked. The next row has no setting, so the
        // request's flag decides and nothing is asked.
        QTest::newRow("setting overrides request") << DocumentType::idCard  << "PK" << QVariant(false) << true  << false << true  << true;
        QTest::newRow("request says required")    << DocumentType::idCard   << "PK" << QVariant()      << true  << false << false << false;
        QTest::newRow("no country")               << DocumentType::idCard   << ""   << QVariant()      << false << false << false << false;
        // clang-format on
    }

    // The capture screen asks for its own document kind; the answer lands on the service.
    void backSideQuestion()
    {
        QFETCH(DocumentType, document);
        QFETCH(QString, country);
        QFETCH(QVariant, setting);
        QFETCH(bool, requestFlag);
        QFETCH(bool, demo);
        QFETCH(bool, asks);
        QFETCH(bool, stored);
        useService(ServiceType::document, document);
        const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
        // Starts from false, so that a true found later can only have come from the answer.
        service->isBacksideRequire = false;
        // An invalid variant leaves the key out of the map altogether. That is a different case
        // from a stored false, which overrides the request's flag.
        if (setting.isValid())
            service->rawDataObject->insert(QStringLiteral("backside_proof_required"), setting);
        requestBacksideRequired = requestFlag;
        isDemoApp = demo;
        if (!country.isEmpty()) {
            CountryModel selected;
            selected.isoCode = country;
            selectedCountry = selected;
        } else {
            selectedCountry.reset();
        }
        make();
        // Cleared after make(), so that finding the model there later proves that
        // requestBackSideRequirement() registered it. The delegate is this test's only sign that
        // the question was asked.
        SocketHelper::shared().delegate = nullptr;
        model->requestBackSideRequirement();
        QCOMPARE(SocketHelper::shared().delegate.get() == model.get(), asks);
        // The answer is delivered even when nothing was asked. No delegate is set then, and the
        // flag must stay false.
        SocketHelper::shared().handleBacksideAnswer(
            QStringLiteral("42[\"is-backside-required\",{\"isBacksideProofRequired\":true}]"));
        QCOMPARE(service->isBacksideRequire, stored);
        // A later negative answer must take the flag back. In the demo row it was never set, so
        // there this only confirms that it stays false.
        if (asks) {
            SocketHelper::shared().handleBacksideAnswer(
                QStringLiteral("42[\"is-backside-required\",{\"isBacksideProofRequired\":false}]"));
            QVERIFY(!service->isBacksideRequire);
        }
    }

    void logKeepsTheNewestFifteen()
    {
        make();
        for (int line = 1; line <= 16; ++line)
            model->appendAutoCaptureLog(
                QStringLiteral("line %1").arg(line), line == 16 ? QStringLiteral("k") : QString());
        QCOMPARE(model->autoCaptureLogsArray().size(), 15);
        QCOMPARE(model->autoCaptureLogsArray().first(), QStringLiteral("line 2"));
        QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("line 16:k"));
        model->sendAutoCaptureLogs();
        QVERIFY(model->autoCaptureLogsArray().isEmpty());
    }

    // An empty expected list means that the service and mode have no configuration and that
    // nothing may be emitted.
    void configuration_data()
    {
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<DocumentType>("document");
        QTest::addColumn<VerificationModeType>("mode");
        QTest::addColumn<QList<Kind>>("expected");
        using L = QList<Kind>;
        // clang-format off
        QTest::newRow("face photo") << ServiceType::face << DocumentType::idCard << VerificationModeType::imageOnly << L { Kind::faceConfiguration };
        QTest::newRow("face video") << ServiceType::face << DocumentType::idCard << VerificationModeType::videoOnly << L { Kind::faceConfiguration };
        QTest::newRow("face any") << ServiceType::face << DocumentType::idCard << VerificationModeType::any << L {};
        QTest::newRow("consent photo") << ServiceType::consent << DocumentType::idCard << VerificationModeType::imageOnly << L { Kind::consentConfiguration };
        QTest::newRow("consent video") << ServiceType::consent << DocumentType::idCard << VerificationModeType::videoOnly << L {};
        QTest::newRow("address photo") << ServiceType::address << DocumentType::utilityBill << VerificationModeType::imageOnly << L { Kind::addressConfiguration };
        // For an address video the document kind decides: a passport gets the document
        // configuration and a utility bill gets none. For an address photo or a document service,
        // the utility bill is no obstacle.
        QTest::newRow("address video passport") << ServiceType::address << DocumentType::passport << VerificationModeType::videoOnly << L { Kind::documentAndDocumentTwoConfiguration };
        QTest::newRow("address video bill") << ServiceType::address << DocumentType::utilityBill << VerificationModeType::videoOnly << L {};
        QTest::newRow("document photo") << ServiceType::document << DocumentType::utilityBill << VerificationModeType::imageOnly << L { Kind::documentAndDocumentTwoConfiguration };
        QTest::newRow("second document video") << ServiceType::documentTwo << DocumentType::drivingLicense << VerificationModeType::videoOnly << L { Kind::documentAndDocumentTwoConfiguration };
        QTest::newRow("phone") << ServiceType::phone << DocumentType::idCard << VerificationModeType::imageOnly << L {};
        // clang-format on
    }

    void configuration()
    {
        QFETCH(ServiceType, service);
        QFETCH(DocumentType, document);
        QFETCH(VerificationModeType, mode);
        QFETCH(QList<Kind>, expected);
        useService(service, document);
        make(mode);
        model->applyServiceConfiguration();
        QCOMPARE(kinds(), expected);
        outputs.clear();
        // Once the camera is dismissed, the same call that has just been checked must emit
        // nothing.
        model->cameraDismissed = true;
        model->applyServiceConfiguration();
        QVERIFY(outputs.isEmpty());
    }

    // Runs several replies through one model, so flags and logs carry over from step to step while
    // the outputs are cleared in between.
    void documentReplies()
    {
        useService(ServiceType::document, DocumentType::passport);
        make();
        // Text that is not JSON, and JSON that is not an object, are both dropped before even the
        // verdict output is emitted.
        model->handleFrameServerMessage(QStringLiteral("not json"));
        model->handleFrameServerMessage(QStringLiteral("[1,2]"));
        QVERIFY(outputs.isEmpty());

        // The confidence arrives as a string and must reach the save output as the number 0.8.
        // That output is the second of the three, hence index 1 below.
        model->handleFrameServerMessage(reply(true, QStringLiteral(",\"clear_conf\":\"0.8\",\"side\":\"front\"")));
        QCOMPARE(
            kinds(), (QList<Kind> { Kind::socketResponseBoolean, Kind::saveAutoCaptureFrame, Kind::sendFrameAgain }));
        QCOMPARE(outputs.at(1).confidence, 0.8);
        QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("Frame Accepted"));

        // The back shown while the front is expected, during a countdown: the countdown resets.
        outputs.clear();
        model->isAutoCaptureCountDownStart = true;
        model->handleFrameServerMessage(reply(true, QStringLiteral(",\"side\":\"back\"")));
        QCOMPARE(kinds(),
            (QList<Kind> {
                Kind::socketResponseBoolean, Kind::continuesFalse, Kind::toastSocketMessage, Kind::sendFrameAgain }));
        // The toast names the side that is wanted, not the one received: phrase 1312 is the text
        // for "front_side".
        QCOMPARE(toasts(), QStringList { QStringLiteral("P1312 Passport") });
        QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("Frame Accepted but wrong side"));

        // A declined frame with a key outside the table: no toast, but the next frame.
        outputs.clear();
        model->isAutoCaptureCountDownStart = false;
        model->handleFrameServerMessage(reply(false, QStringLiteral(",\"error_key\":\"glare\"")));
        clock->runDue();
        QCOMPARE(kinds(), (QList<Kind> { Kind::socketResponseBoolean, Kind::sendFrameAgain }));
        QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("Frame Declined:glare"));

        // Off screen: the verdict colours nothing more and asks for no frame.
        outputs.clear();
        // The key used next does have a text, P3683, so the missing toast is due to the hidden
        // screen and not to an unknown key. Advancing the clock gives a delayed frame request the
        // chance to show up.
        model->isInMemory = false;
        model->handleFrameServerMessage(reply(false, QStringLiteral(",\"error_key\":\"hold_still\"")));
        clock->advance(1);
        QCOMPARE(kinds(), (QList<Kind> { Kind::socketResponseBoolean }));
    }

    // The same "side":"back" that documentReplies() sees refused as the wrong side is accepted and
    // saved for an address proof.
    void addressProofsHaveNoSide()
    {
        useService(ServiceType::address, DocumentType::idCard);
        make();
        model->handleFrameServerMessage(reply(true, QStringLiteral(",\"side\":\"back\"")));
        QVERIFY(kinds().contains(Kind::saveAutoCaptureFrame));
    }

    // Follows the two phases of a face capture. An accepted frame in the small oval makes the oval
    // grow, and only then can an accepted frame in the large oval hand over to the next step.
    void faceGrowsThenHandsOverWhenTheFaceFillsTheOval()
    {
        useService(ServiceType::face);
        make();
        model->handleFrameServerMessage(reply(true, QStringLiteral(",\"clear_conf\":\"0.7\"")));
        clock->advance(0.05);
        QVERIFY(kinds().contains(Kind::increaseOvalSize));
        // The growth is announced first and the flag follows later, at some point after 0.05 and
        // by 0.65 on the clock. Only then is the next frame requested.
        QVERIFY(!model->isOverlayIncreased);
        clock->advance(0.6);
        QVERIFY(model->isOverlayIncreased);
        QVERIFY(!model->smallOval);
        QCOMPARE(kinds().last(), Kind::sendFrameAgain);

        // 900 x 700 in a 1000 x 1000 frame: not close enough, the phase stays large.
        outputs.clear();
        // The face points are measured against this frame size. It is set once and serves both of
        // the replies that follow.
        model->widthForTheSendingFrame = 1000;
        model->heightForTheSendingFrame = 1000;
        model->handleFrameServerMessage(reply(true, QStringLiteral(",\"face_points\":[0,0,900,700]")));
        clock->advance(0.05);
        QVERIFY(kinds().contains(Kind::fromGreenLargeToSmall));
        QVERIFY(!kinds().contains(Kind::captureFrameMoveNext));
        QVERIFY(model->isOverlayIncreased);

        // This face covers less area than the refused one, 810 x 710 = 575100 against 900 x 700 =
        // 630000, so area alone does not decide. It is taller, 710 against 700, and its reply also
        // carries a confidence. Both boxes start at 0,0, so the last two numbers read the same as
        // a size or as a corner.
        outputs.clear();
        model->handleFrameServerMessage(
            reply(true, QStringLiteral(",\"clear_conf\":\"0.9\",\"face_points\":[0,0,810,710]")));
        clock->advance(0.05);
        QCOMPARE(kinds(),
            (QList<Kind> { Kind::socketResponseBoolean, Kind::saveAutoCaptureFrame, Kind::captureFrameMoveNext }));
        QVERIFY(!model->isOverlayIncreased);
        // The hand-over clears the frame size and leaves the large phase, so a later measurement
        // needs a new size.
        QCOMPARE(model->widthForTheSendingFrame, 0);
        QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("Large Oval Accept"));
    }

    void threeLargeOvalDeclinesInARowShrinkTheOval_data()
    {
        QTest::addColumn<QList<bool>>("verdicts");
        QTest::addColumn<bool>("shrinks");
        // clang-format off
        QTest::newRow("three declines") << QList<bool> { false, false, false } << true;
        // Also has three declines, but the accepted frame between them restarts the count: two,
        // then back to zero, then one.
        QTest::newRow("accept between") << QList<bool> { false, false, true, false } << false;
        // clang-format on
    }

    void threeLargeOvalDeclinesInARowShrinkTheOval()
    {
        QFETCH(QList<bool>, verdicts);
        QFETCH(bool, shrinks);
        useService(ServiceType::face);
        make();
        // Accepted once and given time, the model reaches the large oval, which is where the
        // declines are counted.
        model->handleFrameServerMessage(reply(true));
        clock->advance(1);
        QVERIFY(model->isOverlayIncreased);
        outputs.clear();
        for (bool verdict : verdicts) {
            // The error key is sent with accepted frames too, so the verdict alone must decide
            // whether a frame counts as declined.
            model->handleFrameServerMessage(reply(verdict, QStringLiteral(",\"error_key\":\"face_too_far\"")));
            clock->advance(0.1);
        }
        // The flag drops by the end of the loop, but the shrink output comes later. Counting the
        // 0.1 already spent after the last reply, it must be absent at 0.6 and present at 0.8.
        QCOMPARE(model->isOverlayIncreased, !shrinks);
        clock->advance(0.5);
        QCOMPARE(kinds().contains(Kind::decreaseOvalSize), false);
        clock->advance(0.2);
        QCOMPARE(kinds().contains(Kind::decreaseOvalSize), shrinks);
        if (shrinks) {
            QCOMPARE(model->autoCaptureLogsArray().last(), QStringLiteral("Overlay Decreased"));
            QVERIFY(model->smallOval);
        }
    }

    void socketsAfterConsentOnlyForAScreenStillShown_data()
    {
        QTest::addColumn<int>("screen"); // 0 shown, 1 hidden, 2 gone
        QTest::addColumn<bool>("connects");
        // clang-format off
        QTest::newRow("shown") << 0 << true;
        QTest::newRow("hidden") << 1 << false;
        QTest::newRow("gone") << 2 << false;
        // clang-format on
    }

    void socketsAfterConsentOnlyForAScreenStillShown()
    {
        QFETCH(int, screen);
        QFETCH(bool, connects);
        FakeReachability reachability(true);
        // Declared after the fake, so it is destroyed first and the fake outlives its
        // installation.
        ScopedInstall<Reachability> installed(&reachability);
        useService(ServiceType::face);
        make();
        model->isCameraAllowed = true;
        isConsentGiven = true;
        model->consentAccepted();
        // The camera and automatic capture, which waited for the consent, start.
        QCOMPARE(kinds(), (QList<Kind> { Kind::stopUserInteraction, Kind::stillCameraConfig, Kind::startAutoCapture }));
        QVERIFY(outputs.first().flag);
        if (screen == 1)
            model->isInMemory = false;
        // Destroys the model while the delayed connection is still pending. Running the clock on
        // must then neither connect nor touch the dead model.
        if (screen == 2)
            model.reset();
        // Brackets the delay: no socket address at 3.9, and one by 4.1 if the screen is still
        // shown. The address is the only sign of connecting that is checked.
        clock->advance(3.9);
        QVERIFY(SocketManagerAutoCapture::shared().socketURL.isEmpty());
        clock->advance(0.2);
        QCOMPARE(!SocketManagerAutoCapture::shared().socketURL.isEmpty(), connects);
        // The manager is shared, so an address left by the "shown" row could still be there when
        // the next row expects none.
        SocketManagerAutoCapture::resetForTesting();
    }

    // What the capture screen tells the service's request log as the auto-capture socket
    // connects or fails, and the screen name it leaves for the log written if the
    // application ends there.
    void socketLog_data()
    {
        // A face uses its own pair of codes, 28 and 29, while documents and addresses use 30 and
        // 31. A failure adds 33 unless the service already holds a proof.
        QTest::addColumn<ServiceType>("kind");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("hasProof");
        QTest::addColumn<QStringList>("logged");
        // clang-format off
        QTest::newRow("face connects")          << ServiceType::face     << true  << false
                                                << QStringList { "KQMOB28 |  | " };
        QTest::newRow("document connects")      << ServiceType::document << true  << false
                                                << QStringList { "KQMOB30 |  | " };
        QTest::newRow("face fails")             << ServiceType::face     << false << false
                                                << QStringList { "KQMOB29 |  | ", "KQMOB33 |  | " };
        QTest::newRow("document fails")         << ServiceType::document << false << false
                                                << QStringList { "KQMOB31 |  | ", "KQMOB33 |  | " };
        QTest::newRow("address fails, a proof") << ServiceType::address  << false << true
                                                << QStringList { "KQMOB31 |  | " };
        // clang-format on
    }

    void socketLog()
    {
        QFETCH(ServiceType, kind);
        QFETCH(bool, connects);
        QFETCH(bool, hasProof);
        QFETCH(QStringList, logged);
        // Created before the model's calls, because screenWillAppear() writes the screen name to
        // the user defaults.
        TemporaryDefaults defaults;
        requestReference = QStringLiteral("ref-3");
        useService(kind);
        if (hasProof)
            ServicesConfiguration::shared().currentService->rawDataObject
                = QVariantMap { { QStringLiteral("proof"), QByteArray("data:image/png;base64,AAAA") } };
        make();
        // Starts capturing before screenWillAppear(), so that records from that call onward are
        // included.
        RequestLogCapture log;
        model->screenWillAppear();
        // Compared exactly, including the two spaces inside the name.
        QCOMPARE(
            UserDefaults::standard().string(QStringLiteral("screenName")), QStringLiteral("ProofCapturing  Screen"));
        if (connects)
            model->socketDidConnect();
        else
            model->socketDidFail();
        // Asks for these five codes only, so that other records written along the way do not
        // disturb the comparison.
        QCOMPARE(log.lines({ "KQMOB28", "KQMOB29", "KQMOB30", "KQMOB31", "KQMOB33" }), logged);
        QCOMPARE(log.records.first().value("request_id").toString(), QStringLiteral("ref-3"));
    }

    void frameServerTimerFollowsTheSetting()
    {
        make();
        model->startFrameSendTimer();
        QVERIFY(model->frameSendTimerRunning());
        // Stopped first, so that the last check cannot mistake the earlier timer for a new one.
        // The setting has to take effect at the next start on a model that already exists.
        model->stopFrameSendTimer();
        disableFrameServerVideoFrames = true;
        model->startFrameSendTimer();
        QVERIFY(!model->frameSendTimerRunning());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included here,
// after the class definition. Without it the program would not link.
QTEST_MAIN(TestProofCapturingViewModel)
#include "tst_proofcapturingviewmodel.moc"
