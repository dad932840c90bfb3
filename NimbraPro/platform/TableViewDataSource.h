#pragma once

#include "IndexPath.h"

namespace NimbraPro {

class TableView;
class TableViewCell;

// What a table view shows: its sections, their rows and the cell of each row.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView *tableView) const
    {
        Q_UNUSED(tableView)
        return 1;
    }
    virtual int numberOfRows(TableView *tableView, int section) const = 0;
    // Usually a cell dequeued from the table view by its reuse identifier.
    virtual TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) = 0;
};

} // namespace NimbraPro
