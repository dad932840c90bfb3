/*
 * Picks the dialling-code country the input scene opens with, posts the typed contact and turns
 * the reply into either the code screen or a failure output. start() announces the country first
 * and then the phone or e-mail layout; the screen reads the values back through
 * getCurrentCountry() and dialCode(). A submission runs from submitInput() through
 * ServiceEndpoints to handleSubmitResponse(), which navigates through the router. The current
 * service and selectedCountry are shared with the rest of the program, so what start() writes
 * there outlives this scene.
 */
#include "PhoneEmailInputViewModelImpl.h"

#include "ContactRules.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QLocale>
#include <QPointer>

namespace NimbraPro {

namespace {

const ServiceModel *currentService()
{
    return ServicesConfiguration::shared().currentService.get();
}

// Several dialling-code entries can carry the same iso; the first in list order wins, and a
// country without an entry gives none.
std::optional<CountryCodeModel> firstMatch(const CountryModel &country)
{
    const std::vector<CountryCodeModel> matches = dialCodeCountriesMatching(country);
    if (matches.empty())
        return std::nullopt;
    return matches.front();
}

} // namespace

std::vector<CountryCodeModel> dialCodeCountriesMatching(const CountryModel &country)
{
    std::vector<CountryCodeModel> matches;
    for (const CountryCodeModel &entry : dialCodeCountries) {
        if (entry.iso == country.isoCode)
            matches.push_back(entry);
    }
    return matches;
}

PhoneEmailInputViewModelImpl::PhoneEmailInputViewModelImpl(std::unique_ptr<PhoneEmailInputRouter> router)
    : m_router(std::move(router))
{ }

PhoneEmailInputViewModelImpl::~PhoneEmailInputViewModelImpl() = default;

bool PhoneEmailInputViewModelImpl::isPhone() const
{
    const ServiceModel *service = currentService();
    return service && service->service == ServiceType::phone;
}

void PhoneEmailInputViewModelImpl::start()
{
    // A country chosen earlier wins over the device's region. The region is tried only when the
    // allowed countries are loaded, and a match is also written to selectedCountry, so other
    // readers of it see the same country.
    if (selectedCountry) {
        m_currentCountry = firstMatch(*selectedCountry);
        emitOutput(PhoneEmailInputOutput::setTheCodeView);
    } else {
        const QString region = QLocale::territoryToCode(QLocale().territory());
        if (!region.isEmpty() && !allowedCountries.empty()) {
            if (const std::optional<CountryModel> found = findCountry(region)) {
                m_currentCountry = firstMatch(*found);
                selectedCountry = found;
                emitOutput(PhoneEmailInputOutput::setTheCodeView);
            }
        }
    }
    // Without a service the dialling code may already have been announced, but no layout is chosen
    // and nothing is logged.
    if (!currentService())
        return;
    const bool phone = isPhone();
    emitOutput(phone ? PhoneEmailInputOutput::phoneServiceUI : PhoneEmailInputOutput::emailServiceUI);
    RequestLog::shared().sendLog(requestReference, phone ? QStringLiteral("KQMOB83") : QStringLiteral("KQMOB84"),
        QString(), phone ? QStringLiteral("Phone Service Screen") : QStringLiteral("Email Service Screen"));
}

std::optional<CountryCodeModel> PhoneEmailInputViewModelImpl::getCurrentCountry()
{
    if (!isPhone())
        return std::nullopt;
    // Covers a selectedCountry set after start() ran, or one that had no match then.
    if (!m_currentCountry && selectedCountry)
        m_currentCountry = firstMatch(*selectedCountry);
    return m_currentCountry;
}

QString PhoneEmailInputViewModelImpl::dialCode() const
{
    if (m_currentCountry && m_currentCountry->phonecode)
        return QString::number(*m_currentCountry->phonecode);
    return QStringLiteral("1");
}

void PhoneEmailInputViewModelImpl::openCountryCodePicker()
{
    m_router->showCountryCodePicker(this, m_currentCountry);
}

void PhoneEmailInputViewModelImpl::countryCodeSelected(const CountryCodeModel &country)
{
    m_currentCountry = country;
    emitOutput(PhoneEmailInputOutput::setTheCodeView);
}

void PhoneEmailInputViewModelImpl::submitInput(const QString &value)
{
    // Stored before anything can fail, because handleSubmitResponse() hands this value on to the
    // code screen.
    m_inputData = value;
    if (!currentService()) {
        emitOutput(PhoneEmailInputOutput::smsNotSend);
        return;
    }
    // The reply can arrive after the scene is gone; the QPointer is null by then and the reply is
    // dropped.
    QPointer<PhoneEmailInputViewModelImpl> self = this;
    ServiceEndpoints::contactInput(value, [self](const QVariant &reply) {
        if (self)
            self->handleSubmitResponse(reply);
    });
}

void PhoneEmailInputViewModelImpl::handleSubmitResponse(const QVariant &reply)
{
    if (const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply))
        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"), *map);
    if (ContactRules::readContactReply(reply))
        MainQueue::async(this, [this] { m_router->showVerifyCode(m_inputData); });
    else
        emitOutput(PhoneEmailInputOutput::smsNotSend);
}

} // namespace NimbraPro
