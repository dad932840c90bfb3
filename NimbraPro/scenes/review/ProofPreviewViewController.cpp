/*
 * Runs the preview screen as the view model's display: the view model emits outputs, handleOutput
 * turns them into views, conversions or alerts, and results go back through conversionFinished or
 * conversionFailed. An image is prepared once, on a worker, for both showing and sending, so
 * continue only hands over what previewPrepared stored, or waits for it. Videos and documents are
 * converted only after continue is tapped. m_tapGuard blocks both buttons during an action, while
 * m_converting tells the continue timer that work is still pending. These flags are plain members,
 * so they are to be touched on the main thread only.
 */
#include "ProofPreviewViewController.h"

#include "ImageZoomBuilder.h"
#include "ProofConversion.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/MediaPlayer.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/NotificationCenter.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

constexpr const char *ScreenName = "ProofPreview Screen";

// None when no service is selected; that equals neither face nor consent, so nothing is mirrored
// then.
std::optional<ServiceType> currentServiceType()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return service ? service->service : std::nullopt;
}

// Empty when there is no proof, no URL or a URL that is not a local file; showVideo and
// showDocument then add no view.
QString storePath(const SelectedProofModel *proof)
{
    return proof && proof->selectedUrl && proof->selectedUrl->isLocalFile() ? proof->selectedUrl->toLocalFile()
                                                                            : QString();
}

// Runs on continue and again when the screen disappears, so the connection is tested before it is
// closed.
void closeAutoCaptureSocket()
{
    SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
    if (socket.isConnected)
        socket.disconnect();
}

} // namespace

// The hooks capture this screen, and the status hook hands out a raw pointer to the view model the
// screen owns, so neither may be used once the screen is destroyed.
ProofPreviewViewController::ProofPreviewViewController(
    std::unique_ptr<ProofPreviewViewModelImpl> viewModel, QWidget *parent)
    : FramedViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("ProofPreviewViewController"));
    ServiceScreenFrame::Hooks hooks;
    hooks.goBack = [this] {
        backAction();
        return true;
    };
    hooks.help = [this] { presentUserFeedBack(navigationController()); };
    hooks.statusDelegate = [this] { return static_cast<VerificationStatusDelegate *>(m_viewModel.get()); };
    installFrame(objectName(), std::move(hooks));
}

ProofPreviewViewController::~ProofPreviewViewController()
{
    // The view model's output holds this screen weakly; nothing reaches it from here on.
    m_viewModel->output = nullptr;
}

// The order matters. The views come first because the output handlers use them, and the output is
// bound before screenDidLoad so that what the view model emits there is heard. m_isNanError is
// cleared before that call too, since showImage may set it and a later reset would let continue go
// ahead without a picture.
void ProofPreviewViewController::viewDidLoad()
{
    currentViewController = this;
    buildViews();
    bindSceneOutput(*m_viewModel, this,
        [](ProofPreviewViewController &screen, ProofPreviewOutput output) { screen.handleOutput(output); });
    m_isNanError = false;
    m_viewModel->screenDidLoad();
    m_frame->viewDidLoad();
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("InternetDisconnected"), this, [this](const Notification &) { internetDisconnected(); });
}

