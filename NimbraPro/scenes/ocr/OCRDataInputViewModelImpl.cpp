/*
 * Keeps the field list and nationality behind an OCR form, posts the form's body and moves on once
 * the reply is accepted. The screen is driven by emitted outputs and reads the data back through
 * the getters. An accepted reply leads through goToNextService() to the routing, which may call
 * back into runSameScene() to reuse this screen for another service. The current service is looked
 * up afresh at each step and may be null. Callbacks that can outlive the scene hold a QPointer and
 * do nothing once it is gone.
 */
#include "OCRDataInputViewModelImpl.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace NimbraPro {

namespace {

// A borrowed pointer: the shared configuration owns the service, so use it at once and do not
// store it. It is null when there is no current service, which each caller checks.
const ServiceModel *currentService()
{
    return ServicesConfiguration::shared().currentService.get();
}

} // namespace

// Takes over the router and the list. An empty list is allowed, as getFieldsArray() fills it on
// first use.
OCRDataInputViewModelImpl::OCRDataInputViewModelImpl(
    std::unique_ptr<OCRDataInputRouter> router, std::vector<OCRFieldModelPtr> fieldsArray, bool isCreditDebitDoc)
    : m_router(std::move(router))
    , m_fieldsArray(std::move(fieldsArray))
    , m_isCreditDebitDoc(isCreditDebitDoc)
{ }

OCRDataInputViewModelImpl::~OCRDataInputViewModelImpl() = default;

// Looks at the list as it stands and does not refill it, so after runSameScene() it finds nothing
// until getFieldsArray() has been called. Null entries count as no match.
bool OCRDataInputViewModelImpl::hasField(InputTypeOCR type) const
{
    return std::any_of(m_fieldsArray.cbegin(), m_fieldsArray.cend(),
        [type](const OCRFieldModelPtr &field) { return field && field->type == type; });
}

void OCRDataInputViewModelImpl::start()
{
    // Sent before the service is looked at, so the fields are announced even without one; in that
    // case nothing else is sent or logged.
    emitOutput(OCRDataInputOutput::setFieldsData);
    const ServiceModel *service = currentService();
    if (!service)
        return;
    if (service->service == ServiceType::backGroundCheck) {
        emitOutput(OCRDataInputOutput::updateViewBackgroundCheck);
        emitOutput(OCRDataInputOutput::setNormalHeading);
    } else if (service->service == ServiceType::amlForBusiness) {
        emitOutput(OCRDataInputOutput::updateViewAMLBusiness);
        emitOutput(OCRDataInputOutput::setNormalHeading);
    } else if (service->service == ServiceType::KYB) {
        // The one branch that does not ask for the normal heading.
        emitOutput(OCRDataInputOutput::updateViewKYB);
    } else {
        emitOutput(OCRDataInputOutput::setNormalHeading);
    }
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB50"), QString(), QStringLiteral("OCR ViewController"));
}

std::vector<OCRFieldModelPtr> OCRDataInputViewModelImpl::getFieldsArray()
{
    if (m_fieldsArray.empty()) {
        const ServiceModel *service = currentService();
        if (!service)
            return {};
        // Copies the pointers, not the models, so the entries are shared with the service's own
        // list.
        m_fieldsArray = service->OCRFields;
    }
    return m_fieldsArray;
}

void OCRDataInputViewModelImpl::updateField(const QString &value, InputTypeOCR type)
{
    // Null entries go out along with the matching ones. Updating the second of name, birth date
    // and gender leaves name, gender, birth date; a type not yet in the list is simply added.
    std::erase_if(m_fieldsArray, [type](const OCRFieldModelPtr &field) { return !field || field->type == type; });
    // A new model is made because the old one may be shared with the service's list, where an edit
    // would show up too.
    auto field = std::make_shared<OCRFieldModel>();
    field->type = type;
    field->value = value;
    m_fieldsArray.push_back(std::move(field));
}

void OCRDataInputViewModelImpl::setNationalCountry(const std::optional<CountryModel> &country)
{
    if (country) {
        m_nationalCountry = country;
        return;
    }
    const QLocale locale;
    // Without a usable region the nationality already held stays.
    if (locale.territory() == QLocale::AnyTerritory)
        return;
    const QString region = QLocale::territoryToCode(locale.territory());
    if (region.isEmpty())
        return;
    // A region that is not among the allowed countries gives no result, and this assignment then
    // clears the nationality held before.
    m_nationalCountry = OCRFormRules::findNationality(region);
}

void OCRDataInputViewModelImpl::openNationalityPicker()
{
    m_router->showNationalityPicker(this, m_nationalCountry);
}

QString OCRDataInputViewModelImpl::subHeadingText() const
{
    return allowNAOCRInputs ? phraseText(QStringLiteral("3557")) : QString();
}

void OCRDataInputViewModelImpl::submitOCRData(const OCRFormRules::SubmissionBody &body)
{
    // Stored before the request starts, so it is in place whenever the reply arrives.
    m_pending = body;
    QPointer<OCRDataInputViewModelImpl> self = this;
    ServiceEndpoints::ocrData(body.body, [self](const QVariant &reply) {
        if (self)
            self->handleSubmitResponse(reply);
    });
}

void OCRDataInputViewModelImpl::handleSubmitResponse(const QVariant &reply)
{
    // Takes the body out before any of the returns below, so a failed attempt leaves nothing
    // behind for a later reply to complete.
    const std::optional<OCRFormRules::SubmissionBody> sent = std::exchange(m_pending, std::nullopt);
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map) {
        // Nothing readable came back: the form must not stay blocked.
        emitOutput(OCRDataInputOutput::failedUnreadable);
        return;
    }
    RequestLog::shared().sendLog(QStringLiteral("KQMOB54"), *map);
    if (!OCRFormRules::submissionAccepted(reply)) {
        emitOutput(OCRDataInputOutput::failed);
        return;
    }
    // Done before the next step is queued, so a background check that was already sent along is
    // off the service list when the routing runs.
    if (sent)
        OCRFormRules::completeAcceptedSubmission(*sent);
    MainQueue::async(this, [this] { goToNextService(); });
}

void OCRDataInputViewModelImpl::goToNextService()
{
    NextServiceRouting routing(RoutingCaller::OCRDataInput, m_router->navigationController);
    // The routing may call it on the next turn: only while this scene is still there.
    QPointer<OCRDataInputViewModelImpl> self = this;
    // Set before goToNextService(), since the routing can only call a handler it already has.
    routing.setSameSceneHandler([self] {
        if (!self)
            return;
        self->runSameScene();
    });
    routing.goToNextService();
}

void OCRDataInputViewModelImpl::runSameScene()
{
    const ServiceModel *service = currentService();
    if (!service)
        return;
    // Emptied before the output is sent: the screen's next getFieldsArray() then refills from the
    // new current service instead of returning the old fields.
    m_fieldsArray.clear();
    if (service->service == ServiceType::KYB)
        emitOutput(OCRDataInputOutput::setScreenForKYB);
    else if (service->service == ServiceType::amlForBusiness)
        emitOutput(OCRDataInputOutput::setScreenForAMLBusiness);
    else if (service->service == ServiceType::backGroundCheck)
        emitOutput(OCRDataInputOutput::setScreenForBackground);
}

void OCRDataInputViewModelImpl::countrySelected(const CountryModel &country)
{
    // Stored first, so a screen that answers countryPicked by reading nationalCountry() gets the
    // new choice.
    m_nationalCountry = country;
    emitOutput(OCRDataInputOutput::countryPicked);
}

} // namespace NimbraPro
