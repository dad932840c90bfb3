#pragma once

#include "PersistentProfilesViewModelImpl.h"

#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>

namespace NimbraPro {

class LayoutConstraint;
class NimbraExtendedUIView;

// The one row of the persistent-profiles screen: a bordered frame holding the list of saved
// profiles, as tall as its rows. A tap on a profile chooses it.
class PersistentProfileHeaderTableViewCell : public TableViewCell, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "PersistenPofileHeaderTableViewCell";

    explicit PersistentProfileHeaderTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<TableView> tableView;
    QPointer<LayoutConstraint> tableViewHeight;
    QPointer<NimbraExtendedUIView> tableViewTopView;

    // The screen's view model (not owned; the screen outlives its cells).
    PersistentProfilesViewModelImpl *viewModel = nullptr;

    void configure(PersistentProfilesViewModelImpl *viewModel);

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

private:
    void setupTableView();
};

} // namespace NimbraPro
