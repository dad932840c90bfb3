/*
 * Fills and runs the questionnaire rows that are answered by choosing: a drop-down field, a list
 * of radio rows and a range slider. Each cell's configure copies the question and the view model
 * pointer, then resets what the row shows, since a cell may have shown another question before.
 * The radio and range cells write a new answer into their own copy of the question and hand that
 * copy to updateAnswer. The drop-down only asks its delegate to open a picker and shows what the
 * question already holds. Required errors appear only while the shared page rules are in
 * validation mode.
 */
#include "ChoiceTableViewCells.h"

#include "EDDServiceViewModel.h"
#include "QuestionCellRules.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/Slider.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

// Read afresh at each use, so a row follows the flag's present value, also in the handlers that
// run long after configure.
bool validationMode()
{
    return PageRulesManager::shared().isValidationCheck;
}

// The configured colour wins and the fixed one stands in when none is set. It is looked up on each
// call, so a changed theme reaches a row at its next configure.
QColor secondaryHeading()
{
    return secondaryHeadingColor.value_or(QColor(0x34, 0x40, 0x54));
}

QColor stroke()
{
    return strokeColor.value_or(QColor(0xD0, 0xD5, 0xDD));
}

// Sets two roles because labels paint with WindowText and input widgets with Text; the early
// return needs both to match already.
void setTextColor(QWidget *widget, const QColor &color)
{
    // Rows are configured on every reload: an unchanged palette is not set again.
    if (widget->palette().color(QPalette::WindowText) == color && widget->palette().color(QPalette::Text) == color)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// --- drop-down ---------------------------------------------------------------------------

DropDownSelectTableViewCell::DropDownSelectTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    fieldTopView = new QWidget(contentView());
    fieldTopView->setObjectName(QStringLiteral("fieldTopView"));
    // Pinned left to right: the field and its arrow inherit this direction, so the arrow stays at
    // the right end when the application runs right to left.
    fieldTopView->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(fieldTopView);
    row->setContentsMargins(0, 0, 0, 0);
    inputTextField = new TextField(fieldTopView);
    inputTextField->setObjectName(QStringLiteral("inputTextField"));
    // Typing cannot change the shown name; configure is what sets the text.
    inputTextField->setReadOnly(true);
    inputTextField->setMinimumHeight(44);
    row->addWidget(inputTextField);
    inputLayout()->addWidget(fieldTopView);
    // The arrow sits inside the field's right end, where the padding leaves room for it.
    auto *inside = new QHBoxLayout(inputTextField);
    inside->setContentsMargins(0, 0, 16, 0);
    inside->addStretch(1);
    dropDownArrow = new ImageView(downArrowImage.at(QSizeF(14, 14)), inputTextField);
    dropDownArrow->setObjectName(QStringLiteral("dropDownArrow"));
    dropDownArrow->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    dropDownArrow->setFixedSize(14, 14);
    // Clicks pass through the arrow to the field beneath it, so a tap on the arrow opens the
    // picker too.
    dropDownArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(dropDownArrow, 0, Qt::AlignVCenter);
    // The whole field is the button that opens the picker.
    dropDownButton = inputTextField;
    new TapGestureRecognizer(inputTextField, [this](GestureRecognizer &) { openOptionPicker(); });
}

// Puts the row into its empty state first and lays the chosen option over it afterwards. Without
// that order, a cell last used for an answered question would keep the old name and its paddings.
void DropDownSelectTableViewCell::configure(
    const QuestionModel &question, EDDServiceViewModel *model, MultiSelectionDelegate *picker, const IndexPath &row)
{
    errorMessageLabel->hide();
    delegate = picker;
    indexPath = row;
    questionObjc = question;
    viewModel = model;
    setTitle(question, secondaryHeading());
    inputTextField->setText(QString());
    inputTextField->setPlaceholderText(QCoreApplication::translate("Nimbra", "Select Item"));
    inputTextField->setPlaceholderColor(QColor(Qt::lightGray));
    inputTextField->setTextColor(secondaryHeading());
    inputTextField->layer()->setBorderWidth(1);
    inputTextField->layer()->setBorderColor(stroke());
    setCornerRadius(inputTextField, 20);
    inputTextField->setLeftPadding(10);
    inputTextField->setRightPadding(45);
    // The arrow is asked for again only if the earlier load left no image.
    if (dropDownArrow->image().isNull())
        dropDownArrow->setImage(downArrowImage.at(QSizeF(14, 14)));
    dropDownArrow->setTemplate(iconColor.has_value());
    if (iconColor)
        dropDownArrow->setTintColor(*iconColor);
    setDescriptionImage(question);
    setDescription(question);

    // A missing list and an empty list both leave the placeholder showing. Otherwise only the
    // first option counts: with A and B selected the field reads A.
    if (question.selectedOptions && !question.selectedOptions->isEmpty()) {
        inputTextField->setText(question.selectedOptions->first().name.value_or(QString()));
        // The code is compared in lower case, so "AR" and "ar" both match, and no chosen language
        // counts as English.
        const QString language = selectedLanguage ? selectedLanguage->isoCode.toLower() : QStringLiteral("en");
        const bool arabic = language == QLatin1String("ar");
        inputTextField->setLeftPadding(arabic ? 45 : 10);
        inputTextField->setRightPadding(arabic ? 20 : 45);
    }
    if (!validationMode())
        return;
    // A stored verdict always wins; without one the default depends on the list. For a required
    // question whose list is present but empty, !required is false and the error shows. An
    // optional question with no list enters neither branch and keeps the plain border set above.
    const bool required = question.isRequired.value_or(false);
    if (question.selectedOptions)
        showValidationState(question.isValidAnswer.value_or(!required));
    else if (required)
        showValidationState(question.isValidAnswer.value_or(false));
}

