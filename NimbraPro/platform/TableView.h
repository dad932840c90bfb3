#pragma once

#include "IndexPath.h"
#include "LayerBacked.h"
#include "TableViewCell.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

class TapGestureRecognizer;
class ViewAnimation;

// A vertical list of rows in sections, filled by a data source and laid out with a delegate.
// Cells are made by factories registered by reuse identifier and reused across reloads.
// A reload asks the data source only for the rows in view; a row further down gets its cell
// when it scrolls into view, when Tab moves into it or when someone asks for it, and until
// then takes the height the rows measured so far have on average.
class TableView : public LayerBacked<QScrollArea>
{
    Q_OBJECT
public:
    static constexpr double automaticDimension = -1;
    enum class ScrollPosition { None, Top, Middle, Bottom };
    using CellFactory = std::function<TableViewCell *()>;

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    TableViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate *delegate) { m_delegate = delegate; }

    void registerCell(const QString &identifier, CellFactory factory);
    template<typename Cell> void registerCell(const QString &identifier)
    {
        registerCell(identifier, [] { return new Cell; });
    }
    // A cell for the identifier, reused when one is free; nullptr (with a warning) for an
    // identifier that has no factory.
    TableViewCell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath);
    // The same, cast to the expected class: nullptr when the cell is of another class.
    template<typename Cell> Cell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath)
    {
        return qobject_cast<Cell *>(dequeueReusableCell(identifier, indexPath));
    }

    // Asks the data source for everything again; the selection is cleared.
    void reloadData();

    int numberOfSections() const { return int(m_sectionRowCounts.size()); }
    int numberOfRows(int section) const;
    // The row's cell, asked of the data source first when the row has none yet; nullptr for no
    // such row.
    TableViewCell *cellForRow(const IndexPath &indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    // The row at a point of the table's viewport.
    std::optional<IndexPath> indexPathForRow(const QPoint &viewportPoint) const;
    // The cells that lie at least partly inside the viewport.
    QList<TableViewCell *> visibleCells() const;
    // The row's rectangle in the coordinates of the scrolled content; empty for no such row.
    QRect rectForRow(const IndexPath &indexPath) const;

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    // Programmatic selection; the delegate is not told (as on the phone platform).
    void selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath &indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    QList<IndexPath> indexPathsForSelectedRows() const { return m_selection; }

    void scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated);

    // Height of rows for which the delegate gives none; automaticDimension sizes each cell
    // to its content.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    bool separatorsVisible() const { return m_separatorsVisible; }
    void setSeparatorsVisible(bool visible);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);
    // Extra space around the rows inside the scrolled area.
    QMargins contentInset() const { return m_contentInset; }
    void setContentInset(const QMargins &inset);
    // Height of all rows plus the vertical insets.
    int contentHeight() const { return m_contentHeight; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);

    // The row holding `widget`; none for a widget outside the rows.
    std::optional<IndexPath> indexPathForWidget(const QWidget *widget) const;
    // Brings the nearest row after (or before) `indexPath` whose cell `acceptsFocus` takes into
    // view, giving it its cell first; that cell, or nullptr when there is no such row.
    TableViewCell *revealAdjacentRow(
        const IndexPath &indexPath, bool forward, const std::function<bool(TableViewCell *)> &acceptsFocus);

    // The selection path a tap on a row takes; for the table's own tap recogniser.
    void userSelectRow(const IndexPath &indexPath);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class TableViewCell;

    struct Row
    {
        IndexPath indexPath;
        QPointer<TableViewCell> cell;
        int y = 0;
        int height = 0;
        double fixedHeight = automaticDimension;
        bool realised = false; // the data source was asked for its cell
    };

    const Row *row(const IndexPath &indexPath) const;
    int rowIndex(const IndexPath &indexPath) const;
    void recycleCells();
    void layoutRows();
    // Gives the row its cell from the data source; the cell is placed by the next layout.
    void realiseRow(int index);
    int layoutWidth() const;
    double measuredHeight(const Row &row, int width) const;
    void cellContentChanged(const TableViewCell *cell);
    void applySelection(const IndexPath &indexPath, bool selected);

    QWidget *m_canvas;
    TapGestureRecognizer *m_tapRecognizer;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    QHash<QString, CellFactory> m_factories;
    QHash<QString, int> m_factoryGenerations;
    QHash<QString, QList<QPointer<TableViewCell>>> m_reusePool;
    QList<Row> m_rows;
    QList<int> m_sectionRowCounts;
    QList<IndexPath> m_selection;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    double m_rowHeight = 44;
    bool m_separatorsVisible = true;
    QColor m_separatorColor { 0xC6, 0xC6, 0xC8 };
    QMargins m_contentInset;
    int m_contentHeight = 0;
    bool m_scrollEnabled = true;
    std::shared_ptr<ViewAnimation> m_scrollAnimation;
    // The automatic heights measured so far, for the rows not yet measured.
    qint64 m_measuredHeightSum = 0;
    int m_measuredRows = 0;
    QList<int> m_newlyRealised; // rows realised since the last layout, for willDisplayCell
    bool m_layingOut = false;
};

} // namespace NimbraPro
