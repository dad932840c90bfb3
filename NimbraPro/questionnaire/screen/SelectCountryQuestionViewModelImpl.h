#pragma once

#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/scenes/selection/CountrySelectionDelegate.h"

#include <memory>
#include <optional>

namespace NimbraPro {

// Holds the questionnaire's navigation controller for the country-question picker.
class SelectCountryQuestionRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
};

enum class SelectCountryQuestionOutput { reloadData, dismissSelf };

// What the country-question picker's screen asks of its view model.
class SelectCountryQuestionViewModelInput
{
public:
    virtual ~SelectCountryQuestionViewModelInput() = default;
    virtual void loadCountries() = 0;
    virtual void searchCountries(const QString &text) = 0;
    virtual void selectCountry(int row) = 0;
};

class SelectCountryQuestionViewModel : public SelectCountryQuestionViewModelInput
{
public:
    virtual int rowCount() const = 0;
    // The country of a row; none outside the rows.
    virtual const CountryModel *country(int row) const = 0;
};

// The allowed countries for a "countries_list" question: sorted by name (code points after
// canonical composition, case-sensitive, stable), the current country first while nothing is
// searched, a case-only search over the names. A choice goes to the delegate and closes the
// picker.
class SelectCountryQuestionViewModelImpl :
    public SceneViewModel<SelectCountryQuestionOutput>,
    public SelectCountryQuestionViewModel
{
public:
    // The first reload after loading comes this long after it.
    static constexpr double LoadReloadDelay = 0.2;

    SelectCountryQuestionViewModelImpl(std::unique_ptr<SelectCountryQuestionRouter> router,
        CountrySelectionDelegate *delegate, std::optional<CountryModel> currentCountry);

    const std::unique_ptr<SelectCountryQuestionRouter> router;

    void loadCountries() override;
    void searchCountries(const QString &text) override;
    void selectCountry(int row) override;
    int rowCount() const override { return m_countries.rowCount(); }
    const CountryModel *country(int row) const override { return m_countries.row(row); }

    const CountryList<CountryModel> &countries() const { return m_countries; }
    const std::optional<CountryModel> &currentCountry() const { return m_countries.current(); }

private:
    WeakDelegate<CountrySelectionDelegate> m_delegate;
    CountryList<CountryModel> m_countries;
};

} // namespace NimbraPro
