/*
 * Decides what the capture screen does next and tells it through output messages, leaving the
 * widgets and the camera to the screen. The current service, its document type and the capture
 * mode select the configuration; consent and the instruction sheet come before the frame sockets,
 * and a finished capture goes either to the preview or straight into storage and the result scene.
 * The service, country, language and request settings are shared application state, so changes
 * made here are seen elsewhere. Many steps are delayed, and they test flags such as isInMemory and
 * cameraDismissed when they run, because the screen may have moved on by then.
 */
#include "ProofCapturingViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/outcome/FinalUpload.h"
#include "NimbraPro/scenes/review/ProofConversion.h"
#include "NimbraPro/scenes/selection/ProofRoute.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/server/SocketManagerNSServer.h"

#include <QLocale>

namespace NimbraPro {

namespace {

// Returns a reference to the shared pointer, not a copy, so it follows a change of service. It can
// be null, and callers test it before use.
const ServiceModelPtr &currentService()
{
    return ServicesConfiguration::shared().currentService;
}

// Decides whether documents can be captured automatically and whether address and document
// services accept video.
bool takesIdentityDocument(DocumentType type)
{
    return type == DocumentType::idCard || type == DocumentType::passport || type == DocumentType::drivingLicense
        || type == DocumentType::creditOrDebitCard;
}

bool networkReachable()
{
    return Reachability::shared().isReachable();
}

void logEvent(const QString &code)
{
    RequestLog::shared().sendLog(requestReference, code, QString(), QString());
}

} // namespace

ProofCapturingViewModelImpl::ProofCapturingViewModelImpl(std::unique_ptr<ProofCapturingRouter> router,
    std::optional<VerificationModeType> proofSelectionMode, LanguageSelectionDelegate *delegate)
    : m_router(std::move(router))
    , m_delegate(delegate)
{
    this->proofSelectionMode = proofSelectionMode;
}

// The repeating frame timer is ended with the view model instead of being left to fire with
// nothing to do.
ProofCapturingViewModelImpl::~ProofCapturingViewModelImpl()
{
    stopFrameSendTimer();
}

// For outputs without a value; the flag goes out as false. An output that needs true, such as
// stopUserInteraction when touch is given back, is built by hand with emitOutput.
void ProofCapturingViewModelImpl::send(Output::Kind kind)
{
    emitOutput(Output { kind, QString(), 0, false });
}

void ProofCapturingViewModelImpl::sendText(Output::Kind kind, const QString &text)
{
    emitOutput(Output { kind, text, 0, false });
}

bool ProofCapturingViewModelImpl::isFaceKind() const
{
    const ServiceModelPtr &service = currentService();
    return service && service->service
        && (*service->service == ServiceType::face || *service->service == ServiceType::consent);
}

// A face qualifies whatever the document type. The document, address and consent services depend
// on the type, so consent with a passport qualifies, while a type outside takesIdentityDocument
// does not.
bool ProofCapturingViewModelImpl::autoCaptureSupported() const
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service)
        return false;
    switch (*service->service) {
    case ServiceType::face:
        return true;
    case ServiceType::document:
    case ServiceType::documentTwo:
    case ServiceType::consent:
    case ServiceType::address:
        return takesIdentityDocument(service->verificationDocType);
    default:
        return false;
    }
}

// Clearing enterIntoForeGround lets scheduleCaptureStart open the instruction sheet again. Video
// alone is configured here; still capture waits for applyCaptureMode.
void ProofCapturingViewModelImpl::screenWillAppear()
{
    PollingManager::shared().delegate = static_cast<VerificationStatusDelegate *>(this);
    enterIntoForeGround = false;
    if (proofSelectionMode == VerificationModeType::videoOnly && !cameraDismissed)
        send(Output::Kind::recordVideoConfig);
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("ProofCapturing  Screen"));
}

// A capture mode that is not set sends nothing, so the camera is left as it was.
void ProofCapturingViewModelImpl::applyCaptureMode()
{
    if (cameraDismissed)
        return;
    if (proofSelectionMode == VerificationModeType::videoOnly)
        send(Output::Kind::recordVideoConfig);
    else if (proofSelectionMode == VerificationModeType::imageOnly)
        send(Output::Kind::stillCameraConfig);
}

