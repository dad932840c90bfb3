#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QListWidget;

namespace NimbraPro {

// The phone's spinning picker: columns ("components") of rows, one row chosen in each. Here
// each component is a list; the row in the middle of a wheel is the list's current row.
// A component starts on its first row. Only the user's choices are reported.
class PickerView : public QWidget
{
    Q_OBJECT
public:
    using RowCount = std::function<int(int component)>;
    using RowTitle = std::function<QString(int row, int component)>;

    explicit PickerView(QWidget *parent = nullptr);

    // The data source, asked again by reloadAllComponents().
    void setDataSource(int numberOfComponents, RowCount numberOfRows, RowTitle titleForRow);
    void reloadAllComponents();

    int numberOfComponents() const { return int(m_lists.size()); }
    int numberOfRows(int component) const;
    QString title(int row, int component) const;
    // The chosen row of a component; -1 for no such component or an empty one.
    int selectedRow(int component) const;
    // Chooses a row without reporting it (as the phone's selectRow does).
    void selectRow(int row, int component);
    // Chooses a row as the user would, reporting it.
    void userSelectRow(int row, int component);
    QListWidget *componentView(int component) const;

signals:
    void didSelectRow(int row, int component);

private:
    int m_components = 0;
    RowCount m_rowCount;
    RowTitle m_rowTitle;
    QList<QListWidget *> m_lists;
    bool m_programmatic = false;
};

// A picker of a month and a year (a payment card's expiry): month names (in the widget's
// locale, as of the last reload) in the first component, years in the second. Its text is
// "yyyy-MM" in ASCII digits, whatever the locale.
class MonthYearPicker : public PickerView
{
    Q_OBJECT
public:
    MonthYearPicker(int firstYear, int lastYear, QWidget *parent = nullptr);

    int month() const { return selectedRow(0) + 1; }
    int year() const { return m_firstYear + std::max(0, selectedRow(1)); }
    QString text() const;
    // Shows a month and year; false when they are outside the picker.
    bool setMonthYear(int month, int year);

signals:
    // The user turned either component.
    void monthYearChanged(const QString &text);

private:
    int m_firstYear;
    int m_lastYear;
};

} // namespace NimbraPro
