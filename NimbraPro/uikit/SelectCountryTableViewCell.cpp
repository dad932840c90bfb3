/*
 * Builds the labels, line and button of a country row once, then refills them for whichever list
 * uses the row. The fill methods set texts, fonts and colours at once; configureCountry and
 * configureDialCodeRow leave the choice of visible labels to a step queued on the main queue.
 * Flags are written to both twin labels, so that step needs only the language and not the country.
 * A tap travels from the button over the row to the delegate with the row's index path; the list
 * sets both, and prepareForReuse clears them.
 */
#include "SelectCountryTableViewCell.h"

#include "NimbraExtendedUIButton.h"
#include "ViewHelpers.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/StackView.h"
#include "NimbraPro/platform/ViewLayer.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

namespace {

constexpr int flagWidth = 28;

QLabel *makeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Names and phrases are shown literally; with QLabel's default format, text that looks like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28));
}

// A missing code and a code without a flag both give an empty text, which also wipes the flag a
// reused row showed before.
QString flagOf(const std::optional<QString> &code)
{
    return flagEmoji(code.value_or(QString())).value_or(QString());
}

} // namespace

// QString::number ignores the locale, so the digits are the same in every language: 44 gives "+
// 44".
QString dialCodeText(const std::optional<int> &phonecode)
{
    return QStringLiteral("+ ") + QString::number(phonecode.value_or(0));
}

SelectCountryTableViewCell::SelectCountryTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    auto *column = new QVBoxLayout(contentView());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    countryDisplayTopView = new QWidget(contentView());
    countryDisplayTopView->setObjectName(QStringLiteral("countryDispalyTopView"));
    // 51 points here and the 1-point line below add up to RowHeight, 52, which is also the height
    // of the button over the row.
    countryDisplayTopView->setMinimumHeight(RowHeight - 1);
    auto *row = new QHBoxLayout(countryDisplayTopView);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    countryFlagLabel = makeLabel(countryDisplayTopView, QStringLiteral("countryFlagLabel"));
    countryCodeLabel = makeLabel(countryDisplayTopView, QStringLiteral("countryCodeLabel"));
    countryCodeLabel->setAlignment(Qt::AlignCenter);
    countryLabelStackView = new StackView(StackView::Axis::Vertical, countryDisplayTopView);
    countryLabelStackView->setObjectName(QStringLiteral("countryLabelStackView"));
    countryLabel = makeLabel(countryLabelStackView, QStringLiteral("countryLabel"));
    countryLabel->setWordWrap(true);
    countryLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    countryLabelStackView->addArrangedSubview(countryLabel);
    countryCodeLabel1 = makeLabel(countryDisplayTopView, QStringLiteral("countryCodeLabel1"));
    countryCodeLabel1->setAlignment(Qt::AlignCenter);
    countryFlagLabel1 = makeLabel(countryDisplayTopView, QStringLiteral("countryFlagLabel1"));

    // From the leading end the row reads flag, code, name, code, flag. Only the name stretches,
    // and a hidden label takes no room in a box layout, so hiding one pair of labels gives its
    // space to the name.
    row->addWidget(countryFlagLabel);
    row->addWidget(countryCodeLabel);
    row->addWidget(countryLabelStackView, 1);
    row->addWidget(countryCodeLabel1);
    row->addWidget(countryFlagLabel1);
    countryFlagWidth = LayoutConstraint::width(countryFlagLabel, flagWidth, QStringLiteral("countryFlagWidth"));
    countryFlagLabel1width
        = LayoutConstraint::width(countryFlagLabel1, flagWidth, QStringLiteral("countryFlagLabel1width"));
    countryCodeLabelWidth
        = LayoutConstraint::width(countryCodeLabel, CodeLabelWidth, QStringLiteral("countryCodeLabelWidth"));
    countryCodeLabel1Width
        = LayoutConstraint::width(countryCodeLabel1, CodeLabelWidth, QStringLiteral("countryCodeLabel1Width"));
    // Until a list says otherwise: the flag at the leading end, no codes.
    countryFlagLabel1->hide();
    countryCodeLabel->hide();
    countryCodeLabel1->hide();

    bottomLineView = new QWidget(contentView());
    bottomLineView->setObjectName(QStringLiteral("bottomLineView"));
    bottomLineView->setFixedHeight(1);
    column->addWidget(countryDisplayTopView);
    column->addWidget(bottomLineView);

    // Over the whole row, above its content. Its title is the country's English name; it is
    // named by the name the row shows, in the language shown.
    countrySelectButton = new NimbraExtendedUIButton(contentView());
    countrySelectButton->setObjectName(QStringLiteral("countrySelectButton"));
    countrySelectButton->setFlat(true);
    countrySelectButton->setCursor(Qt::PointingHandCursor);
    // The button does carry a title, set by the fill methods; the transparent text colour keeps it
    // from being painted over the name label.
    countrySelectButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: transparent; }"));
    countrySelectButton->move(0, 0);
    countrySelectButton->raise();
    // The button is in no layout, so these two constraints size it. The width starts at 0 and no
    // method here changes it: it has to be set through the buttonWidth outlet.
    buttonWidth = LayoutConstraint::width(countrySelectButton, 0, QStringLiteral("buttonWidth"));
    buttonHeight = LayoutConstraint::height(countrySelectButton, RowHeight, QStringLiteral("buttonHeight"));
    Accessibility::nameAfter(countrySelectButton, countryLabel);
    connect(countrySelectButton, &QPushButton::clicked, this, &SelectCountryTableViewCell::cellButtonClickAction);
}