// Still images are configured for all the services listed, but video is narrower: consent has no
// video setup, and address and document services need an identity document for it. An address
// service in video mode with an ID card gets the document configuration; with a type outside
// takesIdentityDocument it gets nothing.
void ProofCapturingViewModelImpl::applyServiceConfiguration()
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service || cameraDismissed)
        return;
    const bool image = proofSelectionMode == VerificationModeType::imageOnly;
    const bool video = proofSelectionMode == VerificationModeType::videoOnly;
    const bool identity = takesIdentityDocument(service->verificationDocType);
    switch (*service->service) {
    case ServiceType::face:
        if (image || video)
            send(Output::Kind::faceConfiguration);
        break;
    case ServiceType::consent:
        if (image)
            send(Output::Kind::consentConfiguration);
        break;
    case ServiceType::address:
        if (image)
            send(Output::Kind::addressConfiguration);
        else if (video && identity)
            send(Output::Kind::documentAndDocumentTwoConfiguration);
        break;
    case ServiceType::document:
    case ServiceType::documentTwo:
        if (image || (video && identity))
            send(Output::Kind::documentAndDocumentTwoConfiguration);
        break;
    default:
        break;
    }
}

void ProofCapturingViewModelImpl::requestBackSideRequirement()
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service)
        return;
    // The service's own value takes precedence over the request-wide one. If the result is true
    // there is nothing to ask; a false from the service still goes on to the question below.
    const std::optional<bool> fromService
        = ServiceModel::backsideProofRequired(service->rawDataObject.value_or(QVariantMap()));
    if (fromService.value_or(requestBacksideRequired))
        return;
    if (!selectedCountry || !selectedCountry->isoCode)
        return;
    const QString country = selectedCountry->isoCode->toLower();
    // A passport is asked about for one country code only. The code was lowered to lower case
    // above, so "SY" matches as well.
    if (service->verificationDocType == DocumentType::passport && country != QLatin1String("sy"))
        return;
    SocketHelper::shared().askBacksideRequired(this, documentTypeRawValue(service->verificationDocType), country);
}

// A demo app stores the back side as not required whatever the answer. The second argument is the
// opposite of the first: a required back side in a demo is stored as false, true.
void ProofCapturingViewModelImpl::backsideProofRequired(bool required)
{
    const bool stored = required && !isDemoApp;
    ServicesConfiguration::shared().setCurrentServiceBackside(stored, !stored);
}

void ProofCapturingViewModelImpl::presentConsentIfNeeded()
{
    if (!consentDue())
        return;
    if (isInMemory)
        emitOutput(Output { Output::Kind::stopUserInteraction, QString(), 0, false });
    // Set before the router is called and taken back if no consent scene appears. In that case
    // touch is given back too, or the screen would stay blocked with nothing on top of it.
    isConsentShowing = true;
    if (!m_router->presentConsentIfDue(this)) {
        isConsentShowing = false;
        emitOutput(Output { Output::Kind::stopUserInteraction, QString(), 0, true });
    }
}

// Picks up the work that waited for the consent: the permission check if the camera is not allowed
// yet, otherwise the camera setup and, for stills, automatic capture. The instruction sheet and
// the sockets follow after a delay.
void ProofCapturingViewModelImpl::consentAccepted()
{
    if (!isCameraAllowed && isInMemory)
        send(Output::Kind::checkCameraPermission);
    emitOutput(Output { Output::Kind::stopUserInteraction, QString(), 0, true });
    // The camera waited for the consent too.
    if (isCameraAllowed && isInMemory && !cameraDismissed)
        send(isVideoCamera ? Output::Kind::recordVideoConfig : Output::Kind::stillCameraConfig);
    // Automatic capture waited for the consent.
    if (isCameraAllowed && !isVideoCamera && isInMemory && !cameraDismissed)
        send(Output::Kind::startAutoCapture);
    // Both delayed steps are for this screen only: nothing once it has gone.
    MainQueue::asyncAfter(4.0, this, [this] {
        // Tested when the four seconds are over, not when the step is queued, so a camera allowed
        // in the meantime counts and a dismissed one stops the connection.
        if (proofSelectionMode == VerificationModeType::imageOnly && isCameraAllowed && autoCaptureSupported()
            && isInMemory && !cameraDismissed)
            connectFrameSockets();
    });
    // Queued second but runs first, 0.3 seconds against 4, so the sheet is requested before the
    // sockets are opened.
    MainQueue::asyncAfter(0.3, this, [this] {
        if (isInMemory && !cameraDismissed)
            presentInstructionSheet();
    });
    isConsentShowing = false;
}

