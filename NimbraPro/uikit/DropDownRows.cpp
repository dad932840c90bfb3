/*
 * Feeds the drop-down's table from a list of strings and tracks the selected rows. Setters store
 * their value and then reload, and the table calls back through numberOfRows, cellForRow and
 * willDisplayCell to build the rows from it. Selection is held twice, as row indices in
 * m_selectedRowIndices and as the table's own selection, so most selection methods change both. A
 * tap arrives in didSelectRow, which updates the indices, runs the caller's closures and, in
 * single selection, hides the list.
 */
#include "DropDown.h"

#include "DropDownCell.h"
#include "NimbraPro/core/HostLocalization.h"

// The list's rows: what they show, which are selected, and the table that draws them.

namespace NimbraPro {

// --- Rows ---------------------------------------------------------------------

void DropDown::setCellNib(CellNib nib)
{
    m_cellNib = nib ? std::move(nib) : defaultCellNib();
    // The factory reads m_cellNib when the table asks for a cell, not now, so a nib set later is
    // picked up by it as well.
    m_tableView->registerCell(
        reuseIdentifier, [this]() -> TableViewCell * { return m_cellNib ? m_cellNib() : nullptr; });
    // Dropped so that a template cell made from the previous nib does not live on.
    m_templateCell.reset();
    reloadAllComponents();
}

void DropDown::setDataSource(const QStringList &rows)
{
    m_dataSource = rows;
    // Old indices mean nothing in the new list. The set is copied because deselectRowSet erases
    // from m_selectedRowIndices while it walks its argument, and passing the member itself would
    // invalidate the loop's iterator.
    deselectRowSet(std::set<int>(m_selectedRowIndices));
    reloadAllComponents();
}

void DropDown::setLocalizationKeysDataSource(const QStringList &keys)
{
    // Stored before setDataSource reloads, because fillCell uses the key of a row as the cell's
    // accessibility identifier, which stays the same in whatever language the row shows.
    m_localizationKeysDataSource = keys;
    QStringList rows;
    rows.reserve(keys.size());
    for (const QString &key : keys)
        rows.append(hostLocalizedString(key));
    setDataSource(rows);
}

void DropDown::setCellConfiguration(ConfigurationClosure configuration)
{
    m_cellConfiguration = std::move(configuration);
    reloadAllComponents();
}

void DropDown::setCustomCellConfiguration(CellConfigurationClosure configuration)
{
    m_customCellConfiguration = std::move(configuration);
    reloadAllComponents();
}

void DropDown::fillCell(DropDownCell *cell, int row)
{
    if (row >= 0 && row < m_localizationKeysDataSource.size())
        NimbraPro::setAccessibilityIdentifier(cell, m_localizationKeysDataSource.at(row));
    QLabel *label = cell->optionLabel();
    if (!label)
        qFatal("DropDown: the row cell has no option label");
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, m_textColor);
    label->setPalette(palette);
    label->setFont(m_textFont);
    // value() gives an empty string for a row outside the list, where at() would assert.
    const QString item = m_dataSource.value(row);
    label->setText(m_cellConfiguration ? m_cellConfiguration(row, item) : item);
    // Runs last, so the custom closure can override the colour, font and text set above.
    if (m_customCellConfiguration)
        m_customCellConfiguration(row, item, cell);
}

// --- Selection ----------------------------------------------------------------------

void DropDown::selectRow(std::optional<int> index, TableView::ScrollPosition position)
{
    if (!index) {
        deselectRowSet(std::set<int>(m_selectedRowIndices));
        // deselectRowSet skips negative indices, so the set is cleared here as well.
        m_selectedRowIndices.clear();
        return;
    }
    m_tableView->selectRow({ 0, *index }, true, position);
    m_selectedRowIndices.insert(*index);
}

// No set leaves the selection as it is; an empty set does the same, since the indices are added to
// the present selection and do not replace it.
void DropDown::selectRows(const std::optional<std::set<int>> &indices)
{
    if (indices)
        selectRowSet(*indices);
    if (multiSelectionAction)
        m_tableView->reloadData();
}

void DropDown::deselectRow(std::optional<int> index)
{
    if (!index || *index < 0)
        return;
    m_selectedRowIndices.erase(*index);
    m_tableView->deselectRow({ 0, *index }, true);
}

void DropDown::deselectRows(const std::optional<std::set<int>> &indices)
{
    if (indices)
        deselectRowSet(*indices);
}

// Removes the table's selection of the row but keeps its index in m_selectedRowIndices, unlike
// deselectRow.
void DropDown::deselectTableRow(int index)
{
    m_tableView->deselectRow({ 0, index }, true);
}