// Image, video and PDF share m_assetFrame. The image view and its zoom bar are built here but stay
// hidden until there is an image, while showVideo and showDocument add their own view to the
// frame's layout when asked.
void ProofPreviewViewController::buildViews()
{
    QVBoxLayout *layout = addStepContentColumn(this);

    m_heading = new QLabel(m_viewModel->headingText(), this);
    m_heading->setObjectName(QStringLiteral("previewDocumentHeading"));
    m_heading->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    m_heading->setWordWrap(true);
    setWindowTextColour(m_heading, primaryHeadingColor);
    m_subheading = new QLabel(this);
    m_subheading->setObjectName(QStringLiteral("previewDocumentSubheading"));
    m_subheading->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
    m_subheading->setWordWrap(true);
    setWindowTextColour(m_subheading, secondaryHeadingColor);
    alignTextToLanguageDirection(m_subheading);
    m_subheading->hide(); // kept for hosts that fill it; empty it would only leave a gap
    layout->addWidget(m_heading);
    layout->addWidget(m_subheading);

    m_assetFrame = new QWidget(this);
    m_assetFrame->setObjectName(QStringLiteral("previewAssetFramView"));
    auto *assetLayout = new QVBoxLayout(m_assetFrame);
    assetLayout->setContentsMargins(0, 0, 0, 0);
    m_imagePreview = new ImageView(m_assetFrame);
    m_imagePreview->setObjectName(QStringLiteral("imagePreview"));
    m_imagePreview->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_imagePreview->hide();
    m_zoomBar = new QWidget(m_assetFrame);
    m_zoomBar->setObjectName(QStringLiteral("imageZoomTopView"));
    m_zoomBar->setAutoFillBackground(true);
    QPalette barPalette = m_zoomBar->palette();
    // An alpha of 153 out of 255 makes the black 60 percent opaque behind the white label.
    barPalette.setColor(QPalette::Window, QColor(0, 0, 0, 153));
    barPalette.setColor(QPalette::WindowText, Qt::white);
    m_zoomBar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(m_zoomBar);
    auto *zoomLabel = new QLabel(phraseText(QStringLiteral("3525")), m_zoomBar);
    zoomLabel->setObjectName(QStringLiteral("zoomImageLabel"));
    m_zoomButton = new QPushButton(QStringLiteral("\u2922"), m_zoomBar);
    m_zoomButton->setObjectName(QStringLiteral("imageZoomButton"));
    m_zoomButton->setFlat(true);
    connect(m_zoomButton, &QPushButton::clicked, this, &ProofPreviewViewController::openImageZoom);
    // It reads as the words beside it, not as its sign.
    m_zoomButton->setAccessibleName(zoomLabel->text());
    barLayout->addWidget(zoomLabel, 1);
    barLayout->addWidget(m_zoomButton);
    m_zoomBar->hide();
    assetLayout->addWidget(m_zoomBar);
    assetLayout->addWidget(m_imagePreview);
    // The stretch of 1 gives the proof the height that the labels and buttons leave over.
    layout->addWidget(m_assetFrame, 1);

    m_consentText = new QLabel(this);
    m_consentText->setObjectName(QStringLiteral("consentText"));
    m_consentText->setFont(bundleFont(QStringLiteral("Exo-Light"), 14));
    m_consentText->setWordWrap(true);
    alignTextToLanguageDirection(m_consentText);
    m_consentText->hide();
    layout->addWidget(m_consentText);

    m_continueButton = new LoadingButton(this);
    m_continueButton->setObjectName(QStringLiteral("contineuButton"));
    m_continueButton->setText(phraseText(QStringLiteral("22")));
    m_continueButton->setMinimumHeight(48);
    connect(m_continueButton, &QPushButton::clicked, this, &ProofPreviewViewController::continueProof);
    KeyboardCover::setPrimaryButton(this, m_continueButton);
    m_retakeButton
        = new QPushButton(phraseText(quorvantaCustomisation ? QStringLiteral("7613") : QStringLiteral("711")), this);
    m_retakeButton->setObjectName(QStringLiteral("retakeButton"));
    m_retakeButton->setMinimumHeight(48);
    applySecondaryButtonStyle(m_retakeButton, false);
    connect(m_retakeButton, &QPushButton::clicked, this, &ProofPreviewViewController::retakeProof);
    layout->addWidget(m_continueButton);
    layout->addWidget(m_retakeButton);
    layout->addSpacing(isFooterHidden ? 34 : 55);
    addPoweredByFooter(this, 55);
}

// Lowers the guard whenever the screen is about to appear. A retake raises it and does not lower
// it itself, so without this both buttons would stay dead after coming back.
void ProofPreviewViewController::prepareToAppear()
{
    UserDefaults::standard().set(QStringLiteral("screenName"), QLatin1String(ScreenName));
    m_tapGuard = false;
}

// The spinner is stopped here as well, so a screen that is returned to does not still look busy
// from the action that left it.
void ProofPreviewViewController::viewWillDisappear(bool animated)
{
    FramedViewController::viewWillDisappear(animated);
    closeAutoCaptureSocket();
    m_continueButton->hideLoading();
}

