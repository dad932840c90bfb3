/*
 * Decides what the upload screen shows and where a picked item goes next, working from the service
 * that is current in the shared configuration. Nearly every question re-reads that service, so
 * answers follow a change of service without being cached here. For a pick, the media type or mode
 * must be set before the size check; the check emits an output, and the move to the preview then
 * packs the stored URL, image and mode into one proof object. The preview reports back through the
 * retake and back-side callbacks, while incoming verification statuses run through routes prepared
 * in the constructor.
 */
#include "UploadProofViewModelImpl.h"

#include "ReviewLogTitle.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QCoreApplication>
#include <QLocale>
#include <array>

namespace NimbraPro {

namespace {

// Hands out a reference to the shared pointer itself, not a copy, so it may be null and would show
// a new service if the configuration changed while the reference is held.
const ServiceModelPtr &currentService()
{
    return ServicesConfiguration::shared().currentService;
}

QString phrase(const char *id, const QString &argument0 = QString(), const QString &argument1 = QString())
{
    return fillPhrasePlaceholders(phraseText(QLatin1String(id)), argument0, argument1, QString());
}

// The phrase of `mode` (image, any, video), front or back.
const char *byMode(VerificationModeType mode, bool back, std::array<const char *, 6> ids)
{
    // Ids are laid out as front and back pairs for image, any and video. Mode any gives column 2,
    // so its back side reads index 3, which is "632" in the passport table.
    const int column = mode == VerificationModeType::imageOnly ? 0 : mode == VerificationModeType::any ? 2 : 4;
    return ids[std::size_t(column + (back ? 1 : 0))];
}

} // namespace

UploadProofViewModelImpl::UploadProofViewModelImpl(std::unique_ptr<UploadProofRouter> router)
    : router(std::move(router))
{
    // The parameter hides the member of the same name and is already moved from here, so the
    // member has to be reached through this->.
    VerificationStatusRoutes routes = defaultVerificationStatusRoutes(this->router->navigationController);
    // A status that leaves the scene first closes the 20 MB alert; a retry leaves it.
    for (VerificationStatusRoutes::Route *route : { &routes.declined, &routes.other }) {
        *route = [this, next = *route](const VerificationStatusModelPtr &status) {
            if (isMaxSizePopUpShow)
                emitOutput(Output::dismissMaxSizePopup);
            next(status);
        };
    }
    m_statusRouting.setRoutes(std::move(routes));
}

UploadProofViewModelImpl::~UploadProofViewModelImpl() = default;

VerificationModeType UploadProofViewModelImpl::effectiveMode()
{
    const ServiceModelPtr &service = currentService();
    if (service && service->verificationMode)
        return *service->verificationMode;
    return requestVerificationMode.value_or(VerificationModeType::imageOnly);
}

void UploadProofViewModelImpl::setMediaType(const std::optional<QString> &mediaType)
{
    m_mediaType = mediaType;
    // An absent media type compares unequal to the string, so it selects video just as any
    // non-picture type does.
    currentSelectedAssetMode = mediaType == QStringLiteral("public.image") ? VerificationModeType::imageOnly
                                                                           : VerificationModeType::videoOnly;
}

void UploadProofViewModelImpl::start()
{
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB26"), serviceTitle(), QStringLiteral("Upload Preview Screen"));
    askBacksideRequired();
    showAcceptedProofKinds();
}

void UploadProofViewModelImpl::askBacksideRequired()
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service || !service->rawDataObject)
        return;
    // The service's own setting beats the request's: an explicit false leads on to the question
    // even when the request says true. Only when the service has none does the request decide, and
    // a resulting true needs no question.
    const std::optional<bool> ownSetting = ServiceModel::backsideProofRequired(*service->rawDataObject);
    if (ownSetting.value_or(requestBacksideRequired))
        return;
    if (!selectedCountry || !selectedCountry->isoCode)
        return;
    // Lower case is needed for the comparison below and is also the form sent with the question.
    // Passports are asked about for "sy" alone; other document types are asked about for every
    // country.
    const QString country = selectedCountry->isoCode->toLower();
    if (service->verificationDocType == DocumentType::passport && country != QLatin1String("sy"))
        return;
    SocketHelper::shared().askBacksideRequired(this, documentTypeRawValue(service->verificationDocType), country);
}

void UploadProofViewModelImpl::backsideProofRequired(bool required)
{
    // The answer goes into the shared configuration rather than this object, so other readers of
    // the current service see it too.
    ServicesConfiguration::shared().setCurrentServiceBackside(required, true);
}

void UploadProofViewModelImpl::showAcceptedProofKinds()
{
    switch (effectiveMode()) {
    case VerificationModeType::videoOnly:
        emitOutput(Output::videoShow);
        break;
    case VerificationModeType::imageOnly:
        emitOutput(Output::photoShow);
        emitOutput(Output::pdfShow);
        break;
    case VerificationModeType::any:
        emitOutput(Output::videoShow);
        emitOutput(Output::photoShow);
        emitOutput(Output::pdfShow);
        break;
    }
}

