#pragma once

#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QList>
#include <memory>

namespace NimbraPro {

class ImageView;
class Slider;
class TextField;
class Timer;

// The questionnaire screen, told which row's option picker to open.
class MultiSelectionDelegate : public DelegateLifetime
{
public:
    virtual ~MultiSelectionDelegate() = default;
    virtual void showMultipleOptions(const IndexPath &indexPath) = 0;
    virtual void showDropDownOptions(const IndexPath &indexPath) = 0;
};

// The row of a "select" question: the first chosen option's name; a tap opens the option
// picker through the screen. The cell never writes the answer.
class DropDownSelectTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("DropDownSelectTableViewCell");

    explicit DropDownSelectTableViewCell(QWidget *parent = nullptr);

    QWidget *fieldTopView = nullptr;
    TextField *inputTextField = nullptr;
    QWidget *dropDownButton = nullptr;
    ImageView *dropDownArrow = nullptr;
    WeakDelegate<MultiSelectionDelegate> delegate;
    std::optional<IndexPath> indexPath;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel, MultiSelectionDelegate *delegate,
        const IndexPath &indexPath);
    void openOptionPicker();
    void showValidationState(bool isValid);
};

// The row of a "radio" question: one row per option (however many there are); a tap marks
// the row at once and, a tenth of a second later, answers with the option's name.
class RadioButtonsTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("RadioButtonsTableViewCell");
    static inline const QString RequiredMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Please select one option, this is required."));

    explicit RadioButtonsTableViewCell(QWidget *parent = nullptr);

    QWidget *stackViewMain = nullptr;
    int selectedIndex = -1;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel);
    // The option rows shown, in option order.
    int optionRowCount() const { return int(m_rows.size()); }
    QWidget *optionRow(int index) const;
    bool isRowOn(int index) const;
    // A tap on the row of option `index`.
    void selectRow(int index);
    void commitSelection();
    void showRequiredError(bool isValid);

private:
    void showOptions(const QuestionModel &question);
    void setRowOn(int index, bool on);

    QList<QWidget *> m_rows;
    QList<bool> m_on;
};

// The row of a "range" question: a slider between the question's bounds; its whole-number
// value is the answer, shown while moving and fading 2 s after the last move.
class RangeSelectTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("RangeSelectTableViewCell");
    static inline const QString RequiredMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "This field is require please select btween range."));

    explicit RangeSelectTableViewCell(QWidget *parent = nullptr);
    ~RangeSelectTableViewCell() override;

    QWidget *rangeTopView = nullptr;
    Slider *sliderForRange = nullptr;
    QLabel *lowerRange = nullptr;
    QLabel *upperRange = nullptr;
    QLabel *selectedValueLabel = nullptr;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel);
    void sliderChange(double value);
    void showSelectedValue(qint64 value);

private:
    std::shared_ptr<Timer> m_fade;
};

// The value of a stored range answer as the C library reads a float in the C locale: the
// whole text a number with no leading blank; 0 otherwise.
double rangeAnswerValue(const std::optional<Answer> &answer);

} // namespace NimbraPro
