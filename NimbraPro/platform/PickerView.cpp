/*
 * Builds a row of list widgets, one per component, fills them from two callbacks and keeps one
 * current row in each. User choices travel from a list's currentRowChanged signal to didSelectRow,
 * while m_programmatic mutes that path whenever the code itself moves a row. The month and year
 * picker is a two-component data source on top: it turns row numbers into a month and a year, and
 * passes each report on as text.
 */
#include "PickerView.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QLocale>

namespace NimbraPro {

PickerView::PickerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pickerView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
}

void PickerView::setDataSource(int numberOfComponents, RowCount numberOfRows, RowTitle titleForRow)
{
    // A negative count is taken as zero. Either callback may be empty: without a row count the
    // components have no rows, without titles the rows are blank.
    m_components = std::max(0, numberOfComponents);
    m_rowCount = std::move(numberOfRows);
    m_rowTitle = std::move(titleForRow);
    reloadAllComponents();
}

void PickerView::reloadAllComponents()
{
    // Lists are removed and added only at the end, so the component number captured by each list's
    // connection below stays equal to its index in m_lists.
    while (m_lists.size() > m_components)
        delete m_lists.takeLast();
    while (m_lists.size() < m_components) {
        const int component = int(m_lists.size());
        auto *list = new QListWidget(this);
        list->setObjectName(QStringLiteral("component%1").arg(component));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFocusPolicy(Qt::NoFocus);
        connect(list, &QListWidget::currentRowChanged, this, [this, component](int row) {
            if (!m_programmatic && row >= 0)
                emit didSelectRow(row, component);
        });
        layout()->addWidget(list);
        m_lists.append(list);
    }
    for (int component = 0; component < m_components; ++component) {
        QListWidget *list = m_lists.at(component);
        // Read before clear(), which drops the current row. A list that had row 5 and now has 3
        // rows ends on row 2; a new list gives -1, which clamps to row 0.
        const int kept = list->currentRow();
        // Clearing and refilling change the current row too, and that must not be reported as a
        // choice.
        m_programmatic = true;
        list->clear();
        const int rows = m_rowCount ? std::max(0, m_rowCount(component)) : 0;
        for (int row = 0; row < rows; ++row)
            list->addItem(m_rowTitle ? m_rowTitle(row, component) : QString());
        list->setCurrentRow(rows == 0 ? -1 : std::clamp(kept, 0, rows - 1));
        m_programmatic = false;
    }
}

int PickerView::numberOfRows(int component) const
{
    return component >= 0 && component < m_lists.size() ? m_lists.at(component)->count() : 0;
}

QString PickerView::title(int row, int component) const
{
    // item() gives null for a row out of range, so this one test covers bad rows as well.
    if (component < 0 || component >= m_lists.size() || !m_lists.at(component)->item(row))
        return QString();
    return m_lists.at(component)->item(row)->text();
}

int PickerView::selectedRow(int component) const
{
    return component >= 0 && component < m_lists.size() ? m_lists.at(component)->currentRow() : -1;
}

void PickerView::selectRow(int row, int component)
{
    if (row < 0 || row >= numberOfRows(component))
        return;
    m_programmatic = true;
    m_lists.at(component)->setCurrentRow(row);
    m_lists.at(component)->scrollToItem(m_lists.at(component)->item(row), QAbstractItemView::PositionAtCenter);
    m_programmatic = false;
}

void PickerView::userSelectRow(int row, int component)
{
    if (row < 0 || row >= numberOfRows(component))
        return;
    // A real change is reported by the list's own signal, so emitting here as well would report it
    // twice.
    if (m_lists.at(component)->currentRow() == row)
        emit didSelectRow(row, component); // turning back onto the same row reports it again
    else
        m_lists.at(component)->setCurrentRow(row);
}

QListWidget *PickerView::componentView(int component) const
{
    return component >= 0 && component < m_lists.size() ? m_lists.at(component) : nullptr;
}

MonthYearPicker::MonthYearPicker(int firstYear, int lastYear, QWidget *parent)
    : PickerView(parent)
    , m_firstYear(firstYear)
    , m_lastYear(std::max(firstYear, lastYear))
{
    setObjectName(QStringLiteral("monthYearPicker"));
    // The callbacks run during this call, so both years must already be set. Years 2024 to 2030
    // give 7 rows, and row 3 is 2027.
    setDataSource(
        2, [this](int component) { return component == 0 ? 12 : m_lastYear - m_firstYear + 1; },
        [this](int row, int component) {
            return component == 0 ? locale().standaloneMonthName(row + 1) : QString::number(m_firstYear + row);
        });
    // The list has already moved when didSelectRow arrives, so text() reads the new choice.
    connect(this, &PickerView::didSelectRow, this, [this](int, int) { emit monthYearChanged(text()); });
}

QString MonthYearPicker::text() const
{
    // On the wire: ASCII digits whatever the device locale.
    return QStringLiteral("%1-%2").arg(year(), 4, 10, QLatin1Char('0')).arg(month(), 2, 10, QLatin1Char('0'));
}

bool MonthYearPicker::setMonthYear(int month, int year)
{
    // Both values are checked before either row moves, so a refused date leaves the picker as it
    // was.
    if (month < 1 || month > 12 || year < m_firstYear || year > m_lastYear)
        return false;
    selectRow(month - 1, 0);
    selectRow(year - m_firstYear, 1);
    return true;
}

} // namespace NimbraPro
