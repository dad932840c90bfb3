#pragma once

#include "NimbraExtendedUIButton.h"
#include "NimbraExtendedUILabel.h"
#include "NimbraExtendedUIView.h"
#include "NimbraPro/platform/CollectionViewCell.h"
#include "NimbraPro/platform/IndexPath.h"

#include <QPointer>
#include <optional>

namespace NimbraPro {

// Told when the cross of a chip is tapped.
class TagsDelegate
{
public:
    virtual ~TagsDelegate() = default;
    // `optionValue` is the option the chip stands for.
    virtual void removeTag(const QString &optionValue) = 0;
};

// A removable chip in a collection view: the option's title and a cross that asks the
// delegate to remove the option. The chip is 35 points high and as wide as its title plus 60.
class TagCollectionViewCell : public CollectionViewCell
{
    Q_OBJECT
public:
    static constexpr int chipHeight = 35;
    static constexpr int chromeWidth = 60; // margins, the gap and the cross around the title

    explicit TagCollectionViewCell(QWidget *parent = nullptr);

    // Outlets. The chip's background, rounded to half its height.
    QPointer<NimbraExtendedUIView> backgroundView;
    QPointer<NimbraExtendedUILabel> titleLabel;
    // The chip's inner container; its owner gives it its colour.
    QPointer<NimbraExtendedUIView> backView;
    QPointer<NimbraExtendedUIButton> crossButton;

    // Not owned; must outlive the cell or be cleared.
    TagsDelegate *delegate = nullptr;
    std::optional<IndexPath> indexPath;
    std::optional<QString> optionValue;

    // The cross's action: the delegate removes the chip's option. Without a delegate, or
    // without an option value, nothing happens.
    void crossButtonClickAction();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace NimbraPro
