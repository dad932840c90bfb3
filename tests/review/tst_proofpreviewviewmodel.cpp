/*
 * Runs the preview's view model without its screen and records the ProofPreviewOutput values it
 * sends. make() puts the model on a router over the fixture's navigation controller, and tests
 * play the converter by passing bytes to conversionFinished. handOverProof then stores them in the
 * service's rawDataObject and either asks the opener for the back side or presents the result
 * screen. Bytes must have arrived first, or the hand-over ends in conversionFailed. The service's
 * data carries over from one model to the next, which is how a second proof follows the first.
 */
#include "review/ReviewFixture.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewModelImpl.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

// Counts both requests, since a hand-over that asks for the back side and one that ends in a
// result differ in what the opener hears. Tests that need no opener pass null.
class RetakeOpener : public QObject, public RetakeProofDelegate
{
public:
    int retakes = 0;
    int backSides = 0;
    void retakeProof() override { ++retakes; }
    void proceedToBackSide() override { ++backSides; }
};

// The mode is optional so that a proof of no kind can be made. The pixels are left unset because
// no test here looks at them, and takenFromCamera stays true even for the proof tested as
// uploaded.
SelectedProofModelPtr viewModelProofOf(std::optional<VerificationModeType> mode)
{
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = true;
    proof->selectedMode = mode;
    proof->selectedImage = QImage(8, 8, QImage::Format_RGB32);
    return proof;
}

// Stands for a finished conversion. The model stores what it is given, so the tests compare the
// whole value and never decode it.
const QByteArray Uri("data:image/png;base64,AAAA");

} // namespace

class ProofPreviewViewModelTest : public QObject
{
    Q_OBJECT

    struct Scene
    {
        std::unique_ptr<ProofPreviewViewModelImpl> viewModel;
        // Keeps the outputs in the order they were sent, so a test can compare the full sequence
        // and notice an extra one.
        QList<ProofPreviewOutput> outputs;
    };

    Scene make(ReviewFixture &fixture, SelectedProofModelPtr proof, RetakeOpener *opener,
        std::optional<bool> isAutoCapture, const QString &message = QString())
    {
        Scene scene;
        // The model owns its router and shares the proof, while the opener goes in as a plain
        // pointer and remains the test's to destroy.
        scene.viewModel = std::make_unique<ProofPreviewViewModelImpl>(
            std::make_unique<ProofPreviewRouter>(fixture.window.navigation()), std::move(proof), opener, isAutoCapture,
            message);
        scene.viewModel->output = [outputs = &scene.outputs](ProofPreviewOutput output) { outputs->append(output); };
        return scene;
    }

    // Gives an empty string when nothing is presented, so comparing with QString() checks that no
    // result screen has come up.
    static QString presentedName(ReviewFixture &fixture)
    {
        ViewController *presented = fixture.window.navigation()->presentedViewController();
        return presented ? presented->objectName() : QString();
    }

private slots:
    void showsTheProofKind_data()
    {
        // Mode and output are held as ints and cast back in the test, which spares both enums a
        // metatype.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("shown");
        // clang-format off
        QTest::newRow("image") << int(VerificationModeType::imageOnly) << int(ProofPreviewOutput::showImage);
        QTest::newRow("video") << int(VerificationModeType::videoOnly) << int(ProofPreviewOutput::showVideo);
        QTest::newRow("document") << int(VerificationModeType::any) << int(ProofPreviewOutput::showDocument);
        // clang-format on
    }

    void showsTheProofKind()
    {
        QFETCH(int, mode);
        QFETCH(int, shown);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        SelectedProofModelPtr proof = viewModelProofOf(VerificationModeType(mode));
        Scene scene = make(fixture, proof, nullptr, true);
        scene.viewModel->screenDidLoad();
        // Compares the whole list: one output for the kind of proof and nothing besides.
        QCOMPARE(scene.outputs, QList<ProofPreviewOutput> { ProofPreviewOutput(shown) });
        QCOMPARE(fixture.logLines(), QStringList { "KQMOB34 Document Verification" });
        QCOMPARE(fixture.records.first().value("screen_name").toString(), QString("Proof Preview Screen"));
        // Compares shared pointers, so the configuration must hold this very proof and not an
        // equal copy.
        QCOMPARE(ServicesConfiguration::shared().selectedProofModel, proof);
    }