void DropDown::clearSelection()
{
    deselectRowSet(std::set<int>(m_selectedRowIndices));
    m_selectedRowIndices.clear();
}

void DropDown::selectRowSet(const std::set<int> &indices)
{
    // Every row of the set shows as selected, also in a list the user picks one row from.
    const bool multiple = m_tableView->allowsMultipleSelection();
    m_tableView->setAllowsMultipleSelection(true);
    for (int index : indices) {
        m_tableView->selectRow({ 0, index }, true, TableView::ScrollPosition::None);
        m_selectedRowIndices.insert(index);
    }
    m_tableView->setAllowsMultipleSelection(multiple);
}

void DropDown::deselectRowSet(const std::set<int> &indices)
{
    for (int index : indices) {
        if (index < 0)
            continue;
        m_selectedRowIndices.erase(index);
        m_tableView->deselectRow({ 0, index }, true);
    }
}

// The result has one entry per index, in the same order; an index outside the list gives an empty
// string, so both lists stay aligned.
QStringList DropDown::itemsForIndices(const QList<int> &indices) const
{
    QStringList items;
    items.reserve(indices.size());
    for (int index : indices)
        items.append(m_dataSource.value(index));
    return items;
}

// Asks the table, not m_selectedRowIndices, so the two can differ after deselectTableRow.
std::optional<int> DropDown::indexForSelectedRow() const
{
    const auto indexPath = m_tableView->indexPathForSelectedRow();
    return indexPath ? std::optional<int>(indexPath->row) : std::nullopt;
}

std::optional<QString> DropDown::selectedItem() const
{
    const auto row = indexForSelectedRow();
    if (!row || *row < 0 || *row >= m_dataSource.size())
        return std::nullopt;
    return m_dataSource.at(*row);
}

std::optional<IndexPath> DropDown::indexPathForSelectedRow() const
{
    return m_tableView->indexPathForSelectedRow();
}

// --- Table ---------------------------------------------------------------------

int DropDown::numberOfRows(TableView *, int) const
{
    return int(m_dataSource.size());
}

TableViewCell *DropDown::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<DropDownCell *>(tableView->dequeueReusableCell(reuseIdentifier, indexPath));
    if (!cell)
        qFatal("Could not  unwrape");
    fillCell(cell, indexPath.row);
    return cell;
}

void DropDown::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &indexPath)
{
    // The selected look is set here from the stored indices, so a reused cell does not keep the
    // state of the row it showed before.
    if (auto *row = qobject_cast<DropDownCell *>(cell))
        row->setIsSelected(isRowSelected(indexPath.row));
}

void DropDown::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const int index = indexPath.row;
    // The closures below may delete the drop-down, so members are touched after a call only while
    // this pointer is still set.
    QPointer<DropDown> self(this);
    if (multiSelectionAction) {
        // Tapping a selected row takes it out: with rows 1 and 3 selected, a tap on 3 leaves { 1
        // }, and the closure gets [1] and its item. selectionAction is not called for this.
        if (isRowSelected(index)) {
            deselectRow(index);
            const QList<int> indices(m_selectedRowIndices.begin(), m_selectedRowIndices.end());
            auto action = multiSelectionAction;
            action(indices, itemsForIndices(indices));
            return;
        }
        m_selectedRowIndices.insert(index);
        // Taken before the closures run, so a selection changed by selectionAction does not alter
        // what multiSelectionAction receives. The set is sorted: tapping row 4 and then row 1
        // gives [1, 4].
        const QList<int> indices(m_selectedRowIndices.begin(), m_selectedRowIndices.end());
        const QStringList items = itemsForIndices(indices);
        if (selectionAction) {
            // A copy is called because the closure may replace or clear the member, which would
            // destroy the function object while it runs.
            auto action = selectionAction;
            action(index, m_dataSource.value(index));
            if (!self)
                return;
        }
        // Tested again, as selectionAction may have cleared it.
        if (multiSelectionAction) {
            auto action = multiSelectionAction;
            action(indices, items);
            if (!self)
                return;
        }
        m_tableView->reloadData();
        return;
    }

    // Replaces the earlier choice before the closure runs, so a closure that reads the selection
    // sees the new row.
    m_selectedRowIndices = { index };
    if (selectionAction) {
        auto action = selectionAction;
        action(index, m_dataSource.value(index));
        if (!self)
            return;
    }
    // A list hung on a bar button item does not keep the chosen row selected.
    if (m_anchorView.isBarButtonItem())
        deselectRow(index);
    hide();
}

} // namespace NimbraPro