// Each conversion output picks a mode for convert; documents go as VerificationModeType::any,
// which ProofConversion reads as a document file.
void ProofPreviewViewController::handleOutput(ProofPreviewOutput output)
{
    switch (output) {
    case ProofPreviewOutput::showImage:
        showImage();
        break;
    case ProofPreviewOutput::showVideo:
        showVideo();
        break;
    case ProofPreviewOutput::showDocument:
        showDocument();
        break;
    case ProofPreviewOutput::dismissSelf:
        // Pops only while this screen is on top; otherwise the pop would take away a screen that
        // was pushed over it.
        if (NavigationController *navigation = navigationController())
            if (navigation->topViewController() == this)
                popPastAlert(this);
        break;
    case ProofPreviewOutput::imageBase64ConversionAndProofSet:
        convert(VerificationModeType::imageOnly);
        break;
    case ProofPreviewOutput::videoBase64ConversionAndProofSet:
        convert(VerificationModeType::videoOnly);
        break;
    case ProofPreviewOutput::docBase64ConversionAndProofSet:
        convert(VerificationModeType::any);
        break;
    case ProofPreviewOutput::compressionEnd:
        handleCompressionEnd();
        break;
    case ProofPreviewOutput::compressionStart:
        MainQueue::async(this, [this] { m_continueButton->showLoading(); });
        break;
    case ProofPreviewOutput::conversionFailed:
        handleConversionFailed();
        break;
    case ProofPreviewOutput::sendNFCData:
        sendDocumentChipImage();
        break;
    case ProofPreviewOutput::startNFCReading:
        // Both buttons are blocked while the chip is read; internetDisconnected is one of the
        // places that release them.
        m_tapGuard = true;
        MainQueue::async(this, [this] { m_continueButton->showLoading(); });
        break;
    }
}

void ProofPreviewViewController::showImage()
{
    m_imagePreview->show();
    const SelectedProofModelPtr &proof = m_viewModel->selectedProofModel;
    if (!proof) {
        // With no proof there is nothing to prepare, and this flag makes continue show the
        // unreadable-file message instead of starting a conversion.
        m_isNanError = true;
        return;
    }
    // Decoding and encoding a photo takes far longer than a frame: a worker does it over a
    // snapshot of the proof while the screen shows a spinner.
    const SelectedProofModel snapshot = *proof;
    // The service, capture kind, quality and display size are read here on the main thread and
    // passed by value, so the worker needs neither the view model nor the shared configuration.
    const std::optional<ServiceType> service = currentServiceType();
    const std::optional<bool> isAutoCapture = m_viewModel->isAutoCapture;
    const bool useProofQuality = m_viewModel->currentServiceUsesProofQuality();
    const DeviceProfile device = DeviceProfile::current();
    // Logical size times render scale gives device pixels: 400 x 800 at scale 2 asks for a picture
    // of at most 800 x 1600.
    const QSize shownPixels = (QSizeF(device.size()) * device.renderScale).toSize();
    // Raised before the worker starts, so a continue tapped in the meantime is remembered by
    // convert rather than finding no upload.
    m_preparingPreview = true;
    if (!m_busy)
        m_busy = new BusyOverlay(this);
    m_busy->begin();
    Background::run(
        this,
        [snapshot, service, isAutoCapture, useProofQuality, shownPixels] {
            return ProofConversion::preparePreview(snapshot, service, isAutoCapture, useProofQuality, shownPixels);
        },
        [this](ProofConversion::PreparedPreview prepared) { previewPrepared(std::move(prepared)); });
}

// Stores the worker's result on the main thread. The picture and the upload are accepted only
// together; if either is missing, the upload is cleared and m_isNanError set, so later taps on
// continue get the alert and a conversion already waiting ends as failed.
void ProofPreviewViewController::previewPrepared(ProofConversion::PreparedPreview prepared)
{
    m_preparingPreview = false;
    m_busy->end();
    if (prepared.shown.isNull() || !prepared.upload) {
        m_isNanError = true;
        m_preparedUpload.reset();
    } else {
        m_shownImage = std::move(prepared.shown);
        m_preparedUpload = std::move(prepared.upload);
        m_imagePreview->setImage(m_shownImage);
        ViewLayer::of(m_imagePreview)->setCornerRadius(10);
        ViewLayer::of(m_zoomBar)->setCornerRadius(8);
        m_zoomBar->show();
    }
    // Continue was tapped while the picture was prepared.
    if (m_convertWhenPrepared) {
        // Cleared before the conversion is finished, so one waiting tap leads to one hand-over.
        m_convertWhenPrepared = false;
        finishImageConversion();
    }
}