void ProofCapturingViewModelImpl::consentCancelled()
{
    send(Output::Kind::cancelVerification);
}

void ProofCapturingViewModelImpl::languageButtonClicked()
{
    MainQueue::asyncAfter(0.05, this, [this] { m_router->presentLanguageScene(this); });
}

// A null language leaves the selected language and its code as they were, but the delegate is
// still told and the screen is still dismissed.
void ProofCapturingViewModelImpl::languageSelected(const LanguageModelPtr &language)
{
    if (language) {
        selectedLanguage = language;
        languageCode = language->isoCode;
    }
    // The delegate may destroy this view model while handling the call, so the pointer is tested
    // before anything else is sent.
    QPointer<ProofCapturingViewModelImpl> self = this;
    if (LanguageSelectionDelegate *next = m_delegate.get())
        next->languageSelected(language);
    if (self)
        send(Output::Kind::dismissSelf);
}

// Consent may still be outstanding when the language scene closes; presentConsentIfNeeded returns
// at once when it is not.
void ProofCapturingViewModelImpl::languageScreenClosed()
{
    presentConsentIfNeeded();
}

void ProofCapturingViewModelImpl::runNextStepOnMain()
{
    MainQueue::async(this, [this] { finishCaptureStep(); });
}

// The camera mode is requested first, so that it comes ahead of the delayed automatic capture.
void ProofCapturingViewModelImpl::finishCaptureStep()
{
    applyCaptureMode();
    scheduleCaptureStart();
}

// Nothing is scheduled without camera access. Otherwise the instruction sheet is due after about
// 0.2 seconds and automatic capture after 0.5.
void ProofCapturingViewModelImpl::scheduleCaptureStart()
{
    if (!isCameraAllowed)
        return;
    if (!cameraDismissed) {
        MainQueue::asyncAfter(0.5, this, [this] {
            if (!isVideoCamera && isInMemory)
                send(Output::Kind::startAutoCapture);
        });
    }
    // A return to the foreground skips the sheet, but automatic capture has been scheduled by now
    // and still starts. A flag that is not set counts as false.
    if (enterIntoForeGround.value_or(false))
        return;
    MainQueue::asyncAfter(0.2, this, [this] {
        MainQueue::async(this, [this] {
            if (isInMemory && !cameraDismissed)
                presentInstructionSheet();
        });
    });
}

// The flag is false for the sheet that the flow opens by itself; presentCameraInstructions passes
// true for the one the user asks for.
void ProofCapturingViewModelImpl::presentInstructionSheet()
{
    m_router->presentCameraInstruction(false, this);
}

void ProofCapturingViewModelImpl::presentCameraInstructions()
{
    m_router->presentCameraInstruction(true, this);
}

void ProofCapturingViewModelImpl::presentFeedbackScreen()
{
    m_router->presentFeedbackScreen();
}

bool ProofCapturingViewModelImpl::uploadOffered() const
{
    const ServiceModelPtr &service = currentService();
    if (!service)
        return false;
    // The mode comes from the service, then from the request, and is image only when neither gives
    // one.
    const VerificationModeType mode
        = service->verificationMode.value_or(requestVerificationMode.value_or(VerificationModeType::imageOnly));
    return proofSubmitOptionsFor(mode, service->isOnline, service->isOffline).upload;
}

void ProofCapturingViewModelImpl::uploadInstead()
{
    m_router->showUploadProof();
}

// The socket request goes out with or without camera access; a screen that has left memory gets
// neither output.
void ProofCapturingViewModelImpl::cameraInstructionClosed()
{
    if (!isInMemory)
        return;
    send(Output::Kind::connectSocket);
    // The sheet took the place of the camera-access alert; it comes back, with its way on.
    if (!isCameraAllowed)
        send(Output::Kind::checkCameraPermission);
}

