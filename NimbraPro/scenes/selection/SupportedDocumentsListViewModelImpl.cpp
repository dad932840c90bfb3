/*
 * Runs the logic behind the supported-documents screen: it settles a country, asks over the socket
 * whether each document type needs a back side there, and turns a chosen type into a route to the
 * proof scene. The start call settles the country that the questions in screenWillAppear depend
 * on. Answers come back through backsideProofRequired and are written into the shared current
 * service, and reloadTableView tells the screen to read it again. The country is held both in
 * m_country, for this scene, and in the global selectedCountry, which the questions use.
 */
#include "SupportedDocumentsListViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QLocale>

namespace NimbraPro {

void SupportedDocumentsListRouter::routeToProof(const ProofRouteChoice &choice) const
{
    openProofRoute(navigationController, choice);
}

void SupportedDocumentsListRouter::showCountryPicker(
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &country) const
{
    navigate([&](NavigationController &navigation) {
        ViewController *picker
            = RoutingSceneBuilders::current().selectCountry(&navigation, delegate, country, nullptr, false);
        if (picker)
            presentAfterDismissingAlert(&navigation, picker, true);
    });
}

// The routing is built from this->router because the parameter of the same name has already been
// moved from and is null by then. This relies on router being declared before m_statusRouting.
SupportedDocumentsListViewModelImpl::SupportedDocumentsListViewModelImpl(
    std::unique_ptr<SupportedDocumentsListRouter> router)
    : router(std::move(router))
    , m_questions([this](const QString &type, const QString &countryCode) {
        SocketHelper::shared().askBacksideRequired(this, type, countryCode);
    })
    , m_statusRouting(defaultVerificationStatusRoutes(this->router->navigationController))
{ }

void SupportedDocumentsListViewModelImpl::start()
{
    loadCountry();
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB24"), QString(), QStringLiteral("Supported Type Screen"));
}

// Takes the request's country when the table really has it, and the device's otherwise.
void SupportedDocumentsListViewModelImpl::loadCountry()
{
    if (selectedCountryCode.isEmpty()) {
        loadDeviceLocaleCountry();
        return;
    }
    // findCountry falls back to the first country by name; only the code itself counts here.
    const std::optional<CountryModel> found = findCountry(selectedCountryCode);
    // The code is compared in lower case and trimmed, so "DE" accepts an entry whose isoCode is
    // "de". For a code the table lacks, the fallback entry carries another code and is turned down
    // here.
    if (!found || found->isoCode.value_or(QString()) != selectedCountryCode.toLower().trimmed()) {
        loadDeviceLocaleCountry();
        return;
    }
    m_country = found;
    selectedCountry = found;
}

void SupportedDocumentsListViewModelImpl::loadDeviceLocaleCountry()
{
    const QLocale locale;
    // Without a territory there is nothing to look up, and both country values stay as they were.
    if (locale.territory() == QLocale::AnyTerritory)
        return;
    const QString region = QLocale::territoryToCode(locale.territory());
    if (region.isEmpty())
        return;
    m_country = findCountry(region);
    // The same guard against the fallback entry as in loadCountry: an unknown region leaves the
    // scene with no country instead of a wrong one.
    if (m_country && m_country->isoCode.value_or(QString()) != region.toLower())
        m_country.reset();
    // On a mismatch selectedCountry keeps its earlier value, although m_country has been emptied.
    if (m_country)
        selectedCountry = m_country;
}

void SupportedDocumentsListViewModelImpl::screenWillAppear()
{
    // Claimed at each appearance and not once in start, because the manager has one delegate and
    // another screen may have set itself there meanwhile.
    PollingManager::shared().delegate = this;
    emitOutput(SupportedDocumentsListOutput::updateCountry);
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("SupportedDocumentList Screen"));
    askBackSideQuestions(false);
}

void SupportedDocumentsListViewModelImpl::askBackSideQuestions(bool fromStart)
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service || service->supportedTypes.empty())
        return;
    // The service's own raw data wins over the request-wide flag, which counts only when the data
    // gives no value. With false in the data and true in the request the result is false, and the
    // types are still asked about.
    const bool requiredAnyway = service->rawDataObject
        ? ServiceModel::backsideProofRequired(*service->rawDataObject).value_or(requestBacksideRequired)
        : requestBacksideRequired;
    if (requiredAnyway)
        return;
    if (!selectedCountry || !selectedCountry->isoCode)
        return;
    // A demo asks nothing over the socket: each type is marked as needing no back side and the
    // list reloads at once.
    if (isDemoApp) {
        for (SupportedTypesModel &type : service->supportedTypes)
            type.isBackRequire = false;
        ServicesConfiguration::shared().storeService(service);
        emitOutput(SupportedDocumentsListOutput::reloadTableView);
        return;
    }
    QStringList types;
    for (const SupportedTypesModel &type : service->supportedTypes)
        types << type.supportedTypeText;
    // Another screen's question makes it the socket's asker: an answer still owed to this one
    // goes there, so this one asks again.
    const bool answersGoElsewhere = SocketHelper::shared().delegate.get() != this;
    m_questions.start(types, *selectedCountry->isoCode, fromStart, answersGoElsewhere);
}

void SupportedDocumentsListViewModelImpl::backsideProofRequired(bool required)
{
    // The socket's answer is a bare yes or no, so m_questions supplies the type it belongs to. An
    // answer it can't match to a type is dropped.
    const std::optional<BacksideQuestions::Answered> answered = m_questions.answer(required);
    if (!answered)
        return;
    if (const ServiceModelPtr service = ServicesConfiguration::shared().currentService) {
        for (SupportedTypesModel &type : service->supportedTypes) {
            // Types are matched by text, so entries with the same text all take the answer.
            if (type.supportedTypeText == answered->type)
                type.isBackRequire = isDemoApp ? false : answered->required;
        }
        ServicesConfiguration::shared().storeService(service);
    }
    // The list reloads once, after the last answer, and not after each one.
    if (answered->finished)
        emitOutput(SupportedDocumentsListOutput::reloadTableView);
}

void SupportedDocumentsListViewModelImpl::openCountryPicker()
{
    router->showCountryPicker(this, m_country);
}

void SupportedDocumentsListViewModelImpl::countrySelected(const CountryModel &country)
{
    // Both copies are set before asking, since askBackSideQuestions reads the code from
    // selectedCountry.
    m_country = country;
    selectedCountry = country;
    m_isUserSelectCountry = true;
    emitOutput(SupportedDocumentsListOutput::updateCountry);
    askBackSideQuestions(true);
}

void SupportedDocumentsListViewModelImpl::selectSupportedType(int row)
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service || row < 0 || row >= int(service->supportedTypes.size()))
        return;
    // The choice is stored on the service before proofRouteFor gets that service to pick the route
    // from.
    service->verificationDocType = documentTypeFromString(service->supportedTypes[size_t(row)].supportedTypeText);
    router->routeToProof(proofRouteFor(*service));
}

void SupportedDocumentsListViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    m_statusRouting.route(status);
}

} // namespace NimbraPro
