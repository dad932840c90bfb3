/*
 * Shows the dialling-code list and passes row taps and search text to the view model, which
 * answers through handle() with a reload or a dismissal. Rows are read from the view model's list
 * on demand, so the screen keeps no copy of its own. Around that, the appear and disappear
 * callbacks come in pairs: one pair swaps the screen id and open time used for logging, the other
 * borrows and returns the status role.
 */
#include "SelectCountryWithCodeViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"

namespace NimbraPro {

SelectCountryWithCodeViewController::SelectCountryWithCodeViewController(
    std::unique_ptr<SelectCountryWithCodeViewModelImpl> viewModel, QWidget *parent)
    : CountryPickerViewController(parent)
    , viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("SelectCountryWithCodeViewController"));
}

SelectCountryWithCodeViewController::~SelectCountryWithCodeViewController() = default;

void SelectCountryWithCodeViewController::viewDidLoad()
{
    CountryPickerViewController::viewDidLoad();
    buildPickerViews(capitalisedFirst(phraseText(QStringLiteral("1038"))),
        { phraseText(QStringLiteral("2410")), primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)), SearchFieldTag,
            QString() });
    // The cross is always there: the picker is always presented.
    updateBackView(true);
    headingTopSpace->setConstant(40);
    addFooter(true);
    // Bound before loadCountries(), which emits reloadData straight away and needs its handler in
    // place.
    bindSceneOutput(*viewModel, this,
        [](SelectCountryWithCodeViewController &screen, SelectCountryWithCodeOutput output) { screen.handle(output); });
    viewModel->loadCountries();
}

void SelectCountryWithCodeViewController::handle(SelectCountryWithCodeOutput output)
{
    switch (output) {
    case SelectCountryWithCodeOutput::reloadData:
        reloadTableOnMain();
        break;
    case SelectCountryWithCodeOutput::dismissSelf:
        // The role goes back before the dismissal starts. viewDidDisappear() returns it too,
        // covering the ways off the screen that do not pass here, so one choice can lead to two
        // calls.
        returnStatusRole();
        dismiss(true);
        break;
    }
}

int SelectCountryWithCodeViewController::rowCount() const
{
    return viewModel->countries().rowCount();
}

void SelectCountryWithCodeViewController::configureRow(SelectCountryTableViewCell &cell, int row)
{
    const CountryCodeModel *country = viewModel->countries().row(row);
    if (!country)
        return;
    if (!viewModel->isForNationality()) {
        cell.configureDialCodeRow(*country);
        return;
    }
    cell.countrySelectButton->setText(country->nicename.value_or(QString()));
    cell.hideFlagsAndCodes();
    // The work runs later on the main queue, when the cell may have been destroyed, hence the
    // guarded pointer. The country is copied because the pointer from the list should not be
    // relied on after a search has changed the rows.
    QPointer<SelectCountryTableViewCell> target = &cell;
    const CountryCodeModel shown = *country;
    MainQueue::async(&cell, [target, shown] {
        if (target)
            target->configureDialCode(shown);
    });
}

void SelectCountryWithCodeViewController::selectRow(int row)
{
    viewModel->selectCountry(row);
}

void SelectCountryWithCodeViewController::search(const QString &text)
{
    viewModel->search(text);
}

void SelectCountryWithCodeViewController::viewWillAppear(bool animated)
{
    CountryPickerViewController::viewWillAppear(animated);
    // Order matters: the old id is saved and the log sent while currentScreenId still names the
    // screen being left. Only then do the new id and open time replace the old ones.
    previousScreenId = currentScreenId;
    sendScreenLog();
    currentScreenId = QLatin1String(ScreenId);
    screenOpenTime = Clock::nowMs();
    borrowStatusRole(this);
}

void SelectCountryWithCodeViewController::viewWillDisappear(bool animated)
{
    CountryPickerViewController::viewWillDisappear(animated);
    sendScreenLog();
    // Undoes the swap made in viewWillAppear(), after this screen's own log has gone out under its
    // own id.
    currentScreenId = previousScreenId;
    screenOpenTime = Clock::nowMs();
}

void SelectCountryWithCodeViewController::viewDidDisappear(bool animated)
{
    CountryPickerViewController::viewDidDisappear(animated);
    returnStatusRole();
}

void SelectCountryWithCodeViewController::hostWindowCloseRequested()
{
    // Closing the host window takes the same path as the cross.
    crossButtonClickAction();
}

void SelectCountryWithCodeViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    passStatusBelow(status);
}

} // namespace NimbraPro
