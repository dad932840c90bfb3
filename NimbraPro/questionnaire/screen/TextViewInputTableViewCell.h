#pragma once

#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/LayerBacked.h"

#include <QPlainTextEdit>

namespace NimbraPro {

// The row of a "textarea" question: a multi-line answer of 10 to 500 characters when
// required, with a grey placeholder text while it is empty.
class TextViewInputTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("TextViewInputTableViewCell");

    explicit TextViewInputTableViewCell(QWidget *parent = nullptr);

    LayerBacked<QPlainTextEdit> *inputTextView = nullptr;
    const QString placeHolderText;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel);
    void textViewShouldBeginEditing();
    void textViewDidChange();
    void textViewDidEndEditing();
    void showValidationState(bool isValid);
    // Whether the view shows the placeholder rather than an answer.
    bool showsPlaceholder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showText(const QString &text, const QColor &color);

    bool m_settingText = false;
};

} // namespace NimbraPro
