/*
 * Shows the country answer of a question as a field to tap and leaves the choosing to a delegate.
 * The constructor nests a label and an arrow in a bordered box and lays a transparent button over
 * them. configure() fills them and remembers the delegate and the row, and a tap goes through
 * openCountryPicker() to that delegate with that row. Whether a country counts as chosen depends
 * on the question's iso code, not on its answer text.
 */
#include "SelectCountryQPickedFilesTableViewCell.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/NimbraExtendedUIImageView.h"
#include "NimbraPro/uikit/NimbraExtendedUIView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace NimbraPro {

namespace {

constexpr int ArrowSide = 16;

QColor heading()
{
    return primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

} // namespace

SelectCountryQPickedFilesTableViewCell::SelectCountryQPickedFilesTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    countryFieldTopView = new NimbraExtendedUIView(contentView());
    countryFieldTopView->setObjectName(QStringLiteral("countryFieldTopView"));
    countryFieldTopView->setMinimumHeight(48);
    auto *outer = new QHBoxLayout(countryFieldTopView);
    outer->setContentsMargins(12, 0, 12, 0);
    countryField2TopView = new QWidget(countryFieldTopView);
    countryField2TopView->setObjectName(QStringLiteral("countryField2TopView"));
    auto *inner = new QHBoxLayout(countryField2TopView);
    inner->setContentsMargins(0, 0, 0, 0);
    countryLabelView = new QLabel(countryField2TopView);
    countryLabelView->setObjectName(QStringLiteral("countryLabelView"));
    countryLabelView->setTextFormat(Qt::PlainText);
    dropDownArrow = new NimbraExtendedUIImageView(countryField2TopView);
    dropDownArrow->setObjectName(QStringLiteral("dropDownArrow"));
    dropDownArrow->setFixedSize(ArrowSide, ArrowSide);
    dropDownArrow->setImage(downArrowImage.at(QSizeF(ArrowSide, ArrowSide)));
    // The label takes the spare width, which pushes the arrow to the far edge of the field.
    inner->addWidget(countryLabelView, 1);
    inner->addWidget(dropDownArrow);
    outer->addWidget(countryField2TopView);
    // The button covers the whole field as its tap target.
    dropDownButton = new QPushButton(countryFieldTopView);
    dropDownButton->setObjectName(QStringLiteral("dropDownButton"));
    dropDownButton->setFlat(true);
    dropDownButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(dropDownButton, &QPushButton::clicked, this, [this] { openCountryPicker(); });
    // It opens the list of countries: it reads as its question.
    Accessibility::setRole(dropDownButton, QAccessible::ComboBox);
    inputLayout()->addWidget(countryFieldTopView);
    // The button is in no layout, so nothing else would make it follow the size of the field;
    // without this call only part of the field might react to taps.
    keepCovering(dropDownButton, countryFieldTopView);

    // An explicit direction keeps both boxes from inheriting a mirrored layout, so the arrow stays
    // to the right of the name in these languages too. This is decided when the cell is built, and
    // configure() does not repeat it.
    if (isRightToLeftLanguageSelected()) {
        countryFieldTopView->setLayoutDirection(Qt::LeftToRight);
        countryField2TopView->setLayoutDirection(Qt::LeftToRight);
    }
}

// The two spaces are there even when a part is missing: a question without a usable code but with
// the answer France gives two spaces and France. An answer that is not a string counts as no name.
QString SelectCountryQPickedFilesTableViewCell::countryLine(const QuestionModel &question)
{
    const QString flag = question.iso ? flagEmoji(*question.iso).value_or(QString()) : QString();
    const QString name = question.answer && question.answer->isString() ? question.answer->text() : QString();
    return flag + QStringLiteral("  ") + name;
}

void SelectCountryQPickedFilesTableViewCell::configure(
    const QuestionModel &question, EDDServiceViewModel *model, CountrySelectQDelegate *picker, const IndexPath &row)
{
    errorMessageLabel->hide();
    // A tap needs both the delegate and the row, so they are renewed each time; a reused cell
    // would otherwise open the picker for the row it showed before.
    delegate = picker;
    indexPath = row;
    viewModel = model;
    questionObjc = question;

    ViewLayer *field = ViewLayer::of(countryFieldTopView);
    field->setBorderColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    field->setBorderWidth(1);
    setCornerRadius(countryFieldTopView, 20);
    // Tinted only when an icon colour is configured; otherwise the arrow keeps the image it was
    // given in the constructor.
    if (iconColor) {
        dropDownArrow->setImage(downArrowImage.at(QSizeF(ArrowSide, ArrowSide)));
        dropDownArrow->setTemplate(true);
        dropDownArrow->setTintColor(*iconColor);
    }
    setTitle(question, heading());
    questionTitleLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
    // The button has no text of its own, so a screen reader is given the question's name.
    dropDownButton->setAccessibleName(question.questionName.value_or(QString()));

    // Both branches set colour, font and text, because the same cell can go from a chosen country
    // to the placeholder and back.
    if (question.iso) {
        setWindowTextColourIfChanged(countryLabelView, heading());
        countryLabelView->setFont(bundleFont(QStringLiteral("Exo-Medium"), 14));
        countryLabelView->setText(countryLine(question));
        errorMessageLabel->hide();
    } else {
        QColor faded = heading();
        // The placeholder uses the heading colour at 30 percent opacity, which sets it apart from
        // a chosen country.
        faded.setAlphaF(0.3f);
        setWindowTextColourIfChanged(countryLabelView, faded);
        countryLabelView->setText(hostLocalizedString(Placeholder));
        countryLabelView->setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
        // Outside validation mode the line stays hidden, as set at the top of this method. In it,
        // a required question without an iso code is reported even if it has an answer text. Only
        // the line appears; the border keeps its normal colour.
        if (PageRulesManager::shared().isValidationCheck) {
            if (question.isRequired.value_or(false)) {
                errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
                errorMessageLabel->show();
            } else {
                errorMessageLabel->hide();
            }
        }
    }
    setDescriptionImage(question);
    setDescription(question);
}

// Does nothing when the delegate is gone or the cell was never configured. The delegate is fetched
// once, so the pointer tested is the one called.
void SelectCountryQPickedFilesTableViewCell::openCountryPicker()
{
    if (CountrySelectQDelegate *picker = delegate.get(); picker && indexPath)
        picker->showCountryOptions(*indexPath);
}

} // namespace NimbraPro