    // Without a mode the model has no view to ask for and no heading to give; it stays silent
    // instead of falling back to one of the three kinds.
    void noProofModeShowsNothing()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        Scene scene = make(fixture, viewModelProofOf(std::nullopt), nullptr, true);
        scene.viewModel->screenDidLoad();
        QVERIFY(scene.outputs.isEmpty());
        QCOMPARE(scene.viewModel->headingText(), QString());
    }

    // The fault this guards: an empty proof stored and the flow moving on as if it succeeded.
    void handOverRefusesAnEmptyProof()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), nullptr, true);
        scene.viewModel->startConversion();
        scene.viewModel->handOverProof(); // before the conversion has finished
        scene.viewModel->conversionFinished(QByteArray()); // or when it gave nothing
        // Starting the conversion gives the first two outputs; the early hand-over and the empty
        // result then add one conversionFailed each.
        QCOMPARE(scene.outputs,
            (QList<ProofPreviewOutput> { ProofPreviewOutput::compressionStart,
                ProofPreviewOutput::imageBase64ConversionAndProofSet, ProofPreviewOutput::conversionFailed,
                ProofPreviewOutput::conversionFailed }));
        QVERIFY(!service->rawDataObject->contains("proof"));
        QVERIFY(!service->rawDataObject->contains("proof_upload_method"));
        // A second is well past the 0.3 seconds that backSideAskedThenSecondProof finds before the
        // screen leaves, so a result screen presented with a similar delay would be seen here.
        fixture.advance(1);
        QCOMPARE(presentedName(fixture), QString());
    }

    void firstProofStoredThenResult_data()
    {
        QTest::addColumn<QVariant>("isAutoCapture");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("autoCapture");
        QTest::addColumn<QString>("method");
        // clang-format off
        QTest::newRow("automatic") << QVariant(true) << QString()
            << QStringList { "KQMOB77 Captured", "KQMOB77 Captured", "KQMOB13 AutoCaptured" } << "1" << "Captured";
        // A manual capture differs from an automatic one in its last log entry and in
        // auto_capture, "0" instead of "1"; the upload method is "Captured" for both.
        QTest::newRow("manual") << QVariant(false) << QString()
            << QStringList { "KQMOB77 Captured", "KQMOB77 Captured", "KQMOB40 Manual" } << "0" << "Captured";
        // The message given to the model is appended to the manual entry after " : ", so "blurry"
        // ends up as "Manual : blurry".
        QTest::newRow("manual with message") << QVariant(false) << QString("blurry")
            << QStringList { "KQMOB77 Captured", "KQMOB77 Captured", "KQMOB40 Manual : blurry" } << "0" << "Captured";
        // An upload logs its source once and has no capture entry. Its auto_capture is "0", as for
        // a manual capture, so proof_upload_method is what tells the two apart.
        QTest::newRow("uploaded") << QVariant() << QString()
            << QStringList { "KQMOB77 Uploaded" } << "0" << "Uploaded";
        // clang-format on
    }

    void firstProofStoredThenResult()
    {
        QFETCH(QVariant, isAutoCapture);
        QFETCH(QString, message);
        QFETCH(QStringList, logs);
        QFETCH(QString, autoCapture);
        QFETCH(QString, method);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        // Emptied first, so that the "GB" found at the end can have come from selectedCountry
        // during this test and not from an earlier one.
        selectedCountryCode.clear();
        CountryModel country;
        country.isoCode = QStringLiteral("GB");
        selectedCountry = country;
        const std::optional<bool> autoCaptured
            = isAutoCapture.isValid() ? std::optional<bool>(isAutoCapture.toBool()) : std::nullopt;
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), nullptr, autoCaptured, message);

        scene.viewModel->startConversion();
        scene.viewModel->conversionFinished(Uri);
        QCOMPARE(scene.outputs.last(), ProofPreviewOutput::compressionEnd);
        // Called before the hand-over, as the order of the log entries is part of what is
        // compared.
        scene.viewModel->logProofSource();
        scene.viewModel->handOverProof();

        QCOMPARE(fixture.logLines(), logs);
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Uri));
        QCOMPARE(service->rawDataObject->value("auto_capture").toString(), autoCapture);
        QCOMPARE(service->rawDataObject->value("proof_upload_method").toString(), method);
        // The first proof goes under the plain keys. An additional_proof here would mean that it
        // was taken for a back side.
        QVERIFY(!service->rawDataObject->contains("additional_proof"));
        QCOMPARE(selectedCountryCode, QString("GB"));
        // The result screen may come after handOverProof has returned, so this polls instead of
        // comparing once.
        QTRY_COMPARE(presentedName(fixture), QString("ResultViewController"));
    }

    void backSideAskedThenSecondProof()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        service->isBacksideRequire = true;
        RetakeOpener opener;
        Scene front = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), &opener, true);
        // conversionFinished needs no startConversion before it; the bytes alone make the proof
        // ready to hand over.
        front.viewModel->conversionFinished(Uri);
        front.viewModel->handOverProof();
        // The opener is told within the call, before the front's screen has been asked to leave.
        QCOMPARE(opener.backSides, 1);
        QVERIFY(!front.outputs.contains(ProofPreviewOutput::dismissSelf));
        // The two steps bracket the delay: nothing after 0.29 seconds, dismissSelf by 0.29 + 0.02
        // = 0.31, so it lies at about 0.3.
        fixture.advance(0.29);
        QVERIFY(!front.outputs.contains(ProofPreviewOutput::dismissSelf));
        fixture.advance(0.02);
        QVERIFY(front.outputs.contains(ProofPreviewOutput::dismissSelf));
        QCOMPARE(presentedName(fixture), QString());

        const QByteArray back("data:image/png;base64,BBBB");
        // Nothing passed to make() marks this model as the back side; it has to learn that from
        // what the first hand-over left behind.
        Scene second = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), &opener, false);
        QCOMPARE(second.viewModel->currentServiceLogTitle(), QString("Document Back Verification"));
        second.viewModel->conversionFinished(back);
        second.viewModel->handOverProof();
        // The second proof must leave the first untouched and use its own keys. Their pattern is
        // uneven: additional_ comes first in two of them, while the upload method has _additional
        // at its end.
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Uri));
        QCOMPARE(service->rawDataObject->value("additional_proof"), QVariant(back));
        QCOMPARE(service->rawDataObject->value("additional_auto_capture").toString(), QString("0"));
        QCOMPARE(service->rawDataObject->value("proof_upload_method_additional").toString(), QString("Captured"));
        // The service still requires a back side, yet the opener is not asked again. Otherwise the
        // flow would go round without reaching a result.
        QCOMPARE(opener.backSides, 1);
        QTRY_COMPARE(presentedName(fixture), QString("ResultViewController"));
    }

    void afterFirstProof_data()
    {
        QTest::addColumn<bool>("backSide");
        QTest::addColumn<bool>("passport");
        QTest::addColumn<bool>("additionalPages");
        QTest::addColumn<bool>("demo");
        // The rows fit one rule: ask when a back side is required, the app is not a demo, and the
        // document is no passport or extra passport pages are allowed. The plain passport row has
        // a required back side but no extra pages, so it goes to the result.
        QTest::addColumn<bool>("asksBackSide");
        // clang-format off
        QTest::newRow("no back side") << false << false << false << false << false;
        QTest::newRow("back side") << true << false << false << false << true;
        QTest::newRow("passport") << true << true << false << false << false;
        QTest::newRow("passport with pages") << true << true << true << false << true;
        QTest::newRow("demo") << true << false << false << true << false;
        // clang-format on
    }

    void afterFirstProof()
    {
        QFETCH(bool, backSide);
        QFETCH(bool, passport);
        QFETCH(bool, additionalPages);
        QFETCH(bool, demo);
        QFETCH(bool, asksBackSide);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        service->isBacksideRequire = backSide;
        service->verificationDocType = passport ? DocumentType::passport : DocumentType::idCard;
        // These two are globals, so each row sets both, also when false, to keep a value from the
        // row before from leaking in.
        allowPassportAdditionalPage = additionalPages;
        isDemoApp = demo;
        RetakeOpener opener;
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), &opener, true);
        scene.viewModel->conversionFinished(Uri);
        scene.viewModel->handOverProof();
        // Longer than the 0.3 second delay, so a result screen wrongly presented after the back
        // side was asked for would show up as well.
        fixture.advance(0.5);
        QCOMPARE(opener.backSides, asksBackSide ? 1 : 0);
        QCOMPARE(presentedName(fixture), asksBackSide ? QString() : QString("ResultViewController"));
    }

    void otherServicesTakeNoProof()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::phone);
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), nullptr, true);
        scene.viewModel->conversionFinished(Uri);
        scene.viewModel->handOverProof();
        // Even a valid proof is dropped for a phone service. Checking that the data is empty also
        // rules out stray entries such as the upload method.
        QVERIFY(service->rawDataObject->isEmpty());
        QCOMPARE(scene.viewModel->headingText(), QString());
        QCOMPARE(scene.viewModel->currentServiceLogTitle(), QString());
    }

    void heading_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("heading");
        // clang-format off
        QTest::newRow("face image") << int(ServiceType::face) << int(VerificationModeType::imageOnly) << "p2351";
        QTest::newRow("face video") << int(ServiceType::face) << int(VerificationModeType::videoOnly) << "p2789";
        QTest::newRow("face file") << int(ServiceType::face) << int(VerificationModeType::any) << "p2790";
        QTest::newRow("address image") << int(ServiceType::address) << int(VerificationModeType::imageOnly) << "p2352";
        QTest::newRow("document two video") << int(ServiceType::documentTwo) << int(VerificationModeType::videoOnly) << "p2785";
        QTest::newRow("document file") << int(ServiceType::document) << int(VerificationModeType::any) << "p2786";
        QTest::newRow("consent image") << int(ServiceType::consent) << int(VerificationModeType::imageOnly) << "p2353";
        QTest::newRow("consent video") << int(ServiceType::consent) << int(VerificationModeType::videoOnly) << "p1675";
        // The one heading made of two phrases: 1412 is "Upload the {0} form", and the text of
        // phrase 15, "p15", takes the place of {0}.
        QTest::newRow("consent file") << int(ServiceType::consent) << int(VerificationModeType::any) << "Upload the p15 form";
        // clang-format on
    }

    void heading()
    {
        QFETCH(int, service);
        QFETCH(int, mode);
        QFETCH(QString, heading);
        ReviewFixture fixture;
        std::vector<PhraseModel> phrases;
        // Each text is "p" and the phrase's own id, so the expected heading names the phrase that
        // was looked up: 2351 reads "p2351".
        for (const char *id : { "2351", "2789", "2790", "2352", "2785", "2786", "2353", "1675", "15" })
            phrases.push_back(PhraseModel { QString::fromLatin1(id), QStringLiteral("p") + QLatin1String(id) });
        phrases.push_back(PhraseModel { QStringLiteral("1412"), QStringLiteral("Upload the {0} form") });
        // Replaces the shared list for the whole process and comes before the model is made, so
        // the headings are looked up in these phrases.
        PhraseManager::shared().phrasesArray = phrases;
        fixture.useService(ServiceType(service));
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType(mode)), nullptr, true);
        QCOMPARE(scene.viewModel->headingText(), heading);
        QCOMPARE(
            scene.viewModel->currentSelectedAssetMode, std::optional<VerificationModeType>(VerificationModeType(mode)));
    }

    void retakeTellsTheOpenerAndLeaves()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        // Held by a unique_ptr so that the test can destroy the opener while the model still
        // exists.
        auto opener = std::make_unique<RetakeOpener>();
        Scene scene = make(fixture, viewModelProofOf(VerificationModeType::imageOnly), opener.get(), true);
        scene.viewModel->retakeProof();
        QCOMPARE(opener->retakes, 1);
        QCOMPARE(scene.outputs, QList<ProofPreviewOutput> { ProofPreviewOutput::dismissSelf });
        opener.reset(); // an opener that has gone is not called
        scene.viewModel->retakeProof();
        // The second retake adds one more output, so the screen can still leave when there is no
        // opener left to tell.
        QCOMPARE(scene.outputs.size(), 2);
    }
};

// QTEST_MAIN gives this file its own main function, so it is built as a program separate from the
// screen's tests.
QTEST_MAIN(ProofPreviewViewModelTest)
#include "tst_proofpreviewviewmodel.moc"