// Both sockets get their delegate before connecting, so an early callback has a receiver. The
// automatic capture address depends on the service type and therefore has to be set before its
// connect.
void ProofCapturingViewModelImpl::connectFrameSockets()
{
    const ServiceModelPtr &service = currentService();
    if (!networkReachable() || !service || !service->service)
        return;
    if (networkReachable()) {
        SocketManagerNSServer &frameServer = SocketManagerNSServer::shared();
        frameServer.socketDelegate = static_cast<NSSocketFrameDelegate *>(this);
        frameServer.connect();
    }
    SocketManagerAutoCapture &autoCapture = SocketManagerAutoCapture::shared();
    autoCapture.setSocketURL(*service->service);
    autoCapture.delegate = static_cast<SocketManagerDelegate *>(this);
    autoCapture.connect();
}

// The delegate is removed before the disconnect, so the frame server has no link back to this
// object while it closes. The counter and the timer are reset even when the socket was not
// connected.
void ProofCapturingViewModelImpl::frameServerSocketDisconnect()
{
    SocketManagerNSServer &frameServer = SocketManagerNSServer::shared();
    frameServer.socketDelegate.reset();
    frameServer.countInt = 0;
    if (frameServer.isConnected) {
        frameServer.frameSendingStart = false;
        frameServer.disconnect();
    }
    stopFrameSendTimer();
}

// Stopping the earlier timer first keeps it to one at a time. The timer fires every 0.3 seconds
// but asks for a frame only while the frame server has sending switched on and the camera is still
// in use.
void ProofCapturingViewModelImpl::startFrameSendTimer()
{
    if (disableFrameServerVideoFrames)
        return;
    stopFrameSendTimer();
    QPointer<ProofCapturingViewModelImpl> self = this;
    m_frameSendTimer = Timer::scheduled(0.3, true, [self](Timer &) {
        if (!self)
            return;
        if (SocketManagerNSServer::shared().frameSendingStart && !self->cameraDismissed)
            self->send(Output::Kind::sendNSFrames);
    });
}

void ProofCapturingViewModelImpl::stopFrameSendTimer()
{
    stopTimer(m_frameSendTimer);
}

void ProofCapturingViewModelImpl::closeAutoCaptureSocket()
{
    SocketManagerAutoCapture &autoCapture = SocketManagerAutoCapture::shared();
    if (autoCapture.isConnected && networkReachable())
        autoCapture.disconnect();
}

// A dismissed camera gets no output, but the connection is logged all the same. Consent counts as
// a non-face service for the log code.
void ProofCapturingViewModelImpl::socketDidConnect()
{
    if (!cameraDismissed) {
        send(Output::Kind::sendFrameAgain);
        send(Output::Kind::socketConnected);
    }
    if (currentService())
        logEvent(isFaceKindService() ? QStringLiteral("KQMOB28") : QStringLiteral("KQMOB30"));
}

void ProofCapturingViewModelImpl::socketDidDisconnect()
{
    send(Output::Kind::socketDisconnectedOrCancelled);
}

// The screen gets the same output as for an ordinary disconnect; the difference is in the log. A
// further entry is written when no proof bytes are stored yet, where a missing proof and an empty
// one count alike.
void ProofCapturingViewModelImpl::socketDidFail()
{
    send(Output::Kind::socketDisconnectedOrCancelled);
    const ServiceModelPtr &service = currentService();
    if (!service)
        return;
    logEvent(isFaceKindService() ? QStringLiteral("KQMOB29") : QStringLiteral("KQMOB31"));
    const QVariantMap raw = service->rawDataObject.value_or(QVariantMap());
    if (FinalUpload::proofBytes(raw.value(QStringLiteral("proof"))).value_or(QByteArray()).isEmpty())
        logEvent(QStringLiteral("KQMOB33"));
}

// Narrower than isFaceKind, which also accepts the consent service. A service type that is not set
// compares as false.
bool ProofCapturingViewModelImpl::isFaceKindService() const
{
    const ServiceModelPtr &service = currentService();
    return service && service->service == ServiceType::face;
}

void ProofCapturingViewModelImpl::retakeProof()
{
    socketResponse = true;
    send(Output::Kind::retakeClickAction);
}

