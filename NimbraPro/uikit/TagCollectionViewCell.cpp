/*
 * Builds a chip from nested views: a rounded background, an inner container, and a row with the
 * title and the cross. The owner fills in the title, option value and delegate; a click on the
 * cross then passes the option value to the delegate. The cell does not remove itself.
 */
#include "TagCollectionViewCell.h"

#include "ControlNames.h"
#include "KitImages.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

namespace NimbraPro {

namespace {
constexpr int titleMargin = 15;
constexpr int crossGap = 10;
constexpr int crossSize = 20;
} // namespace

TagCollectionViewCell::TagCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
{
    backgroundView = new NimbraExtendedUIView(contentView());
    backgroundView->setObjectName(QStringLiteral("backgroundVieww"));
    backView = new NimbraExtendedUIView(backgroundView);
    backView->setObjectName(QStringLiteral("backView"));

    titleLabel = new NimbraExtendedUILabel(backView);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 12));

    crossButton = new NimbraExtendedUIButton(backView);
    crossButton->setObjectName(QStringLiteral("crossButton"));
    crossButton->setFlat(true);
    crossButton->setFixedSize(crossSize, crossSize);
    crossButton->setIcon(QIcon(QPixmap::fromImage(kitImage(QStringLiteral("remove")))));
    crossButton->setIconSize(QSize(12, 12));
    crossButton->setCursor(Qt::PointingHandCursor);
    connect(crossButton, &QPushButton::clicked, this, [this] { crossButtonClickAction(); });
    crossButton->setAccessibleName(ControlNames::remove());

    auto *row = new QHBoxLayout(backView);
    row->setContentsMargins(titleMargin, 0, titleMargin, 0);
    row->setSpacing(crossGap);
    row->addWidget(titleLabel, 1, Qt::AlignVCenter);
    row->addWidget(crossButton, 0, Qt::AlignVCenter);

    // What the chip's layout file sets up when it loads.
    backgroundView->layer()->setCornerRadius(chipHeight / 2.0);
    // Clips the inner container to the 17.5-point corners; otherwise its square corners would
    // show.
    backgroundView->layer()->setMasksToBounds(true);
    // Child widgets inherit the direction, so the row is mirrored and the cross sits left of the
    // title.
    if (isRightToLeftLanguageSelected())
        backgroundView->setLayoutDirection(Qt::RightToLeft);
}

void TagCollectionViewCell::crossButtonClickAction()
{
    // The delegate gets a reference to this cell's own value and must copy it to keep it beyond
    // the cell or a change of value.
    if (delegate && optionValue)
        delegate->removeTag(*optionValue);
}

// The 60 points are 15 + 10 + 20 + 15, so a title 48 wide gives 108 by 35. Keep chromeWidth in
// step with the margins above.
QSize TagCollectionViewCell::sizeHint() const
{
    const int title = titleLabel ? titleLabel->sizeHint().width() : 0;
    return { title + chromeWidth, chipHeight };
}

// Sized from the outside in, since each view takes its rectangle from the one around it.
void TagCollectionViewCell::resizeEvent(QResizeEvent *event)
{
    CollectionViewCell::resizeEvent(event);
    if (backgroundView)
        backgroundView->setGeometry(contentView()->rect());
    if (backView && backgroundView)
        backView->setGeometry(backgroundView->rect());
}

} // namespace NimbraPro
