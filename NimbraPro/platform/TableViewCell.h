#pragma once

#include "LayerBacked.h"

#include <QWidget>

namespace NimbraPro {

class TableView;

// One row of a table view. Subclasses put their content into contentView(); a cell is made
// by the factory registered for its reuse identifier and reused when the table reloads.
class TableViewCell : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    enum class SelectionStyle { None, Default };

    explicit TableViewCell(QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    QWidget *contentView() const { return m_contentView; }
    TableView *tableView() const;

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);
    QColor selectedBackgroundColor() const { return m_selectedBackgroundColor; }
    void setSelectedBackgroundColor(const QColor &color);

    // Called when the table hands the cell out again; reset row-specific state here.
    virtual void prepareForReuse() { }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TableView;

    QString m_reuseIdentifier;
    int m_factoryGeneration = 0; // which registration of its identifier made it
    QWidget *m_contentView;
    bool m_selected = false;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    QColor m_selectedBackgroundColor { 0xD1, 0xD1, 0xD6 };
    bool m_separatorVisible = false;
    QColor m_separatorColor;
};

} // namespace NimbraPro
