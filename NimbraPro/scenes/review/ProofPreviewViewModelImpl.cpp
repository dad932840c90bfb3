/*
 * Steers the proof preview by emitting outputs for the screen to act on and taking its calls in
 * return. startConversion() picks the conversion by the proof's mode, the screen reports back
 * through conversionFinished() or conversionFailed(), and handOverProof() then stores the result
 * and chooses between the next side and the result scene. base64SelectedProof links these steps:
 * while it is empty, nothing can be handed over. The service record is the shared one in
 * ServicesConfiguration, and whether it already holds a proof decides if this one counts as the
 * first or the additional proof.
 */
#include "ProofPreviewViewModelImpl.h"

#include "ReviewLogTitle.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

namespace NimbraPro {

namespace {

std::optional<ServiceType> reviewedServiceType()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    return service ? service->service : std::nullopt;
}

void sendLog(const QString &code, const QString &info, const QString &screenName = QString())
{
    RequestLog::shared().sendLog(requestReference, code, info, screenName);
}

} // namespace

// The status routes take the navigation controller from this->router, because the parameter of the
// same name has already been moved from and is null by then. This relies on router being declared
// before m_statusRouting in the class.
ProofPreviewViewModelImpl::ProofPreviewViewModelImpl(std::unique_ptr<ProofPreviewRouter> router,
    SelectedProofModelPtr selectedProofModel, RetakeProofDelegate *delegate, std::optional<bool> isAutoCapture,
    QString resultMessageML)
    : router(std::move(router))
    , selectedProofModel(std::move(selectedProofModel))
    , delegate(delegate)
    , isAutoCapture(isAutoCapture)
    , resultMessageML(std::move(resultMessageML))
    , m_statusRouting(defaultVerificationStatusRoutes(this->router->navigationController))
{ }

ProofPreviewViewModelImpl::~ProofPreviewViewModelImpl() = default;

// Gates both the heading and the hand-over: for a service outside this list, or none,
// headingText() is empty and handOverProof() returns without an output.
bool ProofPreviewViewModelImpl::takesProofs(std::optional<ServiceType> service)
{
    if (!service)
        return false;
    switch (*service) {
    case ServiceType::face:
    case ServiceType::document:
    case ServiceType::documentTwo:
    case ServiceType::consent:
    case ServiceType::address:
        return true;
    default:
        return false;
    }
}

void ProofPreviewViewModelImpl::screenDidLoad()
{
    showSelectedProof();
    sendLog(QStringLiteral("KQMOB34"), currentServiceLogTitle(), QStringLiteral("Proof Preview Screen"));
    ServicesConfiguration::shared().selectedProofModel = selectedProofModel;
}

void ProofPreviewViewModelImpl::showSelectedProof()
{
    // Without a proof or a mode no show output is emitted, but screenDidLoad() still logs and
    // publishes the model.
    if (!selectedProofModel || !selectedProofModel->selectedMode)
        return;
    currentSelectedAssetMode = selectedProofModel->selectedMode;
    switch (*selectedProofModel->selectedMode) {
    case VerificationModeType::videoOnly:
        emitOutput(Output::showVideo);
        break;
    case VerificationModeType::imageOnly:
        emitOutput(Output::showImage);
        break;
    case VerificationModeType::any:
        emitOutput(Output::showDocument);
        break;
    }
}

QString ProofPreviewViewModelImpl::headingText()
{
    const std::optional<ServiceType> service = reviewedServiceType();
    if (!takesProofs(service) || !selectedProofModel || !selectedProofModel->selectedMode)
        return QString();
    currentSelectedAssetMode = selectedProofModel->selectedMode;
    const VerificationModeType mode = *selectedProofModel->selectedMode;
    // Picks one of three phrase keys by the proof's mode; a document takes the path after the
    // switch. A face proof in videoOnly mode, for example, gets phrase 2789.
    const auto pick = [mode](const char *image, const char *video, const char *document) {
        switch (mode) {
        case VerificationModeType::imageOnly:
            return phraseText(QLatin1String(image));
        case VerificationModeType::videoOnly:
            return phraseText(QLatin1String(video));
        case VerificationModeType::any:
            break;
        }
        return phraseText(QLatin1String(document));
    };
    switch (*service) {
    case ServiceType::face:
        return pick("2351", "2789", "2790");
    case ServiceType::consent:
        // The consent phrase for a document has a "{0}" placeholder, filled here with phrase 15,
        // so this case returns before the plain lookup below.
        if (mode == VerificationModeType::any)
            return phraseText(QStringLiteral("1412")).replace(QStringLiteral("{0}"), phraseText(QStringLiteral("15")));
        return pick("2353", "1675", "1412");
    // Only document, documentTwo and address get here, since takesProofs() has turned away the
    // other kinds.
    default:
        return pick("2352", "2785", "2786");
    }
}

