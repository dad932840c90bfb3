/*
 * Shows a list row as a bare label, built on the shared country row with its flag and code hidden
 * once, at construction.
 */
#include "KYBCountryTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"

#include <QLabel>

namespace NimbraPro {

KYBCountryTableViewCell::KYBCountryTableViewCell(QWidget *parent)
    : SelectCountryTableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    hideFlagsAndCodes();
}

void KYBCountryTableViewCell::configure(const KYBCountryModel &country)
{
    // A missing label becomes an empty string instead of being skipped, so a reused row cannot
    // keep the text of the country it showed before.
    const QString label = country.kybCountryState.value_or(QString());
    countrySelectButton->setText(label);
    QPalette palette = countryLabel->palette();
    palette.setColor(QPalette::WindowText, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    countryLabel->setPalette(palette);
    countryLabel->setText(label);
    countryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    ViewLayer::of(bottomLineView)->setBackgroundColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

} // namespace NimbraPro
