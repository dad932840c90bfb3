/*
 * Draws one service as a card: a header with check mark, titles and arrow, and below it a nested
 * table of the accepted document types. The constructor builds the widgets once, and configure
 * fills them each time the cell is given a row. configure stores the section in sectionMain, from
 * which the nested table's row count, contents and height are all derived, so they agree with each
 * other. The cell does not change its own open state; it shows a new one when it is configured
 * again.
 */
#include "VerificationSectionTableViewCell.h"

#include "VerificationTypesTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTransform>

namespace NimbraPro {

VerificationSectionTableViewCell::VerificationSectionTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *outer = new QVBoxLayout(contentView());
    outer->setContentsMargins(16, 6, 16, 6);

    sectionView = new NimbraExtendedUIView(contentView());
    sectionView->setObjectName(QStringLiteral("sectionView"));
    outer->addWidget(sectionView);
    auto *column = new QVBoxLayout(sectionView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    sectionImageView = new NimbraExtendedUIView(sectionView);
    sectionImageView->setObjectName(QStringLiteral("sectionImageView"));
    // The margins of 3 leave 9 by 9 for the check mark, and the corner radius of 7.5 set in
    // configure, half the side, makes the box a circle.
    sectionImageView->setFixedSize(15, 15);
    auto *checkLayout = new QHBoxLayout(sectionImageView);
    checkLayout->setContentsMargins(3, 3, 3, 3);
    sectionLabelImg = new ImageView(sectionImageView);
    sectionLabelImg->setObjectName(QStringLiteral("sectionLableImg"));
    sectionLabelImg->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    checkLayout->addWidget(sectionLabelImg);
    header->addWidget(sectionImageView, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    serviceLabel = new QLabel(sectionView);
    serviceLabel->setObjectName(QStringLiteral("serviceLable"));
    // Plain text keeps QLabel from guessing the format and reading a title that contains tags as
    // rich text.
    serviceLabel->setTextFormat(Qt::PlainText);
    serviceLabel->setWordWrap(true);
    subTitleLabel = new QLabel(sectionView);
    subTitleLabel->setObjectName(QStringLiteral("subTitleLable"));
    subTitleLabel->setTextFormat(Qt::PlainText);
    subTitleLabel->setWordWrap(true);
    titles->addWidget(serviceLabel);
    titles->addWidget(subTitleLabel);
    header->addLayout(titles, 1);

    arrowTopView = new NimbraExtendedUIView(sectionView);
    arrowTopView->setObjectName(QStringLiteral("arrowTopView"));
    // A box of 24 less a margin of 5 on each side leaves 14 by 14 for the arrow.
    arrowTopView->setFixedSize(24, 24);
    auto *arrowLayout = new QHBoxLayout(arrowTopView);
    arrowLayout->setContentsMargins(5, 5, 5, 5);
    sectionArrowImg = new ImageView(arrowTopView);
    sectionArrowImg->setObjectName(QStringLiteral("sectionArrowImg"));
    sectionArrowImg->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    // As a template, the arrow takes the tint colour that setArrowHidden gives it instead of the
    // image's own colours.
    sectionArrowImg->setTemplate(true);
    arrowLayout->addWidget(sectionArrowImg);
    header->addWidget(arrowTopView, 0, Qt::AlignTop);
    column->addLayout(header);

    typesTableView = new TableView(sectionView);
    typesTableView->setObjectName(QStringLiteral("typesTableView"));
    // The nested table is made exactly as tall as its rows, so scrolling is left to the table
    // around it.
    typesTableView->setScrollEnabled(false);
    typesTableView->setSeparatorsVisible(false);
    typesTableView->setAllowsSelection(false);
    typesTableView->setDataSource(this);
    typesTableView->setDelegate(this);
    typesTableView->registerCell<VerificationTypesTableViewCell>(
        QLatin1String(VerificationTypesTableViewCell::ReuseIdentifier));
    // Starts closed at height 0; configure sets the real height through this constraint.
    heightTableView = LayoutConstraint::height(typesTableView, 0, QStringLiteral("heightTableView"));
    column->addWidget(typesTableView);
}

void VerificationSectionTableViewCell::configure(
    const VerificationRequirementsSection &shown, const IndexPath &indexPath)
{
    section = indexPath.row;
    // Stored before the nested table is reloaded and measured, because numberOfRows, cellForRow
    // and typesTableHeight all read sectionMain rather than the argument.
    sectionMain = shown;

    // A missing title or subtitle is treated as an empty string, which also replaces any text left
    // from the row shown before.
    serviceLabel->setText(hostLocalizedString(shown.service.value_or(QString())));
    subTitleLabel->setText(hostLocalizedString(shown.subTitle.value_or(QString())));
    serviceLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    subTitleLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));