QString UploadProofViewModelImpl::selectedCountryName() const
{
    // Without a chosen country, the territory of the default locale stands in; if that is unknown
    // or has no phrase, the name is empty.
    std::optional<CountryModel> country = selectedCountry;
    if (!country) {
        const QString region = QLocale::territoryToCode(QLocale().territory());
        if (!region.isEmpty())
            country = findCountry(region);
    }
    if (!country || !country->phraseID)
        return QString();
    return phraseText(*country->phraseID);
}

QString UploadProofViewModelImpl::documentInstructionText(bool passport) const
{
    // Dereferences the service unchecked, so callers must have ruled out null first, as
    // instructionText() does.
    const ServiceModelPtr &service = currentService();
    const QString documentName = phraseText(documentTypePhraseId(service->verificationDocType));
    const std::array<const char *, 6> ids = passport
        ? std::array<const char *, 6> { "1172", "1173", "2530", "632", "1174", "1175" }
        : std::array<const char *, 6> { "1166", "1167", "1391", "1392", "1176", "1177" };
    return phrase(byMode(effectiveMode(), backProofStart, ids), selectedCountryName(), documentName);
}

QString UploadProofViewModelImpl::instructionText() const
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->service)
        return QString();
    const VerificationModeType mode = effectiveMode();
    switch (*service->service) {
    case ServiceType::face:
        // Face and consent pass false for the back side, so only the even entries of their tables
        // are ever read.
        return phrase(byMode(mode, false, { "1243", "", "1410", "", "1244", "" }));
    case ServiceType::document:
    case ServiceType::documentTwo:
        return documentInstructionText(service->verificationDocType == DocumentType::passport);
    case ServiceType::consent:
        return phrase(byMode(mode, false, { "636", "", "2529", "", "655", "" }),
            phraseText(documentTypePhraseId(service->verificationDocType)));
    case ServiceType::address:
        return phrase(backProofStart ? "2980" : "2979");
    default:
        return QString();
    }
}

QString UploadProofViewModelImpl::maxSizeText() const
{
    // The figure shown is separate text from maximumMegabytes; a change of limit has to touch
    // both.
    return phraseText(QStringLiteral("3671")) + QLatin1Char(' ') + QCoreApplication::translate("Nimbra", "20 MB");
}

QString UploadProofViewModelImpl::dataToShow() const
{
    const ServiceModelPtr &service = currentService();
    if (!service || !service->rawDataObject)
        return QString();
    return DictionaryValues::text(service->rawDataObject->value(QStringLiteral("data_to_show")));
}

QString UploadProofViewModelImpl::serviceTitle() const
{
    return reviewLogServiceTitle(currentService());
}

bool UploadProofViewModelImpl::canCaptureAddress() const
{
    // Capture is offered only when the address service is both online and offline, its mode is a
    // single kind, and it has no proof yet.
    const ServiceModelPtr &service = currentService();
    return service && service->service == ServiceType::address && service->isOnline && service->isOffline
        && effectiveMode() != VerificationModeType::any && !ServicesConfiguration::shared().currentServiceHasProof();
}

void UploadProofViewModelImpl::checkFileSize(double megabytes)
{
    if (!currentSelectedAssetMode)
        return;
    // The limit itself is refused: 20.0 raises the alert, 19.99 moves on.
    emitOutput(megabytes >= maximumMegabytes ? Output::showAlertMaxSize : Output::moveToNextScreen);
}

SelectedProofModelPtr UploadProofViewModelImpl::makeSelectedProofModel() const
{
    if (!currentSelectedAssetMode)
        return nullptr;
    auto proof = std::make_shared<SelectedProofModel>();
    proof->takenFromCamera = false;
    proof->selectedMode = currentSelectedAssetMode;
    proof->selectedUrl = selectedAssetURL;
    // A picture left from an earlier pick must not travel with a video, so the image is copied for
    // image mode only.
    if (currentSelectedAssetMode == VerificationModeType::imageOnly)
        proof->selectedImage = selectedImage;
    return proof;
}

void UploadProofViewModelImpl::goToPreview()
{
    const SelectedProofModelPtr proof = makeSelectedProofModel();
    if (!proof)
        return;
    // Cleared only after the proof has taken its copy; resetting earlier would send the preview a
    // proof without its URL.
    selectedAssetURL.reset();
    router->showProofPreview(proof, this);
}

// Only logs. backProofStart is untouched, so retaking a back side keeps the back-side instruction.
void UploadProofViewModelImpl::retakeProof()
{
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB81"), QStringLiteral("Upload retake"), QString());
}

void UploadProofViewModelImpl::proceedToBackSide()
{
    // Set before the output, because the instruction re-read in response picks its back-side
    // phrase from this flag.
    backProofStart = true;
    emitOutput(Output::backSideProofConfiguration);
}

void UploadProofViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    m_statusRouting.route(status);
}

} // namespace NimbraPro
