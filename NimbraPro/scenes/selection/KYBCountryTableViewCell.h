#pragma once

#include "NimbraPro/core/KYBCountryModel.h"
#include "NimbraPro/uikit/SelectCountryTableViewCell.h"

namespace NimbraPro {

// Told when the button over a business country row is tapped.
using KYBCountryButtonSelectionDelegate = CountryButtonSelectionDelegate;

// A row of the business country list: the label alone, no flag or code.
class KYBCountryTableViewCell : public SelectCountryTableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "KYBCountryTableViewCell";

    explicit KYBCountryTableViewCell(QWidget *parent = nullptr);

    // The label (empty when the service left it out) on the row and its button.
    void configure(const KYBCountryModel &country);
};

} // namespace NimbraPro
