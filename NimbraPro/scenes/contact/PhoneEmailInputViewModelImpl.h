#pragma once

#include "PhoneEmailInputRouter.h"
#include "PhoneEmailInputViewModel.h"

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/scenes/selection/CountrySelectionDelegate.h"

#include <memory>
#include <vector>

namespace NimbraPro {

enum class PhoneEmailInputOutput {
    phoneServiceUI,
    emailServiceUI,
    setTheCodeView, // show the current dialling-code country
    smsNotSend, // the submission failed: the wrong-input message, input possible again
};

// Every dialling-code entry whose iso equals the country's isoCode, in list order.
std::vector<CountryCodeModel> dialCodeCountriesMatching(const CountryModel &country);

// The phone and e-mail input scene: the dialling-code country, the submission and its reply.
class PhoneEmailInputViewModelImpl :
    public SceneViewModel<PhoneEmailInputOutput>,
    public PhoneEmailInputViewModel,
    public CountryCodeSelectionDelegate
{
public:
    explicit PhoneEmailInputViewModelImpl(std::unique_ptr<PhoneEmailInputRouter> router);
    ~PhoneEmailInputViewModelImpl() override;

    PhoneEmailInputRouter &router() { return *m_router; }

    void start() override;
    std::optional<CountryCodeModel> getCurrentCountry() override;
    QString dialCode() const override;
    void submitInput(const QString &value) override;
    void openCountryCodePicker() override;
    void countryCodeSelected(const CountryCodeModel &country) override;
    bool isPhone() const override;

    QString inputData() const { return m_inputData; }
    void handleSubmitResponse(const QVariant &reply);

private:
    std::unique_ptr<PhoneEmailInputRouter> m_router;
    std::optional<CountryCodeModel> m_currentCountry;
    QString m_inputData;
};

} // namespace NimbraPro
