#pragma once

#include "CountrySelectionDelegate.h"
#include "ProofRoute.h"

#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"

#include <memory>
#include <optional>
#include <variant>

namespace NimbraPro {

// Holds the kit's navigation controller for the country scene; the flow mode's one step.
class SelectCountryRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
    // The proof scene of the current service after a flow-mode choice.
    void routeToProof(const ProofRouteChoice &choice) const;
};

namespace SelectCountryOutput {
struct IsShowBackView
{
    bool value;
};
struct PoweredByPosition
{
    bool value;
};
struct ReloadData
{ };
struct DismissSelf
{ };
} // namespace SelectCountryOutput

using SelectCountryOutputValue = std::variant<SelectCountryOutput::IsShowBackView,
    SelectCountryOutput::PoweredByPosition, SelectCountryOutput::ReloadData, SelectCountryOutput::DismissSelf>;

// The country scene's logic, in one of two modes fixed when it is built: a picker that
// answers the screen that opened it, or a step of the flow whose choice becomes the
// verification's country and leads to the proof scene. A picker whose caller is gone by the
// time of the choice only closes: it never takes the flow's way.
class SelectCountryViewModelImpl : public SceneViewModel<SelectCountryOutputValue>
{
public:
    enum class Mode { picker, flow };

    SelectCountryViewModelImpl(std::unique_ptr<SelectCountryRouter> router, CountrySelectionDelegate *delegate,
        std::optional<CountryModel> currentCountry, LanguageSelectionDelegate *delegateLanguage, bool isForNationality);

    const std::unique_ptr<SelectCountryRouter> router;

    Mode mode() const { return m_mode; }
    bool isForNationality() const { return m_isForNationality; }
    LanguageSelectionDelegate *delegateLanguage() const { return m_delegateLanguage.get(); }
    const CountryList<CountryModel> &countries() const { return m_countries; }

    // Inputs.
    void prepareScreen();
    void loadCountries();
    void screenWillAppear();
    void search(const QString &text);
    void selectCountry(int row);

private:
    void continueAfterSelection();

    Mode m_mode;
    WeakDelegate<CountrySelectionDelegate> m_delegate;
    SceneDelegate<LanguageSelectionDelegate> m_delegateLanguage;
    bool m_isForNationality;
    CountryList<CountryModel> m_countries;
};

} // namespace NimbraPro
