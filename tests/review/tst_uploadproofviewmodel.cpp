/*
 * Drives an upload view model through its public calls and checks the outputs, texts, records and
 * screens that result. Each test builds a ReviewFixture, and makeScene then connects the model's
 * output callback to a list that is compared whole, so order and extra outputs count. The service
 * object from useService stays shared with the model, so changing it later changes the model's
 * answers. Country, phrases, the request's backside setting and the socket delegate are global
 * state that a test sets or reads around the model.
 */
#include "review/ReviewFixture.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofViewModelImpl.h"

#include <QtTest>

using namespace NimbraPro;

namespace {

using Outputs = QList<UploadProofOutput>;

// Kept on the heap because the output callback holds the address of outputs, which must not move
// while the model lives.
struct Scene
{
    std::unique_ptr<UploadProofViewModelImpl> viewModel;
    Outputs outputs;
};

// The router is built on the fixture's navigation, so tests declare the fixture before the scene
// and it is destroyed after it.
std::unique_ptr<Scene> makeScene(ReviewFixture &fixture)
{
    auto scene = std::make_unique<Scene>();
    scene->viewModel
        = std::make_unique<UploadProofViewModelImpl>(std::make_unique<UploadProofRouter>(fixture.window.navigation()));
    // Captures the address of the list, not the local unique_ptr: returning moves only the
    // pointer, and the list stays where it is.
    scene->viewModel->output = [outputs = &scene->outputs](UploadProofOutput output) { outputs->append(output); };
    return scene;
}

// Instruction phrases show their two arguments; the names (country 900, documents 16 and 17)
// are plain.
void usePhrases(std::initializer_list<const char *> ids)
{
    std::vector<PhraseModel> phrases;
    // Id 1166 gets the text "p1166 {0}/{1}", which reads "p1166 p900/p17" once country and
    // document are filled in. The expected text thus shows both which phrase was chosen and which
    // arguments it got, in order.
    for (const char *id : ids)
        phrases.push_back(PhraseModel { QString::fromLatin1(id), QStringLiteral("p%1 {0}/{1}").arg(id) });
    for (const char *id : { "900", "16", "17" })
        phrases.push_back(PhraseModel { QString::fromLatin1(id), QStringLiteral("p%1").arg(id) });
    // Replaces the whole list, so a test has to name every instruction id it expects to see.
    PhraseManager::shared().phrasesArray = phrases;
}

// The phrase is 900 for any code, so instruction texts show p900 whichever country is chosen; the
// code itself matters to the backside question.
void selectCountry(const QString &code)
{
    CountryModel country;
    country.isoCode = code;
    country.phraseID = QStringLiteral("900");
    selectedCountry = country;
}

VerificationStatusModelPtr status(const QString &text, bool hasRetry)
{
    auto model = std::make_shared<VerificationStatusModel>();
    model->status = text;
    model->hasRetry = hasRetry;
    return model;
}

} // namespace

class UploadProofViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    // The limit is exclusive: 19.99 passes, while 20 itself is refused. Zero counts as an
    // acceptable size.
    void sizeRule_data()
    {
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<bool>("refused");
        // clang-format off
        QTest::newRow("empty") << 0.0 << false;
        QTest::newRow("just under") << 19.99 << false;
        QTest::newRow("exactly 20") << 20.0 << true;
        QTest::newRow("25") << 25.0 << true;
        // clang-format on
    }

    void sizeRule()
    {
        QFETCH(double, megabytes);
        QFETCH(bool, refused);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto scene = makeScene(fixture);
        scene->viewModel->checkFileSize(megabytes); // nothing picked yet: nothing happens
        QVERIFY(scene->outputs.isEmpty());
        // A set mode is what tells the model that something was picked. The same call that was
        // silent above now gives exactly one output.
        scene->viewModel->currentSelectedAssetMode = VerificationModeType::any;
        scene->viewModel->checkFileSize(megabytes);
        QCOMPARE(scene->outputs,
            Outputs { refused ? UploadProofOutput::showAlertMaxSize : UploadProofOutput::moveToNextScreen });
    }

    void mediaTypeSetsTheKind()
    {
        ReviewFixture fixture;
        auto scene = makeScene(fixture);
        scene->viewModel->setMediaType(QStringLiteral("public.image"));
        QCOMPARE(scene->viewModel->currentSelectedAssetMode, std::optional(VerificationModeType::imageOnly));
        scene->viewModel->setMediaType(QStringLiteral("public.movie"));
        QCOMPARE(scene->viewModel->currentSelectedAssetMode, std::optional(VerificationModeType::videoOnly));
        // A missing type leaves the last kind in place, here the videoOnly set by the movie type,
        // instead of clearing it.
        scene->viewModel->setMediaType(std::nullopt);
        QCOMPARE(scene->viewModel->currentSelectedAssetMode, std::optional(VerificationModeType::videoOnly));
    }

    void acceptedKinds_data()
    {
        QTest::addColumn<int>("mode"); // -1: none anywhere
        QTest::addColumn<Outputs>("shown");
        // clang-format off
        QTest::newRow("video") << int(VerificationModeType::videoOnly) << Outputs { UploadProofOutput::videoShow };
        QTest::newRow("image") << int(VerificationModeType::imageOnly)
            << Outputs { UploadProofOutput::photoShow, UploadProofOutput::pdfShow };
        QTest::newRow("any") << int(VerificationModeType::any)
            << Outputs { UploadProofOutput::videoShow, UploadProofOutput::photoShow, UploadProofOutput::pdfShow };
        // Without a mode the model offers what it offers for images: photo and PDF, but no video.
        QTest::newRow("none") << -1 << Outputs { UploadProofOutput::photoShow, UploadProofOutput::pdfShow };
        // clang-format on
    }

    void acceptedKinds()
    {
        QFETCH(int, mode);
        QFETCH(Outputs, shown);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        // For -1 the service keeps the mode the fixture gave it, since -1 must not be cast into
        // the enum.
        if (mode >= 0)
            service->verificationMode = VerificationModeType(mode);
        auto scene = makeScene(fixture);
        scene->viewModel->showAcceptedProofKinds();
        QCOMPARE(scene->outputs, shown);
    }

    void instructions_data()
    {
        // Enum values travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("document");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        const int id = int(DocumentType::idCard);
        const int passport = int(DocumentType::passport);
        const int image = int(VerificationModeType::imageOnly);
        const int any = int(VerificationModeType::any);
        const int video = int(VerificationModeType::videoOnly);
        // clang-format off
        QTest::newRow("document image") << int(ServiceType::document) << id << image << "p1166 p900/p17" << "p1167 p900/p17";
        QTest::newRow("document any") << int(ServiceType::documentTwo) << id << any << "p1391 p900/p17" << "p1392 p900/p17";
        QTest::newRow("document video") << int(ServiceType::document) << id << video << "p1176 p900/p17" << "p1177 p900/p17";
        // The second argument is the document's name: a passport shows p16 where the ID card rows
        // show p17.
        QTest::newRow("passport any") << int(ServiceType::document) << passport << any << "p2530 p900/p16" << "p632 p900/p16";
        QTest::newRow("passport image") << int(ServiceType::document) << passport << image << "p1172 p900/p16" << "p1173 p900/p16";
        // The face text gets two empty arguments, so "p1244 {0}/{1}" ends as "p1244 /". Both sides
        // share one phrase.
        QTest::newRow("face video") << int(ServiceType::face) << id << video << "p1244 /" << "p1244 /";
        // Consent puts the document's name in the first place, where the document rows have the
        // country, and leaves the second empty.
        QTest::newRow("consent any") << int(ServiceType::consent) << id << any << "p2529 p17/" << "p2529 p17/";
        QTest::newRow("address") << int(ServiceType::address) << id << image << "p2979 /" << "p2980 /";
        // A service kind without an instruction gives an empty text for both sides, yet moving to
        // the back side still emits its output.
        QTest::newRow("phone") << int(ServiceType::phone) << id << image << "" << "";
        // clang-format on
    }

    void instructions()
    {
        QFETCH(int, service);
        QFETCH(int, document);
        QFETCH(int, mode);
        QFETCH(QString, front);
        QFETCH(QString, back);
        ReviewFixture fixture;
        usePhrases({ "1166", "1167", "1391", "1392", "1176", "1177", "2530", "632", "1172", "1173", "1244", "2529",
            "2979", "2980" });
        selectCountry("GB");
        ServiceModelPtr current = fixture.useService(ServiceType(service));
        current->verificationDocType = DocumentType(document);
        current->verificationMode = VerificationModeType(mode);
        auto scene = makeScene(fixture);
        QCOMPARE(scene->viewModel->instructionText(), front);
        // Sets backProofStart, which switches instructionText from the front phrase to the back
        // one. The list holding one entry also shows that reading the text emits nothing.
        scene->viewModel->proceedToBackSide();
        QCOMPARE(scene->outputs, Outputs { UploadProofOutput::backSideProofConfiguration });
        QVERIFY(scene->viewModel->backProofStart);
        QCOMPARE(scene->viewModel->instructionText(), back);
    }

    void backsideQuestion_data()
    {
        QTest::addColumn<int>("document");
        QTest::addColumn<QString>("country");
        // An invalid QVariant means the service has no setting of its own, and the key is then not
        // inserted at all.
        QTest::addColumn<QVariant>("ownSetting");
        QTest::addColumn<bool>("requestSetting");
        QTest::addColumn<bool>("asks");
        const int id = int(DocumentType::idCard);
        const int passport = int(DocumentType::passport);
        // clang-format off
        QTest::newRow("id card") << id << "GB" << QVariant() << false << true;
        // For a passport the country decides: SY asks, GB does not, while an ID card asks with GB
        // too.
        QTest::newRow("passport sy") << passport << "SY" << QVariant() << false << true;
        QTest::newRow("passport gb") << passport << "GB" << QVariant() << false << false;
        // The string "1" and the boolean true both count as already required, so there is nothing
        // left to ask.
        QTest::newRow("service says 1") << id << "GB" << QVariant("1") << false << false;
        QTest::newRow("service says true") << id << "GB" << QVariant(true) << false << false;
        // The service's own setting wins over the request's: "0" still leads to the question
        // although the request says true.
        QTest::newRow("service says 0") << id << "GB" << QVariant("0") << true << true;
        // With no setting on the service, the request's true is used and the question is skipped.
        QTest::newRow("request says so") << id << "GB" << QVariant() << true << false;
        QTest::newRow("no country") << id << "" << QVariant() << false << false;
        // clang-format on
    }

    void backsideQuestion()
    {
        QFETCH(int, document);
        QFETCH(QString, country);
        QFETCH(QVariant, ownSetting);
        QFETCH(bool, requestSetting);
        QFETCH(bool, asks);
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        service->verificationDocType = DocumentType(document);
        if (ownSetting.isValid())
            service->rawDataObject->insert("backside_proof_required", ownSetting);
        // Written for each row because it is global; a true from an earlier row would otherwise
        // suppress later questions.
        requestBacksideRequired = requestSetting;
        if (!country.isEmpty())
            selectCountry(country);
        auto scene = makeScene(fixture);
        scene->viewModel->askBacksideRequired();
        // Asking emits no output that could be compared. It shows in the model having made itself
        // the delegate of the shared SocketHelper.
        QCOMPARE(SocketHelper::shared().delegate.get() == scene->viewModel.get(), asks);
        if (!asks)
            return;
        // Feeds in the answer as socket text: an event name and its payload in one JSON array. It
        // reaches the model through the delegate, and the model stores it in the service the
        // fixture handed out.
        SocketHelper::shared().handleBacksideAnswer(
            QStringLiteral("42[\"is-backside-required\",{\"isBacksideProofRequired\":true}]"));
        QVERIFY(service->isBacksideRequire);
    }

    void serviceTitles()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::document);
        auto scene = makeScene(fixture);
        QCOMPARE(scene->viewModel->serviceTitle(), QString("Document Verification"));
        // A "proof" entry in the raw data means the front is already there, so the title changes
        // to the back side.
        service->rawDataObject->insert("proof", QByteArray("data:image/png;base64,AA=="));
        QCOMPARE(scene->viewModel->serviceTitle(), QString("Document Back Verification"));
        scene->viewModel->start();
        QCOMPARE(fixture.logLines().first(), QString("KQMOB26 Document Back Verification"));
        QCOMPARE(fixture.records.first().value("screen_name").toString(), QString("Upload Preview Screen"));
        // The title is worked out on each call from the service's kind and proof, so the same
        // model follows the change.
        service->service = ServiceType::address;
        QCOMPARE(scene->viewModel->serviceTitle(), QString("Address Back Verification"));
    }

    void captureOffer()
    {
        ReviewFixture fixture;
        ServiceModelPtr service = fixture.useService(ServiceType::address);
        // Starts from a state in which capture is offered; each later step changes the service so
        // that it no longer is.
        service->isOnline = service->isOffline = true;
        service->verificationMode = VerificationModeType::imageOnly;
        auto scene = makeScene(fixture);
        QVERIFY(scene->viewModel->canCaptureAddress());
        service->verificationMode = VerificationModeType::any;
        QVERIFY(!scene->viewModel->canCaptureAddress());
        service->verificationMode = VerificationModeType::videoOnly;
        service->rawDataObject->insert("proof", "front");
        QVERIFY(!scene->viewModel->canCaptureAddress());
        // Taken out again so that the proof cannot cause the next refusal. The mode is still
        // videoOnly, and only isOffline remains set.
        service->rawDataObject->remove("proof");
        service->isOnline = false;
        QVERIFY(!scene->viewModel->canCaptureAddress());
    }

    void proofRecord()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto scene = makeScene(fixture);
        // Without a picked kind there is no record, and the caller gets null.
        QVERIFY(!scene->viewModel->makeSelectedProofModel());
        const QUrl file = QUrl::fromLocalFile("/store/a.pdf");
        // Image and file are both set on purpose: with the kind any, the record must carry the
        // file and leave the image out.
        scene->viewModel->selectedImage = QImage(4, 4, QImage::Format_RGB32);
        scene->viewModel->selectedAssetURL = file;
        scene->viewModel->currentSelectedAssetMode = VerificationModeType::any;
        SelectedProofModelPtr proof = scene->viewModel->makeSelectedProofModel();
        QCOMPARE(proof->takenFromCamera, std::optional(false));
        QCOMPARE(proof->selectedMode, std::optional(VerificationModeType::any));
        QCOMPARE(proof->selectedUrl, std::optional(file));
        QVERIFY(!proof->selectedImage && !proof->croppedImage);
        scene->viewModel->currentSelectedAssetMode = VerificationModeType::imageOnly;
        scene->viewModel->selectedAssetURL.reset();
        proof = scene->viewModel->makeSelectedProofModel();
        QVERIFY(proof->selectedImage && !proof->selectedUrl);
    }

    void handOverPushesThePreview()
    {
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto scene = makeScene(fixture);
        scene->viewModel->goToPreview(); // nothing picked
        // Only the root screen is on the stack, so a hand-over with nothing picked pushes nothing.
        QCOMPARE(fixture.window.navigation()->viewControllers().size(), 1);
        scene->viewModel->currentSelectedAssetMode = VerificationModeType::any;
        scene->viewModel->selectedAssetURL = QUrl::fromLocalFile("/store/a.pdf");
        scene->viewModel->goToPreview();
        fixture.advance(1);
        // The cast gives null if another screen is on top, so it is checked before the preview is
        // used.
        auto *preview = qobject_cast<ProofPreviewViewController *>(fixture.window.navigation()->topViewController());
        QVERIFY(preview);
        QCOMPARE(
            preview->viewModel().selectedProofModel->selectedUrl, std::optional(QUrl::fromLocalFile("/store/a.pdf")));
        QVERIFY(!preview->viewModel().isAutoCapture);
        QVERIFY(!scene->viewModel->selectedAssetURL); // cleared: a second hand-over has no file
        preview->viewModel().retakeProof();
        QCOMPARE(fixture.logLines().last(), QString("KQMOB81 Upload retake"));
    }

    void statusWhileTheSizeAlertShows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<bool>("dismissed");
        // clang-format off
        QTest::newRow("retry") << "verification.declined" << true << false;
        // Same status text as the row above: hasRetry alone decides whether the size alert is
        // dismissed.
        QTest::newRow("declined") << "verification.declined" << false << true;
        QTest::newRow("accepted") << "verification.accepted" << false << true;
        // clang-format on
    }

    void statusWhileTheSizeAlertShows()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(bool, dismissed);
        ReviewFixture fixture;
        fixture.useService(ServiceType::document);
        auto scene = makeScene(fixture);
        // Set by hand, so the test needs no oversized file to bring the model into this state.
        scene->viewModel->isMaxSizePopUpShow = true;
        // The fetched string named status hides the helper function, hence the leading "::".
        VerificationStatusModelPtr model = ::status(status, hasRetry);
        scene->viewModel->didReceiveVerificationStatus(model);
        scene->viewModel->didReceiveVerificationStatus(model); // acted on once
        QCOMPARE(scene->outputs, dismissed ? Outputs { UploadProofOutput::dismissMaxSizePopup } : Outputs {});
        fixture.advance(1);
        const int stack = fixture.window.navigation()->viewControllers().size();
        const bool presented = fixture.window.navigation()->presentedViewController() != nullptr;
        // The stack starts with one screen, so a total of 2 means exactly one was added, whether
        // pushed or presented. A second status acted on would add to the outputs or to this sum.
        QCOMPARE(stack + int(presented), 2);
    }
};

// The .moc file included next holds the meta-object code for the Q_OBJECT class above, which is
// needed because the class is defined in a source file.
QTEST_MAIN(UploadProofViewModelTest)
#include "tst_uploadproofviewmodel.moc"