// The state changes before the output is sent, so that instructionText already gives the back-side
// wording when the screen asks for it.
void ProofCapturingViewModelImpl::proceedToBackSide()
{
    backProofStart = true;
    socketResponse = true;
    send(Output::Kind::backSideProofConfiguration);
}

// A status that was already routed is dropped, which keeps a repeated report from opening the same
// scene twice. The routes are fetched from the router again for every status that gets through.
void ProofCapturingViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (m_statusRouting.hasRouted(status))
        return;
    m_statusRouting.setRoutes(m_router->statusRoutes());
    m_statusRouting.route(status);
}

// An automatically captured face skips the preview and is stored at once, even if the camera has
// been dismissed. Other captures stop the timer, the sheets and the socket, then go to the preview
// 0.2 seconds later.
void ProofCapturingViewModelImpl::proofCaptured()
{
    const ServiceModelPtr &service = currentService();
    if (!service)
        return;
    if (service->service == ServiceType::face && isAutoCapture) {
        if (!selectedProofModel || !selectedProofModel->selectedMode)
            return;
        if (*selectedProofModel->selectedMode == VerificationModeType::imageOnly)
            storeImageProof();
        else if (*selectedProofModel->selectedMode == VerificationModeType::videoOnly)
            storeVideoProof();
        return;
    }
    if (cameraDismissed)
        return;
    sendAutoCaptureLogs();
    send(Output::Kind::invalidateTimer);
    send(Output::Kind::checkIfAnyPresented);
    closeAutoCaptureSocket();
    MainQueue::asyncAfter(0.2, this, [this] { routeToProofPreview(); });
}

// The proof is tested here because this runs after a delay, and the screen may have cleared it
// since the capture.
void ProofCapturingViewModelImpl::routeToProofPreview()
{
    if (!selectedProofModel)
        return;
    m_router->showProofPreview(selectedProofModel, this, isAutoCapture, resultMessageML);
}

// A capture that arrives while another is being encoded is ignored. When the proof has a URL, an
// empty image is passed and the conversion has the proof model to work from.
void ProofCapturingViewModelImpl::storeImageProof()
{
    if (!selectedProofModel || m_storingProof)
        return;
    // A face from the front camera is stored as the user saw it: mirrored.
    const QImage image = selectedProofModel->selectedUrl
        ? QImage()
        : ImageTools::mirroredHorizontally(selectedProofModel->selectedImage.value_or(QImage()));
    storeProof(VerificationModeType::imageOnly, image);
}

void ProofCapturingViewModelImpl::storeVideoProof()
{
    if (!selectedProofModel || !selectedProofModel->selectedUrl || m_storingProof)
        return;
    storeProof(VerificationModeType::videoOnly, QImage());
}

void ProofCapturingViewModelImpl::storeProof(VerificationModeType mode, const QImage &image)
{
    m_storingProof = true;
    // Encoding runs off the main thread; the screen may be gone by the time it is done.
    ProofConversion::convertInBackground(
        *selectedProofModel, mode, image, true, this, [this](std::optional<ProofConversion::Result> result) {
            // Cleared before the result is examined, so a failed conversion does not block the
            // next capture.
            m_storingProof = false;
            if (!result || result->dataUri.isEmpty())
                return; // nothing stored: the screen stays as it is
            if (!result->sizeLog.isEmpty())
                RequestLog::shared().sendRecord(RequestLog::shared().makeLogRecord(
                    requestReference, QStringLiteral("KQMOB76"), result->sizeLog, QStringLiteral("Preview Screen")));
            finishWithStoredProof(result->dataUri);
        });
}

// The proof is written into the service's shared data before the result scene opens. Without a
// current service nothing is stored and no scene follows.
void ProofCapturingViewModelImpl::finishWithStoredProof(const QByteArray &dataUri)
{
    const ServiceModelPtr &service = currentService();
    if (!service)
        return;
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB13"), QStringLiteral("AutoCaptured"), QString());
    if (service->rawDataObject)
        service->rawDataObject->insert(QStringLiteral("proof"), dataUri);
    ServicesConfiguration::shared().setProofUploadMethod(isAutoCapture);
    // Fills the country code only when it is still empty, so an earlier choice is kept.
    if (selectedCountryCode.isEmpty() && selectedCountry && selectedCountry->isoCode)
        selectedCountryCode = *selectedCountry->isoCode;
    presentResultScene();
}