// Does nothing once the weakly held delegate is gone, or before configure has given the cell its
// row.
void DropDownSelectTableViewCell::openOptionPicker()
{
    if (MultiSelectionDelegate *picker = delegate.get(); picker && indexPath)
        picker->showDropDownOptions(*indexPath);
}

// showFieldError takes an error flag, hence the inverted argument; the valid case passes an empty
// message.
void DropDownSelectTableViewCell::showValidationState(bool isValid)
{
    showFieldError(inputTextField, !isValid, isValid ? QString() : fixedText(QuestionCellRules::RequiredMessage));
}

// --- radio -------------------------------------------------------------------------------

RadioButtonsTableViewCell::RadioButtonsTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    // The stack starts empty; showOptions adds the rows once a question is known.
    stackViewMain = new QWidget(contentView());
    stackViewMain->setObjectName(QStringLiteral("stackViewMain"));
    stackViewMain->setLayoutDirection(Qt::LeftToRight);
    auto *rows = new QVBoxLayout(stackViewMain);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    inputLayout()->addWidget(stackViewMain);
}

QWidget *RadioButtonsTableViewCell::optionRow(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

bool RadioButtonsTableViewCell::isRowOn(int index) const
{
    return index >= 0 && index < m_on.size() && m_on.at(index);
}

// The index must be that of an existing row: unlike isRowOn, nothing is checked here.
void RadioButtonsTableViewCell::setRowOn(int index, bool on)
{
    // An unchanged state skips the redraw, but only if a picture is already there. A new row
    // starts with m_on false, so without the second test an unselected one would never get its
    // first picture.
    if (m_on.at(index) == on && !m_rows.at(index)->findChild<QLabel *>(QStringLiteral("radioImage"))->pixmap().isNull())
        return;
    m_on[index] = on;
    Accessibility::setChecked(m_rows.at(index), on);
    auto *image = m_rows.at(index)->findChild<QLabel *>(QStringLiteral("radioImage"));
    // Drawn in the theme colour, as the other choice controls.
    QImage picture
        = BundleImages::image(on ? QStringLiteral("radioOn") : QStringLiteral("radioOff"), QSizeF(22, 22), 2.0)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // SourceIn keeps the picture's alpha and replaces its colour: an opaque pixel takes the theme
    // colour and a transparent one stays transparent.
    if (themeColor && !picture.isNull()) {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), *themeColor);
    }
    image->setPixmap(QPixmap::fromImage(picture));
}

void RadioButtonsTableViewCell::configure(const QuestionModel &question, EDDServiceViewModel *model)
{
    errorMessageLabel->hide();
    questionObjc = question;
    viewModel = model;
    // Also disarms a commit still waiting from an earlier tap: commitSelection returns on a
    // negative index, so that tap is not written into the question now shown.
    selectedIndex = -1;
    setTitle(question, secondaryHeading());
    setDescriptionImage(question);
    setDescription(question);
    showOptions(question);
    // The stored verdict is used if there is one; without it a required question counts as invalid
    // and an optional one as valid.
    if (validationMode())
        showRequiredError(question.isValidAnswer.value_or(!question.isRequired.value_or(false)));
}