QString ProofPreviewViewModelImpl::currentServiceLogTitle() const
{
    return reviewLogServiceTitle(ServicesConfiguration::shared().currentService);
}

void ProofPreviewViewModelImpl::startConversion()
{
    // Emitted before the check, so that a conversionFailed that follows has a busy state to undo.
    emitOutput(Output::compressionStart);
    if (!selectedProofModel || !selectedProofModel->selectedMode) {
        // Nothing to convert: say so instead of leaving continue busy.
        emitOutput(Output::conversionFailed);
        return;
    }
    // Drops the result of an earlier conversion; otherwise a hand-over during the new one would
    // find the old bytes and store them.
    base64SelectedProof.clear();
    switch (*selectedProofModel->selectedMode) {
    case VerificationModeType::videoOnly:
        emitOutput(Output::videoBase64ConversionAndProofSet);
        break;
    case VerificationModeType::imageOnly:
        emitOutput(Output::imageBase64ConversionAndProofSet);
        break;
    case VerificationModeType::any:
        emitOutput(Output::docBase64ConversionAndProofSet);
        break;
    }
}

void ProofPreviewViewModelImpl::conversionFinished(const QByteArray &dataUri)
{
    if (dataUri.isEmpty()) {
        conversionFailed();
        return;
    }
    // Must be set before compressionEnd goes out, since the screen answers that output with the
    // hand-over, which reads these bytes.
    base64SelectedProof = dataUri;
    emitOutput(Output::compressionEnd);
}

void ProofPreviewViewModelImpl::conversionFailed()
{
    base64SelectedProof.clear();
    emitOutput(Output::conversionFailed);
}

void ProofPreviewViewModelImpl::sendPreviewSizeLog(const QVariantMap &sizes)
{
    const QJsonObject record = RequestLog::shared().makeLogRecord(
        requestReference, QStringLiteral("KQMOB76"), sizes, QStringLiteral("Preview Screen"));
    if (!record.isEmpty())
        SocketHelper::shared().sendLogRecord(record);
}

