#include "SelectCountryBuilder.h"

#include "NimbraPro/scenes/PlaceholderSceneViewController.h"

namespace NimbraPro {

ViewController *SelectCountryBuilder::build(NavigationController *navigationController,
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry,
    LanguageSelectionDelegate *delegateLanguage, bool isForNationality)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(delegate)
    QString details
        = QStringLiteral("Country: %1")
              .arg(currentCountry ? currentCountry->name.value_or(currentCountry->isoCode.value_or(QString()))
                                  : QStringLiteral("none"));
    if (isForNationality)
        details += QStringLiteral(" (nationality)");
    return PlaceholderSceneViewController::forCurrentService(
        QStringLiteral("SelectCountry"), details, delegateLanguage);
}

} // namespace NimbraPro
