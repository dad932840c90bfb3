#pragma once

#include "LayerBacked.h"

#include <QWidget>

namespace NimbraPro {

// One item of a collection view (a grid or flow of cells). Subclasses put their content into
// contentView(), which always fills the cell.
class CollectionViewCell : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit CollectionViewCell(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_contentView; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // Called before the cell is handed out again; reset item-specific state here.
    virtual void prepareForReuse() { }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_contentView;
    QString m_reuseIdentifier;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace NimbraPro