// Matches the number of rows to the number of options, then writes names and marks into all of
// them. Going from 4 options to 2 deletes the last two rows; going on to 3 adds one row with index
// 2, named radioView3. m_rows and m_on must grow and shrink together, as both are read with the
// same index.
void RadioButtonsTableViewCell::showOptions(const QuestionModel &question)
{
    const QList<Option> options = question.options.value_or(QList<Option>());
    // Rows are kept for the next question the cell shows; only the ones beyond its options go.
    while (m_rows.size() > options.size()) {
        delete m_rows.takeLast();
        m_on.removeLast();
    }
    while (m_rows.size() < options.size()) {
        // The tap handler below keeps this index by value. It stays right because rows are added
        // and removed only at the end of the list.
        const int index = int(m_rows.size());
        auto *row = new QWidget(stackViewMain);
        row->setObjectName(QStringLiteral("radioView%1").arg(index + 1));
        row->setLayoutDirection(Qt::LeftToRight);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto *image = new QLabel(row);
        image->setObjectName(QStringLiteral("radioImage"));
        auto *label = new QLabel(row);
        label->setObjectName(QStringLiteral("radioLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // The row stays left to right; without this a right-to-left name would run off to the
        // far edge, away from its mark.
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
        setTextColor(label, secondaryHeading());
        layout->addWidget(image);
        layout->addWidget(label, 1);
        stackViewMain->layout()->addWidget(row);
        new TapGestureRecognizer(row, [this, index](GestureRecognizer &) { selectRow(index); });
        Accessibility::setRole(row, QAccessible::RadioButton);
        m_rows.append(row);
        m_on.append(false);
    }
    // A list answer reads as the empty text, as the original cell did.
    const QString answer = question.answer && question.answer->isString() ? question.answer->text() : QString();
    for (int index = 0; index < options.size(); ++index) {
        const QString name = options.at(index).name.value_or(QString());
        m_rows.at(index)->findChild<QLabel *>(QStringLiteral("radioLabel"))->setText(name);
        // The test for an answer matters: an unanswered question also reads as empty text and
        // would otherwise mark an option that has no name. Marks go by name, so options sharing
        // one are marked together.
        setRowOn(index, question.answer && name == answer);
    }
}

// Marks the tapped row and clears the others at once, and leaves the answer to the delayed
// commitSelection.
void RadioButtonsTableViewCell::selectRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    for (int row = 0; row < m_rows.size(); ++row)
        setRowOn(row, row == index);
    // The index is kept in the cell and not in the queued call. Two taps within the tenth of a
    // second queue two commits, and both answer with the later choice.
    selectedIndex = index;
    MainQueue::asyncAfter(0.1, this, [this] { commitSelection(); });
}

void RadioButtonsTableViewCell::commitSelection()
{
    if (!questionObjc || selectedIndex < 0)
        return;
    const QList<Option> options = questionObjc->options.value_or(QList<Option>());
    // An index beyond the options, or an option without a name, gives an empty string, which is
    // stored as the answer like any other.
    const QString name
        = selectedIndex < options.size() ? options.at(selectedIndex).name.value_or(QString()) : QString();
    // The cell's own copy is changed before the call below, because that copy is what the view
    // model receives.
    questionObjc->answer = Answer::string(name);
    questionObjc->isValidAnswer = true;
    if (validationMode()) {
        errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
        errorMessageLabel->hide();
    }
    if (viewModel)
        viewModel->updateAnswer(*questionObjc, true, false);
}

// The text is set in either case and only its visibility follows the verdict. RequiredMessage here
// is this class's own text, not the one in QuestionCellRules that the drop-down uses.
void RadioButtonsTableViewCell::showRequiredError(bool isValid)
{
    errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
    errorMessageLabel->setVisible(!isValid);
}

// --- range -------------------------------------------------------------------------------

double rangeAnswerValue(const std::optional<Answer> &answer)
{
    // The separate readsAsFloat test is needed because toFloat alone ignores surrounding blanks. A
    // missing answer, a list answer and text such as "abc" all give 0.
    if (!answer || !answer->isString() || !QuestionCellRules::readsAsFloat(answer->text()))
        return 0;
    // A number too large for a float, such as 1e50, leaves ok false and so gives 0 rather than
    // infinity.
    bool ok = false;
    const float value = answer->text().toFloat(&ok); // QString reads the C locale
    return ok ? double(value) : 0;
}

RangeSelectTableViewCell::RangeSelectTableViewCell(QWidget *parent)
    : QuestionTableViewCell(parent)
{
    selectedValueLabel = new QLabel(contentView());
    selectedValueLabel->setObjectName(QStringLiteral("selectedValueLabel"));
    selectedValueLabel->setAlignment(Qt::AlignCenter);
    inputLayout()->addWidget(selectedValueLabel);
    rangeTopView = new QWidget(contentView());
    rangeTopView->setObjectName(QStringLiteral("rangeTopView"));
    // Keeps the lower bound on the left and the upper on the right, matching the slider's own
    // pinned direction.
    rangeTopView->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(rangeTopView);
    row->setContentsMargins(0, 0, 0, 0);
    lowerRange = new QLabel(rangeTopView);
    lowerRange->setObjectName(QStringLiteral("lowerRange"));
    sliderForRange = new Slider(rangeTopView);
    sliderForRange->setObjectName(QStringLiteral("sliderForRange"));
    sliderForRange->setLayoutDirection(Qt::LeftToRight);
    upperRange = new QLabel(rangeTopView);
    upperRange->setObjectName(QStringLiteral("upperRange"));
    row->addWidget(lowerRange);
    row->addWidget(sliderForRange, 1);
    row->addWidget(upperRange);
    inputLayout()->addWidget(rangeTopView);
    connect(sliderForRange, &Slider::valueChanged, this, &RangeSelectTableViewCell::sliderChange);
}

RangeSelectTableViewCell::~RangeSelectTableViewCell()
{
    // Stops a fade still waiting, so the timer does not go on after the cell is gone.
    stopTimer(m_fade);
}

void RangeSelectTableViewCell::configure(const QuestionModel &question, EDDServiceViewModel *model)
{
    questionObjc = question;
    viewModel = model;
    errorMessageLabel->hide();
    for (QLabel *label : { questionTitleLabel, lowerRange, upperRange, selectedValueLabel })
        setTextColor(label, secondaryHeading());
    lowerRange->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    upperRange->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
    setTitle(question, secondaryHeading());
    setDescriptionImage(question);
    setDescription(question);

    // Missing bounds fall back to 0 and 1.
    const qint64 lower = question.startRange.value_or(0);
    const qint64 upper = question.endRange.value_or(1);
    // Both bounds go in before the value, so the value is placed in this question's range and not
    // the previous one's. The slider gets them rounded to float while the labels show them
    // exactly: 16777217 reaches the slider as 16777216.
    sliderForRange->setMinimumValue(double(float(lower)));
    sliderForRange->setMaximumValue(double(float(upper)));
    lowerRange->setText(QString::number(lower));
    upperRange->setText(QString::number(upper));
    sliderForRange->setValue(rangeAnswerValue(question.answer));
    if (themeColor) {
        // The filled part of the track and the thumb in the theme colour.
        QPalette palette = sliderForRange->palette();
        palette.setColor(QPalette::Highlight, *themeColor);
        palette.setColor(QPalette::Button, *themeColor);
        sliderForRange->setPalette(palette);
    }
    // A fade left from the previous question must not run on this one. The label is made
    // transparent instead of hidden, so it keeps its place in the layout.
    stopTimer(m_fade);
    setViewAlpha(selectedValueLabel, 0);

    if (validationMode() && question.isRequired.value_or(false)) {
        if (!question.isValidAnswer) {
            errorMessageLabel->setText(hostLocalizedString(RequiredMessage));
            errorMessageLabel->show();
        } else {
            errorMessageLabel->clear();
            errorMessageLabel->hide();
        }
    }
}

// Handles each value the slider reports: stores it in the cell's copy, clears a required error,
// passes the copy on and shows the number. Without a question only the number is shown.
void RangeSelectTableViewCell::sliderChange(double value)
{
    // At 7.9 the answer is "7" and at -2.7 it is "-2". The cast to float comes first, so
    // 6.99999999 rounds to 7.0 and gives "7", not "6".
    const qint64 whole = qint64(float(value)); // truncated toward zero
    if (questionObjc) {
        questionObjc->answer = Answer::string(QString::number(whole));
        questionObjc->isValidAnswer = true;
        if (validationMode() && questionObjc->isRequired.value_or(false)) {
            errorMessageLabel->clear();
            errorMessageLabel->hide();
        }
        if (viewModel)
            viewModel->updateAnswer(*questionObjc, true, false);
    }
    showSelectedValue(whole);
}

void RangeSelectTableViewCell::showSelectedValue(qint64 value)
{
    selectedValueLabel->setText(QString::number(value));
    selectedValueLabel->show();
    setViewAlpha(selectedValueLabel, 1.0);
    // Fades 2 s after the last move; every move starts the wait again.
    stopTimer(m_fade);
    // The timer and the animation may fire after the label is deleted, so both hold a guarded
    // pointer and test it.
    QPointer<QLabel> label = selectedValueLabel;
    m_fade = Timer::scheduled(2.0, false, [label](Timer &) {
        if (!label)
            return;
        // Starts from the alpha the label has when the timer fires, so the fade begins without a
        // jump.
        const double from = viewAlpha(label);
        ViewAnimation::animate(1.0, 0, {}, label, [label, from](double progress) {
            if (label)
                setViewAlpha(label, interpolate(from, 0.0, progress));
        });
    });
}

} // namespace NimbraPro