void SelectCountryTableViewCell::cellButtonClickAction()
{
    notifyButtonTapped();
}

// Needs both the delegate and the index path; a tap on a row not yet configured, or cleared for
// reuse, is dropped.
void SelectCountryTableViewCell::notifyButtonTapped()
{
    if (delegate && indexPath)
        delegate->countryButtonTapped(*indexPath);
}

void SelectCountryTableViewCell::configureCountry(const CountryModel &country, bool isForNationality)
{
    countrySelectButton->setText(country.name.value_or(QString()));
    setWindowTextColour(countryLabel, secondaryHeading());
    countryFlagLabel->setText(flagOf(country.isoCode));
    countryFlagLabel1->setText(flagOf(country.isoCode));
    countryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    // The row may have shown dialling codes before, so both code labels are hidden again.
    countryCodeLabel->hide();
    countryCodeLabel1->hide();
    // The row can be deleted before the queued step runs; the guarded pointer then turns the step
    // into nothing.
    QPointer<SelectCountryTableViewCell> self = this;
    if (isForNationality) {
        countryLabel->setText(phraseText(country.phraseID.value_or(QString())));
        MainQueue::async(this, [self] {
            if (self)
                self->applyNationalityLayout();
        });
    } else {
        countryLabel->setText(phraseText(country.countryPhraseId.value_or(QString())));
        MainQueue::async(this, [self] {
            if (self)
                self->applyCountryLayout();
        });
    }
    ViewLayer::of(bottomLineView)->setBackgroundColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

void SelectCountryTableViewCell::applyCountryLayout()
{
    applyFlagLayout();
}

void SelectCountryTableViewCell::applyNationalityLayout()
{
    applyFlagLayout();
}

// Shared by country and nationality rows. Unlike arrangeFlagAndCodeLabels it does not swap the
// twins for a right-to-left language: the first flag label is shown in every case, so its side
// depends on the row's layout direction.
void SelectCountryTableViewCell::applyFlagLayout()
{
    alignTextToLanguageDirection(countryLabel.data());
    countryFlagLabel->show();
    countryFlagLabel1->hide();
}

// Unlike the other two fills this one queues nothing: the flag's visibility and the alignment are
// settled before it returns. It leaves the code labels and the button's title as they were.
void SelectCountryTableViewCell::configureDialCode(const CountryCodeModel &country)
{
    countryFlagLabel->setText(flagOf(country.iso));
    countryFlagLabel1->setText(flagOf(country.iso));
    countryFlagLabel->show();
    countryFlagLabel1->hide();
    // Without AlignAbsolute, Qt would swap left and right under a right-to-left layout direction,
    // and the text would land on the wrong side.
    countryLabel->setAlignment(
        (isRightToLeftLanguageSelected() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute);
    setWindowTextColour(countryLabel, secondaryHeading());
    countryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    countryLabel->setText(phraseText(country.phraseId.value_or(QString())));
    ViewLayer::of(bottomLineView)->setBackgroundColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

// Visibility stays as it was until the queued arrangeFlagAndCodeLabels runs. The name is the
// model's nicename, not a phrase, so it does not change with the language.
void SelectCountryTableViewCell::configureDialCodeRow(const CountryCodeModel &country)
{
    countrySelectButton->setText(country.nicename.value_or(QString()));
    setWindowTextColour(countryLabel, secondaryHeading());
    countryFlagLabel->setText(flagOf(country.iso));
    countryFlagLabel1->setText(flagOf(country.iso));
    const QString code = dialCodeText(country.phonecode);
    // Both twins get the same code, so the later choice of a side is a matter of visibility alone.
    for (QLabel *label : { countryCodeLabel.data(), countryCodeLabel1.data() }) {
        label->setText(code);
        setWindowTextColour(label, secondaryHeading());
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    }
    countryLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    countryLabel->setText(country.nicename.value_or(QString()));
    ViewLayer::of(bottomLineView)->setBackgroundColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
    QPointer<SelectCountryTableViewCell> self = this;
    MainQueue::async(this, [self] {
        if (self)
            self->arrangeFlagAndCodeLabels();
    });
}

// Exactly one flag and one code are visible afterwards: the first pair for a left-to-right
// language, the second pair, after the name, for a right-to-left one. The name itself stays
// left-aligned in both cases.
void SelectCountryTableViewCell::arrangeFlagAndCodeLabels()
{
    const bool rightToLeft = isRightToLeftLanguageSelected();
    countryFlagLabel->setVisible(!rightToLeft);
    countryCodeLabel->setVisible(!rightToLeft);
    countryFlagLabel1->setVisible(rightToLeft);
    countryCodeLabel1->setVisible(rightToLeft);
    countryLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    countryCodeLabel->setAlignment(Qt::AlignCenter);
}

void SelectCountryTableViewCell::applyLanguageDirectionAlignment(SelectCountryTableViewCell *cell)
{
    if (!cell)
        return;
    // An explicit direction stops the container inheriting one from its parent, so the first flag
    // label stays at the left. For other languages the inherited direction is kept.
    if (isRightToLeftLanguageSelected())
        cell->countryDisplayTopView->setLayoutDirection(Qt::LeftToRight);
    cell->countryLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    ViewLayer::of(cell->bottomLineView)->setBackgroundColor(strokeColor.value_or(QColor(0xD7, 0xE0, 0xE9)));
}

void SelectCountryTableViewCell::hideFlagsAndCodes()
{
    for (QLabel *label :
        { countryFlagLabel.data(), countryFlagLabel1.data(), countryCodeLabel.data(), countryCodeLabel1.data() })
        label->hide();
    // Hiding is not enough: the step queued by configureCountry shows countryFlagLabel again, and
    // with a width of 0 the flag stays out of sight even then. No method here restores the widths,
    // so the row remains a name-only row when reused.
    countryFlagWidth->setConstant(0);
    countryFlagLabel1width->setConstant(0);
    countryCodeLabelWidth->setConstant(0);
    countryCodeLabel1Width->setConstant(0);
}

// Clears only where taps are reported, so a recycled row cannot name its old index path; texts and
// visibility stay until the next fill.
void SelectCountryTableViewCell::prepareForReuse()
{
    indexPath.reset();
    delegate = nullptr;
}

} // namespace NimbraPro
