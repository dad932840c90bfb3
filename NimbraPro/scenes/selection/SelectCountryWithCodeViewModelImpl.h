#pragma once

#include "CountrySelectionDelegate.h"

#include "NimbraPro/core/CountryCodeModel.h"
#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <memory>
#include <optional>

namespace NimbraPro {

// Holds the phone input's navigation controller; the picker only dismisses itself.
class SelectCountryWithCodeRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

enum class SelectCountryWithCodeOutput {
    reloadData,
    dismissSelf,
};

// The dialling-code picker's logic: the dialling-code list sorted by English name, the phone
// input's current country first, a search by name (by nationality for the nationality
// variant), and the choice handed back to the phone input.
class SelectCountryWithCodeViewModelImpl : public SceneViewModel<SelectCountryWithCodeOutput>
{
public:
    SelectCountryWithCodeViewModelImpl(std::unique_ptr<SelectCountryWithCodeRouter> router,
        CountryCodeSelectionDelegate *delegate, std::optional<CountryCodeModel> currentCountry, bool isForNationality);

    const std::unique_ptr<SelectCountryWithCodeRouter> router;

    bool isForNationality() const { return m_isForNationality; }
    const CountryList<CountryCodeModel> &countries() const { return m_countries; }

    // Inputs.
    void loadCountries();
    void search(const QString &text);
    // Without the phone input nothing happens and the picker stays open (its close button
    // still dismisses it).
    void selectCountry(int row);

private:
    WeakDelegate<CountryCodeSelectionDelegate> m_delegate;
    bool m_isForNationality;
    CountryList<CountryCodeModel> m_countries;
};

} // namespace NimbraPro
