/*
 * Builds and fills one row of a document-type list: a round icon, the type's name, an optional
 * line about sides, an arrow and a transparent button over the row. The constructor creates the
 * views once. configure then writes the model's icon, name and colours, while
 * updateDocumentSidesLabel handles the sides line separately. A click runs selectSupportedType,
 * which needs the owner to have set both delegate and indexPath. prepareForReuse clears that pair,
 * so the owner has to set it again for each new use of the cell.
 */
#include "VerificationTypesTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/KitImages.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

VerificationTypesTableViewCell::VerificationTypesTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *outer = new QHBoxLayout(contentView());
    outer->setContentsMargins(0, 2, 0, 2);

    backView = new NimbraExtendedUIView(contentView());
    backView->setObjectName(QStringLiteral("backView"));
    outer->addWidget(backView);
    auto *row = new QHBoxLayout(backView);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(8);

    iconBgView = new NimbraExtendedUIView(backView);
    iconBgView->setObjectName(QStringLiteral("iconBgView"));
    // At RowHeight 40 the two nested layouts leave 40 - 2*2 - 2*2 = 32 points of height, enough
    // for this 28-point square. Its own margins of 5 leave 18 points for the icon.
    iconBgView->setFixedSize(28, 28);
    auto *iconLayout = new QHBoxLayout(iconBgView);
    iconLayout->setContentsMargins(5, 5, 5, 5);
    iconImage = new ImageView(iconBgView);
    iconImage->setObjectName(QStringLiteral("iconImage"));
    iconImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    iconLayout->addWidget(iconImage);
    row->addWidget(iconBgView);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    typeLabel = new QLabel(backView);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    typeLabel->setTextFormat(Qt::PlainText);
    documentSidesLabel = new QLabel(backView);
    documentSidesLabel->setObjectName(QStringLiteral("documentSidesLabel"));
    documentSidesLabel->setTextFormat(Qt::PlainText);
    // Hidden until updateDocumentSidesLabel is called; configure touches neither its text nor its
    // visibility.
    documentSidesLabel->hide();
    texts->addWidget(typeLabel);
    texts->addWidget(documentSidesLabel);
    row->addLayout(texts, 1);
    // The constraint is backed by the row layout's spacing, so changing it moves every gap in the
    // row, the one before the arrow included. Its constant starts at 8 to match the spacing set
    // above.
    leadingConstraintForLabel = LayoutConstraint::generic(typeLabel, 8, QStringLiteral("leadingConstraintforlabel"),
        [row](double constant) { row->setSpacing(int(constant)); });

    arrowButton = new ImageView(backView);
    arrowButton->setObjectName(QStringLiteral("arrowButton"));
    arrowButton->setImage(kitImage(QStringLiteral("backChevron")).mirrored(true, false));
    arrowButton->setFixedSize(12, 12);
    row->addWidget(arrowButton);

    // Over the whole row, named by the type the row shows.
    buttonSupportedType = new QPushButton(backView);
    buttonSupportedType->setObjectName(QStringLiteral("buttonSupportedType"));
    buttonSupportedType->setFlat(true);
    // The button carries the type's name as its text; the transparent colour keeps it from being
    // drawn over typeLabel.
    buttonSupportedType->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: transparent; }"));
    Accessibility::nameAfter(buttonSupportedType, typeLabel);
    connect(buttonSupportedType, &QPushButton::clicked, this, &VerificationTypesTableViewCell::selectSupportedType);
    // The button is in no layout, so its geometry has to follow backView through this call.
    keepCovering(buttonSupportedType, backView);
}

// Rewrites the icon, name and text style on each call, so a recycled row keeps none of the earlier
// type. The theme colours are optional: where one is unset, the background the view already has
// stays.
void VerificationTypesTableViewCell::configure(const SupportedTypesModel &model)
{
    setCornerRadius(backView, appCornerRadius);
    if (themeLightColor)
        backView->setBackgroundColor(*themeLightColor);

    // Half the fixed height of 28 gives a radius of 14, which turns the square into a circle.
    iconBgView->layer()->setCornerRadius(iconBgView->height() / 2.0);
    if (themeBackgroundColor)
        iconBgView->setBackgroundColor(*themeBackgroundColor);

    const QImage icon = kitImage(model.supportedTypeText);
    iconImage->setImage(icon);
    // Tinting needs both a picture and a configured colour; without a colour the icon keeps its
    // own.
    iconImage->setTemplate(!icon.isNull() && iconColor.has_value());
    if (iconColor)
        iconImage->setTintColor(*iconColor);

    const QString name = phraseText(documentPhraseId(model.supportedTypeText));
    if (buttonSupportedType)
        buttonSupportedType->setText(name);
    typeLabel->setText(name);
    NimbraPro::setAccessibilityIdentifier(typeLabel, model.supportedTypeText);
    setWindowTextColour(typeLabel, primaryHeadingColor);
    typeLabel->setFont(bundleFont(QStringLiteral("Exo-Medium"), 16));
}

// The four cases: flag with a back gives no line, flag without a back gives 3264, no flag with a
// back gives 3265, and neither gives 1110.
QString VerificationTypesTableViewCell::documentSidesPhraseId(bool flag, bool backRequired)
{
    if (flag)
        return backRequired ? QString() : QStringLiteral("3264");
    return backRequired ? QStringLiteral("3265") : QStringLiteral("1110");
}

// Visibility and text are independent: with visible, flag and isBackRequire all true the label is
// shown but empty.
void VerificationTypesTableViewCell::updateDocumentSidesLabel(const SupportedTypesModel &model, bool visible, bool flag)
{
    documentSidesLabel->setVisible(visible);
    const QString id = documentSidesPhraseId(flag, model.isBackRequire);
    documentSidesLabel->setText(id.isEmpty() ? QString() : phraseText(id));
    setWindowTextColour(documentSidesLabel, secondaryHeadingColor);
    documentSidesLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
}

void VerificationTypesTableViewCell::selectSupportedType()
{
    if (indexPath && delegate)
        delegate->supportedTypeSelected(*indexPath);
}

void VerificationTypesTableViewCell::prepareForReuse()
{
    // Without this, a click on a recycled cell could report the row it showed before.
    delegate = nullptr;
    indexPath.reset();
}

} // namespace NimbraPro
