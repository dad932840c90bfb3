#pragma once

#include "IndexPath.h"

namespace NimbraPro {

class TableView;
class TableViewCell;

// How a table view lays out its rows and what happens when the user selects one.
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;

    // Height of a row in points; negative (TableView::automaticDimension) for the table's
    // row height.
    virtual double heightForRow(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView)
        Q_UNUSED(indexPath)
        return -1;
    }
    virtual void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView)
        Q_UNUSED(cell)
        Q_UNUSED(indexPath)
    }
    virtual void didSelectRow(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView)
        Q_UNUSED(indexPath)
    }
    virtual void didDeselectRow(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView)
        Q_UNUSED(indexPath)
    }
};

} // namespace NimbraPro
