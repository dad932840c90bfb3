#pragma once

#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/IndexPath.h"

namespace NimbraPro {

class TextField;

// The row of a one-line answer: "text" (not a heading), "number", "float" and "email", each
// with its keyboard, the float input filter, its check on every edit and its messages.
class QuestionnaireTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("QuestionnaireTableViewCell");

    explicit QuestionnaireTableViewCell(QWidget *parent = nullptr);

    TextField *inputTextField = nullptr;
    std::optional<IndexPath> indexPath;

    // Shows `question` of row `indexPath`, reporting its answers to `viewModel`.
    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel, const IndexPath &indexPath);
    // After every user edit of the field.
    void textFieldDidChange();
    void showValidationState(bool isValid, bool isFloat);

private:
    void showEmailMessage(const QString &message);
};

// The row of a "text" question shown as a heading: a band with the question's name.
class HeadingTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("HeadingTableViewCell");

    explicit HeadingTableViewCell(QWidget *parent = nullptr);

    QWidget *headingBackView = nullptr;
    QLabel *headingLabel = nullptr;

    void configure(const QuestionModel &question);
};

} // namespace NimbraPro