    sectionLabelImg->setImage(kitImage(QStringLiteral("checkDark")));
    // Without a theme colour the check box, the borders and the arrow's tint are not touched here.
    if (themeColor)
        sectionImageView->setBackgroundColor(*themeColor);
    sectionImageView->layer()->setCornerRadius(7.5);
    setWindowTextColour(serviceLabel, primaryHeadingColor);
    setWindowTextColour(subTitleLabel, secondaryHeadingColor);

    arrowTopView->layer()->setCornerRadius(5);
    arrowTopView->layer()->setBorderWidth(1);
    if (themeColor)
        arrowTopView->layer()->setBorderColor(*themeColor);

    // The arrow is shown only where a tap can open something, matching the screen's didSelectRow,
    // which ignores sections without types.
    setArrowHidden(shown.verificationTypes.empty());
    setArrowExpanded(shown.expanded);

    typesTableView->reloadData();
    typesTableView->layer()->setCornerRadius(5);
    typesTableView->layer()->setBorderWidth(1);
    if (themeColor)
        typesTableView->layer()->setBorderColor(*themeColor);
    // Set after sectionMain and again on each configure, so a reused cell that was open shrinks
    // back to 0 for a closed section.
    heightTableView->setConstant(typesTableHeight());
    // Hidden at height 0, so that the column leaves out both the table and the spacing of 8 above
    // it.
    typesTableView->setVisible(typesTableHeight() > 0);
    // Tells the enclosing layout that the cell's size may have changed, since opening or closing a
    // section alters its height.
    updateGeometry();
}

void VerificationSectionTableViewCell::setArrowHidden(bool hidden)
{
    sectionArrowImg->setVisible(!hidden);
    arrowTopView->setVisible(!hidden);
    if (themeColor)
        sectionArrowImg->setTintColor(*themeColor);
}

void VerificationSectionTableViewCell::setArrowExpanded(bool expanded)
{
    // The down arrow turned by a half turn while the section is open.
    const QImage arrow = kitImage(QStringLiteral("downArrow"));
    // The turn is applied to a freshly fetched image, so configuring an open section repeatedly
    // cannot add up to a full turn.
    sectionArrowImg->setImage(expanded ? arrow.transformed(QTransform().rotate(180)) : arrow);
    // Records the angle beside the image, whose pixels alone do not tell which way it was turned.
    sectionArrowImg->setProperty("rotation", expanded ? 180 : 0);
}

// An open section with three types needs three times RowHeight, the same value heightForRow
// returns, so the rows fill the table exactly. A cell not yet configured, or a closed section,
// gives 0.
int VerificationSectionTableViewCell::typesTableHeight() const
{
    if (!sectionMain || !sectionMain->expanded)
        return 0;
    return VerificationTypesTableViewCell::RowHeight * int(sectionMain->verificationTypes.size());
}

int VerificationSectionTableViewCell::numberOfRows(TableView *, int) const
{
    // The same condition as in typesTableHeight: a table of height 0 also reports no rows.
    if (!sectionMain || !sectionMain->expanded)
        return 0;
    return int(sectionMain->verificationTypes.size());
}

TableViewCell *VerificationSectionTableViewCell::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *row = tableView->dequeueReusableCell<VerificationTypesTableViewCell>(
        QLatin1String(VerificationTypesTableViewCell::ReuseIdentifier), indexPath);
    // Without a section there is nothing to fill in, so the row is returned as it was dequeued,
    // null included.
    if (!row || !sectionMain)
        return row;
    // The types are only listed here and cannot be selected, so the row's button is hidden on each
    // request.
    row->buttonSupportedType->hide();
    // The index stays within range because numberOfRows counts the same vector; at() would throw
    // otherwise.
    row->configure(sectionMain->verificationTypes.at(size_t(indexPath.row)));
    return row;
}

// All rows share one fixed height, which is what lets typesTableHeight multiply instead of
// measuring them.
double VerificationSectionTableViewCell::heightForRow(TableView *, const IndexPath &)
{
    return VerificationTypesTableViewCell::RowHeight;
}

} // namespace NimbraPro