// Closes down as proofCaptured does for the preview, but without the delay, and tells the screen
// that it is disappearing before the result is presented.
void ProofCapturingViewModelImpl::presentResultScene()
{
    sendAutoCaptureLogs();
    send(Output::Kind::invalidateTimer);
    send(Output::Kind::checkIfAnyPresented);
    closeAutoCaptureSocket();
    send(Output::Kind::screenDisAppear);
    m_router->presentResult();
}

QString ProofCapturingViewModelImpl::documentName() const
{
    const ServiceModelPtr &service = currentService();
    if (!service)
        return QString();
    return phraseText(documentTypePhraseId(service->verificationDocType));
}

// A country the user chose decides the matter: if it has no phrase the name is empty, and the
// device's region is not tried.
QString ProofCapturingViewModelImpl::selectedCountryName() const
{
    if (selectedCountry) {
        if (selectedCountry->phraseID)
            return phraseText(*selectedCountry->phraseID);
        return QString();
    }
    // Without a choice the system region, such as "DE", is looked up among the allowed countries,
    // ignoring case. A region that is not allowed gives an empty name.
    const QString region = QLocale::territoryToCode(QLocale::system().territory());
    for (const CountryModel &country : allowedCountries) {
        if (country.isoCode && country.isoCode->compare(region, Qt::CaseInsensitive) == 0)
            return country.phraseID ? phraseText(*country.phraseID) : QString();
    }
    return QString();
}

namespace {
// Arguments left out are passed as empty strings, so a phrase with one placeholder needs just one
// value.
QString phraseWith(const QString &id, const QString &a, const QString &b = QString(), const QString &c = QString())
{
    return fillPhrasePlaceholders(phraseText(id), a, b, c);
}
} // namespace

QString ProofCapturingViewModelImpl::instructionText() const
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service)
        return QString();
    const bool image = proofSelectionMode == VerificationModeType::imageOnly;
    switch (*service->service) {
    case ServiceType::face:
        return phraseText(image ? QStringLiteral("2963") : QStringLiteral("1224"));
    case ServiceType::consent: {
        // The value is used only if it is a string; a number or a list gives empty text after the
        // phrase.
        const QVariant data = service->rawDataObject.value_or(QVariantMap()).value(QStringLiteral("data_to_show"));
        const QString dataToShow = data.typeId() == QMetaType::QString ? data.toString() : QString();
        return phraseWith(image ? QStringLiteral("2206") : QStringLiteral("680"), documentName()) + QLatin1Char('\n')
            + phraseText(QStringLiteral("3061")) + QLatin1Char(' ') + dataToShow;
    }
    case ServiceType::document:
    case ServiceType::documentTwo:
    // These three services share their wording, which depends on the document type and the side.
    // For the back of a passport, phrase 3567 is filled with the text of 3568, the country and the
    // document name; other documents use 2212 with 1111.
    case ServiceType::address: {
        const bool passport = service->verificationDocType == DocumentType::passport;
        const QString first = passport ? QStringLiteral("3264") : QStringLiteral("1110");
        const QString second = passport ? QStringLiteral("3568") : QStringLiteral("1111");
        const QString third = passport ? QStringLiteral("3567") : QStringLiteral("2212");
        // The front uses phrase 2212 for passports too; only the first inserted text differs, 3264
        // for a passport and 1110 otherwise.
        if (!backProofStart)
            return phraseWith(QStringLiteral("2212"), phraseText(first), selectedCountryName(), documentName());
        return phraseWith(third, phraseText(second), selectedCountryName(), documentName());
    }
    default:
        return QString();
    }
}

// The back side is tested first, so its phrase is used whatever the document type. On the front an
// identity document is named in the text, while other types, or no service, get a general phrase.
QString ProofCapturingViewModelImpl::addressInstructionText() const
{
    if (backProofStart)
        return phraseText(QStringLiteral("2982"));
    const ServiceModelPtr &service = currentService();
    if (service && takesIdentityDocument(service->verificationDocType))
        return phraseWith(QStringLiteral("7381"), documentName());
    return phraseText(QStringLiteral("3524"));
}

} // namespace NimbraPro