bool ProofPreviewViewModelImpl::currentServiceUsesProofQuality() const
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service)
        return false;
    // The document type matters for address proofs only; face and both document kinds return true
    // whatever type the record carries.
    switch (*service->service) {
    case ServiceType::face:
    case ServiceType::document:
    case ServiceType::documentTwo:
        return true;
    case ServiceType::address:
        switch (service->verificationDocType) {
        case DocumentType::idCard:
        case DocumentType::passport:
        case DocumentType::drivingLicense:
        case DocumentType::creditOrDebitCard:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

void ProofPreviewViewModelImpl::logProofSource()
{
    // Tests whether a value is present, not whether it is true: no value means an uploaded proof,
    // while a stored false still means one taken by camera.
    if (!isAutoCapture) {
        sendLog(QStringLiteral("KQMOB77"), QStringLiteral("Uploaded"));
        return;
    }
    if (!selectedProofModel || !selectedProofModel->selectedMode)
        return;
    switch (*selectedProofModel->selectedMode) {
    case VerificationModeType::imageOnly:
        // Twice: the service counts both entries.
        sendLog(QStringLiteral("KQMOB77"), QStringLiteral("Captured"));
        sendLog(QStringLiteral("KQMOB77"), QStringLiteral("Captured"));
        break;
    case VerificationModeType::videoOnly:
        sendLog(QStringLiteral("KQMOB77"), QStringLiteral("Recorded"));
        break;
    case VerificationModeType::any:
        break;
    }
}

void ProofPreviewViewModelImpl::logCaptureKind()
{
    if (!isAutoCapture)
        return;
    // Here the value itself counts. With false and the message "Hold still" the entry reads
    // "Manual : Hold still"; with an empty message it is just "Manual".
    if (*isAutoCapture) {
        sendLog(QStringLiteral("KQMOB13"), QStringLiteral("AutoCaptured"));
        return;
    }
    sendLog(QStringLiteral("KQMOB40"),
        resultMessageML.isEmpty() ? QStringLiteral("Manual") : QStringLiteral("Manual : ") + resultMessageML);
}

void ProofPreviewViewModelImpl::handOverProof()
{
    if (!takesProofs(reviewedServiceType()))
        return;
    if (base64SelectedProof.isEmpty()) {
        // Conversion failed or has not finished: an empty proof would pass as a success.
        emitOutput(Output::conversionFailed);
        return;
    }
    storeProofAndContinue();
}

void ProofPreviewViewModelImpl::storeProof()
{
    ServicesConfiguration &services = ServicesConfiguration::shared();
    if (!services.currentService || base64SelectedProof.isEmpty())
        return;
    // Asked before anything is written, so a second proof goes to the additional slot with its own
    // upload method and leaves the first one intact.
    if (services.currentServiceHasProof()) {
        services.setAdditionalProof(base64SelectedProof);
        services.setAdditionalProofUploadMethod(isAutoCapture);
    } else {
        services.setProof(base64SelectedProof);
        services.setProofUploadMethod(isAutoCapture);
    }
    services.storeService(services.currentService);
}

void ProofPreviewViewModelImpl::storeProofAndContinue()
{
    logCaptureKind();
    // Read before storeProof(), which may fill the very slot this asks about; asked afterwards, a
    // first proof would look like a second side and the back would not be requested.
    const bool secondSide = ServicesConfiguration::shared().currentServiceHasProof();
    storeProof();
    if (secondSide)
        openResultScene();
    else
        continueAfterFirstProof();
}

void ProofPreviewViewModelImpl::continueAfterFirstProof()
{
    // The demo app goes to the result after one proof, even when the service requires a back side.
    if (isDemoApp) {
        openResultScene();
        return;
    }
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    // A back side is requested only if the service requires it, and for a passport only if
    // additional pages are allowed as well. A passport with isBacksideRequire set but
    // allowPassportAdditionalPage off therefore goes straight to the result.
    if (!service->isBacksideRequire
        || (service->verificationDocType == DocumentType::passport && !allowPassportAdditionalPage)) {
        openResultScene();
        return;
    }
    requestNextSide();
}

void ProofPreviewViewModelImpl::requestNextSide()
{
    // The opener is told first, while the preview is still up; the preview leaves dismissDelay
    // (0.3 seconds) later. retakeProof() has no such delay.
    if (RetakeProofDelegate *opener = delegate.get())
        opener->proceedToBackSide();
    MainQueue::asyncAfter(dismissDelay, this, [this] { emitOutput(Output::dismissSelf); });
}

void ProofPreviewViewModelImpl::openResultScene()
{
    if (!ServicesConfiguration::shared().currentService)
        return;
    // Fills the country code only when none is set, so an earlier choice is kept; without a
    // selected country or an ISO code it stays empty.
    if (selectedCountryCode.isEmpty())
        selectedCountryCode = selectedCountry ? selectedCountry->isoCode.value_or(QString()) : QString();
    // Ends the timer before the result is shown, so that a later tick cannot reach the time-out
    // and hand the proof over again.
    stopDocumentChipExchange();
    router->showResult();
}

void ProofPreviewViewModelImpl::retakeProof()
{
    if (RetakeProofDelegate *opener = delegate.get())
        opener->retakeProof();
    emitOutput(Output::dismissSelf);
}

void ProofPreviewViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    m_statusRouting.route(status);
}

} // namespace NimbraPro