// Ends an image conversion with what previewPrepared stored, without encoding again. m_converting
// is cleared first, so the continue timer no longer sees work pending. The upload stays in
// m_preparedUpload, so a further continue can send the same bytes. The size log goes out before
// the data URI is handed over.
void ProofPreviewViewController::finishImageConversion()
{
    m_converting = false;
    if (!m_preparedUpload) {
        m_viewModel->conversionFailed();
        return;
    }
    // Handed over once: a retake prepares a new preview.
    const ProofConversion::Result result = *m_preparedUpload;
    m_viewModel->sendPreviewSizeLog(result.sizeLog);
    m_viewModel->conversionFinished(result.dataUri);
}

void ProofPreviewViewController::showVideo()
{
    const QString path = storePath(m_viewModel->selectedProofModel.get());
    if (path.isEmpty())
        return;
    // Kept as a member because playback goes on after this method returns and continueProof has to
    // stop it.
    m_player = MediaPlayer::create();
    VideoFrameView *view = m_player->view();
    view->setParent(m_assetFrame);
    view->setObjectName(QStringLiteral("previewVideoView"));
    m_assetFrame->layout()->addWidget(view);
    const std::optional<ServiceType> service = currentServiceType();
    m_player->setMirrored(service == ServiceType::face || service == ServiceType::consent);
    m_player->play(path);
}

void ProofPreviewViewController::showDocument()
{
    const QString path = storePath(m_viewModel->selectedProofModel.get());
    if (path.isEmpty())
        return;
    m_pdfView = new PdfView(m_assetFrame);
    m_pdfView->setObjectName(QStringLiteral("previewpdfView"));
    m_assetFrame->layout()->addWidget(m_pdfView);
    // Connected before the file is opened, so a failure signalled during openFile is not missed. A
    // plain false from openFile reaches the same handler through the main queue, after this method
    // has returned.
    connect(m_pdfView, &PdfView::failed, this, &ProofPreviewViewController::documentRefused);
    // The pages come from the helper while the screen stays usable.
    if (!m_pdfView->openFile(path))
        MainQueue::async(this, [this] { documentRefused(); });
    ViewLayer::of(m_assetFrame)->setCornerRadius(10);
}

void ProofPreviewViewController::documentRefused()
{
    // The unreadable file's message; retake and back stay, and continue sends nothing.
    m_documentRefused = true;
    showOKAlertOnMain(this, QString(), phraseText(QStringLiteral("3431")));
}

// Sends the cropped picture of the document; with no crop, or when the JPEG cannot be made,
// nothing is sent.
void ProofPreviewViewController::sendDocumentChipImage()
{
    const SelectedProofModelPtr &proof = m_viewModel->selectedProofModel;
    if (!proof || !proof->croppedImage || proof->croppedImage->isNull())
        return;
    // A small frame: the service only reads the machine-readable zone.
    const double quality = safeAreaInsets().bottom() > 0 ? 0.1 : 0.09;
    const QByteArray jpeg = ImageTools::jpegData(*proof->croppedImage, quality);
    if (jpeg.isEmpty())
        return;
    // Both strings hold the same JPEG, first in lines of 64 characters, then unbroken. Since 48
    // bytes make 64 Base64 characters, 96 bytes give two lines in the first and one run of 128 in
    // the second.
    m_viewModel->sendDocumentChipProof(ImageTools::base64(jpeg, ImageTools::LineBreaks::Every64),
        ImageTools::base64(jpeg, ImageTools::LineBreaks::None));
}

// Queued to the main thread because it changes widgets and the guard. It frees both buttons and
// ends a chip exchange, but leaves m_converting alone, as a local conversion does not depend on
// the connection.
void ProofPreviewViewController::internetDisconnected()
{
    MainQueue::async(this, [this] {
        m_tapGuard = false;
        m_continueButton->hideLoading();
        m_viewModel->cancelDocumentChipExchange();
    });
}

// Starts the hand-over. An unreadable picture or refused document stops it before the guard is
// raised, so retake stays usable after the alert. Otherwise the video stops, the guard goes up,
// the capture socket closes, and the view model answers with an output that leads to convert.
void ProofPreviewViewController::continueProof()
{
    if (m_tapGuard)
        return;
    if (m_isNanError || m_documentRefused) {
        showOKAlertOnMain(this, QString(), phraseText(QStringLiteral("3431")));
        return;
    }
    if (m_player)
        m_player->stop();
    // Raised before startConversion, because a failure reported during that call lowers it;
    // raising it afterwards would leave both buttons blocked until the timer fires.
    m_tapGuard = true;
    closeAutoCaptureSocket();
    m_viewModel->startConversion();
    // Frees the buttons if the flow stalls after the conversion. If it ended 3 s after the tap and
    // the screen is still here at 12 s, m_converting is false and both work again. The timer runs
    // once: when it finds work pending it returns and is not set again.
    MainQueue::asyncAfter(continueFallbackDelay, this, [this] {
        if (m_converting)
            return; // still working: the result clears the guard
        m_continueButton->hideLoading();
        m_tapGuard = false;
    });
}

