#pragma once

#include "NimbraPro/core/CountryList.h"
#include "NimbraPro/core/KYBCountryModel.h"
#include "NimbraPro/platform/Scene.h"

#include <memory>

namespace NimbraPro {

// Holds the kit's navigation controller for the KYB country scene; its one step is the OCR
// form of the KYB check.
class KYBCountryRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
    void showOCRDataInput() const;
};

enum class KYBCountryOutput {
    reloadData,
};

// The KYB country scene's logic: the business labels of the set-up sorted by label (a missing
// label counts as empty and never matches a search), and the choice stored as the KYB country
// code before the KYB check's form opens. The scene stays below the form.
class KYBCountryViewModelImpl : public SceneViewModel<KYBCountryOutput>
{
public:
    explicit KYBCountryViewModelImpl(std::unique_ptr<KYBCountryRouter> router);

    const std::unique_ptr<KYBCountryRouter> router;

    const CountryList<KYBCountryModel> &countries() const { return m_countries; }

    // Inputs.
    void loadCountries();
    void screenWillAppear();
    void search(const QString &text);
    void selectCountry(int row);

private:
    CountryList<KYBCountryModel> m_countries;
};

} // namespace NimbraPro
