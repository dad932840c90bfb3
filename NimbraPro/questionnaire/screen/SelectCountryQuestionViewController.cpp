/*
 * Joins the common country picker screen to a view model that holds the countries. The base
 * class's questions about row count, row content, selection and search go to the view model, and
 * its outputs come back through handle(), which reloads the table or closes the screen. While it
 * is showing, the screen also borrows the status role and passes on the statuses it receives.
 */
#include "SelectCountryQuestionViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QLabel>

namespace NimbraPro {

SelectCountryQuestionViewController::SelectCountryQuestionViewController(
    std::unique_ptr<SelectCountryQuestionViewModelImpl> viewModel, QWidget *parent)
    : CountryPickerViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("SelectCountryQuestionViewController"));
}

SelectCountryQuestionViewController::~SelectCountryQuestionViewController() = default;

void SelectCountryQuestionViewController::viewDidLoad()
{
    CountryPickerViewController::viewDidLoad();
    buildPickerViews(
        hostLocalizedString(Title), { QCoreApplication::translate("Nimbra", "Search"), dividerColour(), 0, QString() });
    updateBackView(true);
    // Set explicitly so that neither the screen nor its search bar takes over a mirrored layout.
    if (isRightToLeftLanguageSelected()) {
        setLayoutDirection(Qt::LeftToRight);
        searchBar->setLayoutDirection(Qt::LeftToRight);
    }
    // Bound after the views are built and before the countries are loaded, so that a reload sent
    // during loading has both a listener and a table to act on.
    bindSceneOutput(*m_viewModel, this,
        [](SelectCountryQuestionViewController &screen, SelectCountryQuestionOutput output) { screen.handle(output); });
    m_viewModel->loadCountries();
}

void SelectCountryQuestionViewController::handle(SelectCountryQuestionOutput output)
{
    switch (output) {
    case SelectCountryQuestionOutput::reloadData:
        reloadTableOnMain();
        break;
    case SelectCountryQuestionOutput::dismissSelf:
        // Given back before the dismissal starts. viewDidDisappear() returns it as well, which
        // covers the screen going away without this output.
        returnStatusRole();
        dismiss(true);
        break;
    }
}

int SelectCountryQuestionViewController::rowCount() const
{
    return m_viewModel->rowCount();
}

void SelectCountryQuestionViewController::configureRow(SelectCountryTableViewCell &cell, int row)
{
    const CountryModel *country = m_viewModel->country(row);
    // No country for this row: the cell is left as it is.
    if (!country)
        return;
    const QString name = country->name.value_or(QString());
    cell.countrySelectButton->setText(name);
    QPalette palette = cell.countryLabel->palette();
    palette.setColor(QPalette::WindowText, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    cell.countryLabel->setPalette(palette);
    // A missing or unknown code gives an empty flag, which is still written to both labels so that
    // a reused cell does not keep an old one.
    const QString flag = country->isoCode ? flagEmoji(*country->isoCode).value_or(QString()) : QString();
    cell.countryFlagLabel->setText(flag);
    cell.countryFlagLabel1->setText(flag);
    cell.countryCodeLabel->hide();
    cell.countryCodeLabel1->hide();
    cell.countryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    cell.countryLabel->setText(name);
    NimbraPro::setAccessibilityIdentifier(&cell, QStringLiteral("cellForRowAt") + QString::number(row));
    // The layout step runs later from the main queue, when the cell may already be destroyed; the
    // QPointer is then null and the step is skipped.
    QPointer<SelectCountryTableViewCell> guard = &cell;
    MainQueue::async(&cell, [guard] {
        if (guard) {
            guard->applyCountryLayout();
            SelectCountryTableViewCell::applyLanguageDirectionAlignment(guard);
        }
    });
}

void SelectCountryQuestionViewController::selectRow(int row)
{
    // The row counts in the same list that rowCount() and configureRow() read, so it needs no
    // translation after a search.
    m_viewModel->selectCountry(row);
}

void SelectCountryQuestionViewController::search(const QString &text)
{
    m_viewModel->searchCountries(text);
}

void SelectCountryQuestionViewController::viewWillAppear(bool animated)
{
    CountryPickerViewController::viewWillAppear(animated);
    // Borrowed at each appearance to match the return in viewDidDisappear(), so the screen has the
    // role again when it comes back.
    borrowStatusRole(this);
}

void SelectCountryQuestionViewController::viewDidDisappear(bool animated)
{
    CountryPickerViewController::viewDidDisappear(animated);
    returnStatusRole();
}

// Closing the window takes the same path as the cross button, so there is one way out to maintain.
void SelectCountryQuestionViewController::hostWindowCloseRequested()
{
    crossButtonClickAction();
}

// The picker makes no use of a status itself; it only holds the role for a time and hands on what
// arrives.
void SelectCountryQuestionViewController::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    passStatusBelow(status);
}

} // namespace NimbraPro
