#pragma once

#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/platform/ViewAnimation.h"

#include <QLabel>
#include <QPointer>
#include <memory>

namespace NimbraPro {

// The row of a drop-down list: the row's text in `optionLabel`, with its own selected and
// unselected look (no system selection background). A highlighted row (pressed) takes the
// selected look.
class DropDownCell : public TableViewCell
{
    Q_OBJECT
public:
    // Makes the row as the kit's drop-down layout does: the label with a 16-point margin on
    // each side, centred vertically.
    explicit DropDownCell(QWidget *parent = nullptr);

    QLabel *optionLabel() const { return m_optionLabel; }
    void setOptionLabel(QLabel *label) { m_optionLabel = label; }

    // Applies the look of `selected` (animated over 0.3 s when asked), then sets the
    // accessibility trait "selected" or none.
    void setSelected(bool selected, bool animated) override;
    void setIsSelected(bool selected);

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted, bool animated);
    void setIsHighlighted(bool highlighted) { setHighlighted(highlighted, false); }

    // The accessibility trait the row reports: "selected" or empty for none.
    QString accessibilityTraits() const { return m_accessibilityTraits; }

    // The background of the selected look.
    static QColor selectedBackgroundColor();
    // Resets the class-wide appearance of drop-down lists to the kit's start values.
    static void setupDefaultAppearance();

    // The width the row needs for its content at its current height.
    QSize sizeHint() const override;

    static constexpr double lookAnimationDuration = 0.3;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLook(bool selected, bool animated);

    QPointer<QLabel> m_optionLabel;
    bool m_highlighted = false;
    QString m_accessibilityTraits;
    std::shared_ptr<ViewAnimation> m_lookAnimation;
};

} // namespace NimbraPro