// Routes a conversion by mode. An image needs no new work: if its preview is still being prepared,
// m_convertWhenPrepared makes previewPrepared finish the job, otherwise finishImageConversion is
// queued at once. Video and document files are read and encoded by a background job.
void ProofPreviewViewController::convert(VerificationModeType mode)
{
    const SelectedProofModelPtr &proof = m_viewModel->selectedProofModel;
    if (!proof) {
        m_viewModel->conversionFailed();
        return;
    }
    // Set before either route is taken, so the continue timer leaves the guard and the spinner
    // alone until a result arrives.
    m_converting = true;
    if (mode == VerificationModeType::imageOnly) {
        // The preview already made the upload off the main thread, or is making it.
        if (m_preparingPreview)
            m_convertWhenPrepared = true;
        else
            MainQueue::async(this, [this] { finishImageConversion(); });
        return;
    }
    // The image argument is empty because only file modes get this far, and those read the path
    // alone. Passing this screen as context drops the result if the screen is destroyed first.
    ProofConversion::convertInBackground(*proof, mode, QImage(), m_viewModel->currentServiceUsesProofQuality(), this,
        [this, mode](std::optional<ProofConversion::Result> result) {
            m_converting = false;
            if (!result) {
                m_viewModel->conversionFailed();
                return;
            }
            if (mode == VerificationModeType::imageOnly)
                m_viewModel->sendPreviewSizeLog(result->sizeLog);
            m_viewModel->conversionFinished(result->dataUri);
        });
}

void ProofPreviewViewController::handleCompressionEnd()
{
    MainQueue::async(this, [this] {
        // Hidden before the hand-over, so the spinner started again below for a passport stays
        // visible.
        m_continueButton->hideLoading();
        m_viewModel->logProofSource();
        RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB12"),
            QStringLiteral(" Proceed to normal Flow NFC not Detected"), QString());
        m_viewModel->handOverProof();
        // Looked up after handOverProof, so the test sees the service as that call left it.
        const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
        if (service && service->verificationDocType == DocumentType::passport)
            m_continueButton->showLoading();
    });
}

// Lowers both flags at once, so a retry is possible without waiting for the timer; only the
// spinner and the alert are left to the main queue.
void ProofPreviewViewController::handleConversionFailed()
{
    m_converting = false;
    m_tapGuard = false;
    MainQueue::async(this, [this] {
        m_continueButton->hideLoading();
        showSomethingWentWrongAlert(this);
    });
}

// Shares the guard with continue, so a retake is ignored while a proof is being handed over. It
// stays raised here until the screen appears again or another path lowers it.
void ProofPreviewViewController::retakeProof()
{
    if (m_tapGuard)
        return;
    m_tapGuard = true;
    m_viewModel->retakeProof();
}

void ProofPreviewViewController::openImageZoom()
{
    // The router holds the navigation controller weakly, so it may be gone by the time of the tap.
    NavigationController *navigation = m_viewModel->router->navigationController;
    if (!navigation)
        return;
    // The zoom scene is given the proof itself rather than m_shownImage, which was reduced to the
    // display size.
    navigation->pushViewController(ImageZoomBuilder::build(navigation, m_viewModel->selectedProofModel,
                                       m_viewModel->isAutoCapture, false, std::nullopt),
        false);
}

void ProofPreviewViewController::backAction()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    // The stack ends with the top screen, so size - 3 is the one two places below it: with four
    // screens the top is index 3 and index 1 is examined. Fewer than three would make the index
    // negative, so back then does nothing.
    const QList<ViewController *> stack = navigation->viewControllers();
    if (stack.size() < 3)
        return;
    ViewController *twoBelow = stack.at(stack.size() - 3);
    // Screens are told apart by object name, so renaming the capture screen's object would turn
    // this retake into a plain pop.
    if (twoBelow->objectName() == QLatin1String("ProofCapturingViewController"))
        m_viewModel->retakeProof();
    else if (navigation->topViewController() == this)
        navigation->popViewController(false);
}

} // namespace NimbraPro
