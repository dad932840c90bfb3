#pragma once

#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;

// A row of the option picker: a check box (left out in drop-down mode) and the option's name.
class SelectMultipleOptionTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("SelectMultipleOptionTableViewCell");
    static constexpr double CheckBoxSide = 20;

    explicit SelectMultipleOptionTableViewCell(QWidget *parent = nullptr);

    QPointer<QLabel> checkBoxImage;
    QPointer<QLabel> optionTitle;
    QPointer<LayoutConstraint> widthForTheImage;
    QPointer<QWidget> bottomLineView;
    QPointer<QWidget> itemSelectTopView;

    void showChecked();
    void showUnchecked();
    bool isChecked() const { return m_checked; }

private:
    bool m_checked = false;
};

} // namespace NimbraPro
