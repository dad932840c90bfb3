#pragma once

#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/platform/TableViewDataSource.h"
#include "NimbraPro/platform/TableViewDelegate.h"
#include "NimbraPro/scenes/flowstart/VerificationTypesTableViewCell.h"

#include <QPointer>

namespace NimbraPro {

class LayoutConstraint;
class SupportedDocumentsListViewModelImpl;
class TableView;

// The one row of the supported documents list: an inner list with a row per document type,
// as high as its rows. A tapped type goes to the view model.
class SupportedTypesScreenTableViewCell :
    public TableViewCell,
    public TableViewDataSource,
    public TableViewDelegate,
    public SupportedTypeSelectionDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "SupportedTypesSceenTableViewCell";
    static constexpr int TypeRowHeight = 67;

    explicit SupportedTypesScreenTableViewCell(QWidget *parent = nullptr);
    ~SupportedTypesScreenTableViewCell() override;

    // Outlets.
    QPointer<TableView> tableView;
    QPointer<LayoutConstraint> tableViewHeight;
    QPointer<QWidget> tableViewTopView;

    // Not owned: the screen's view model, which outlives the row.
    SupportedDocumentsListViewModelImpl *viewModel = nullptr;

    void configure(SupportedDocumentsListViewModelImpl *viewModel);
    // Rows × 67 points; 0 without a view model or types.
    int contentHeight() const;

    int numberOfRows(TableView *tableView, int section) const override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    void supportedTypeSelected(const IndexPath &indexPath) override;
};

} // namespace NimbraPro
