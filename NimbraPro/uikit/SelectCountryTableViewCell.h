#pragma once

#include "NimbraPro/core/CountryCodeModel.h"
#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>
#include <optional>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;
class NimbraExtendedUIButton;
class StackView;

// Told when the button over a country row is tapped.
class CountryButtonSelectionDelegate
{
public:
    virtual ~CountryButtonSelectionDelegate() = default;
    virtual void countryButtonTapped(const IndexPath &indexPath) = 0;
};

// The row of every country list of the kit (country, nationality, dialling code, business
// country, the questionnaire's country question): a flag and a dialling code at each end of
// the row, the name between them, a line under the row and a button over the whole row. Each
// list shows the parts it needs; the twin flag and code labels let a right-to-left language
// put them on the other side.
class SelectCountryTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "SelectCountryTableViewCell";
    static constexpr int RowHeight = 52;
    static constexpr int CodeLabelWidth = 56;

    explicit SelectCountryTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<QLabel> countryLabel;
    QPointer<QWidget> bottomLineView;
    QPointer<QLabel> countryFlagLabel;
    QPointer<QLabel> countryCodeLabel;
    QPointer<QWidget> countryDisplayTopView;
    QPointer<StackView> countryLabelStackView;
    QPointer<QLabel> countryFlagLabel1;
    QPointer<QLabel> countryCodeLabel1;
    QPointer<LayoutConstraint> countryFlagWidth;
    QPointer<LayoutConstraint> countryCodeLabelWidth;
    QPointer<LayoutConstraint> countryFlagLabel1width;
    QPointer<LayoutConstraint> countryCodeLabel1Width;
    QPointer<LayoutConstraint> buttonWidth;
    QPointer<LayoutConstraint> buttonHeight;
    QPointer<NimbraExtendedUIButton> countrySelectButton;

    std::optional<IndexPath> indexPath;
    // The list that configured the row (it owns the table, so it outlives the row).
    CountryButtonSelectionDelegate *delegate = nullptr;

    // The row button: tells the delegate which row was tapped.
    void cellButtonClickAction();
    void notifyButtonTapped();

    // A country row (its name phrase) or a nationality row (its nationality phrase): the
    // flag at the leading end, no dialling code. The layout step follows on the main queue.
    void configureCountry(const CountryModel &country, bool isForNationality);
    void applyCountryLayout();
    void applyNationalityLayout();

    // A row of the dialling-code list filled as a nationality: flag, nationality phrase.
    void configureDialCode(const CountryCodeModel &country);
    // A row of the dialling-code list: flag, English name and "+ code" at the end that
    // follows the language's direction.
    void configureDialCodeRow(const CountryCodeModel &country);
    // Flag and code at the right for a right-to-left language, at the left otherwise.
    void arrangeFlagAndCodeLabels();

    // For the questionnaire's list: the row keeps its left-to-right order in every language.
    static void applyLanguageDirectionAlignment(SelectCountryTableViewCell *cell);

    // Shows the name alone: no flags, no codes (the business country list).
    void hideFlagsAndCodes();

    void prepareForReuse() override;

private:
    void applyFlagLayout();
};

// "+ " and the decimal dialling code; 0 when the country has none.
QString dialCodeText(const std::optional<int> &phonecode);

} // namespace NimbraPro
