/*
 * Shows the saved profiles as a table nested inside a single cell, which acts as that table's data
 * source and delegate. The constructor builds the frame with a height of 0; configure() then
 * supplies the view model, reloads the rows and sets the real height. Rows are read from the view
 * model on demand, and a tap goes back to it as a row index.
 */
#include "PersistentProfileHeaderTableViewCell.h"

#include "ProfileDetailTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"

#include <QBoxLayout>

namespace NimbraPro {

PersistentProfileHeaderTableViewCell::PersistentProfileHeaderTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *outer = new QVBoxLayout(contentView());
    outer->setContentsMargins(0, 0, 0, 0);
    tableViewTopView = new NimbraExtendedUIView(contentView());
    tableViewTopView->setObjectName(QStringLiteral("tableViewTopView"));
    auto *frame = new QVBoxLayout(tableViewTopView);
    // One pixel on each side leaves room for the border of width 1 that configure() draws.
    frame->setContentsMargins(1, 1, 1, 1);
    tableView = new TableView(tableViewTopView);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setSeparatorsVisible(false);
    // The table gets the full height of its rows, so it has nothing to scroll.
    tableView->setScrollEnabled(false);
    frame->addWidget(tableView);
    tableViewHeight = LayoutConstraint::height(tableView, 0, QStringLiteral("tableViewHeight"));
    outer->addWidget(tableViewTopView);
    setupTableView();
}

void PersistentProfileHeaderTableViewCell::setupTableView()
{
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->registerCell<ProfileDetailTableViewCell>(QLatin1String(ProfileDetailTableViewCell::ReuseIdentifier));
}

void PersistentProfileHeaderTableViewCell::configure(PersistentProfilesViewModelImpl *model)
{
    // Has to precede reloadData(), whose row count and cells are read from viewModel.
    viewModel = model;
    tableView->reloadData();
    tableViewTopView->layer()->setCornerRadius(5);
    if (strokeColor) {
        // Works on a copy, so the shared strokeColor keeps its own alpha.
        QColor border = *strokeColor;
        border.setAlphaF(0.7f);
        tableViewTopView->layer()->setBorderColor(border);
    } else {
        // Clears the colour that an earlier configure() may have set on this cell.
        tableViewTopView->layer()->setBorderColor(QColor());
    }
    tableViewTopView->layer()->setBorderWidth(1);
    // Three profiles give three times RowHeight; no view model or no list gives 0 and the table
    // collapses.
    tableViewHeight->setConstant(ProfileDetailTableViewCell::RowHeight * numberOfRows(tableView, 0));
    updateGeometry();
}

int PersistentProfileHeaderTableViewCell::numberOfRows(TableView *, int) const
{
    if (!viewModel || !viewModel->persistentProfiles)
        return 0;
    return int(viewModel->persistentProfiles->size());
}

TableViewCell *PersistentProfileHeaderTableViewCell::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = table->dequeueReusableCell<ProfileDetailTableViewCell>(
        QLatin1String(ProfileDetailTableViewCell::ReuseIdentifier), indexPath);
    if (!cell || !viewModel || !viewModel->persistentProfiles)
        return cell;
    const auto &profiles = *viewModel->persistentProfiles;
    // The second argument marks the last row: with three profiles, row 2 gives 2 + 1 == 3, which
    // is true.
    cell->configure(profiles.at(size_t(indexPath.row)), indexPath.row + 1 == int(profiles.size()));
    return cell;
}

double PersistentProfileHeaderTableViewCell::heightForRow(TableView *, const IndexPath &)
{
    return ProfileDetailTableViewCell::RowHeight;
}

void PersistentProfileHeaderTableViewCell::didSelectRow(TableView *, const IndexPath &indexPath)
{
    // Rows follow the order of persistentProfiles, so the row number serves as the profile's
    // index.
    if (viewModel)
        viewModel->didSelectProfile(indexPath.row);
}

} // namespace NimbraPro
