#pragma once

#include "NimbraPro/platform/TableViewCell.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"

#include <QColor>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace NimbraPro {

class EDDServiceViewModel;
class LinkedTextLabel;

// The frame every answerable question row draws around its input: the title (a red "*" for a
// required question), the description from the service's HTML as plain text with its links,
// the description image, and the error line under the input. Subclasses put their input
// into inputLayout() and report answers through the view model.
class QuestionTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit QuestionTableViewCell(QWidget *parent = nullptr);
    ~QuestionTableViewCell() override;

    QLabel *questionTitleLabel = nullptr;
    QWidget *imageTopView = nullptr;
    QLabel *descriptionImage = nullptr;
    LinkedTextLabel *textViewDescription = nullptr;
    QWidget *descriptionBelowView = nullptr;
    QLabel *errorMessageLabel = nullptr;
    // Height given to the description: a line less than it has, 22 points a line.
    int textViewHeightConstraint = 0;

    // The cell's own copy of the question and the view model it reports to (not owned).
    std::optional<QuestionModel> questionObjc;
    EDDServiceViewModel *viewModel = nullptr;

    // The title: the name, with a red "*" when the question is required.
    void setTitle(const QuestionModel &question, const QColor &color);
    // The description, or nothing for an absent, empty or "<p></p>" one.
    void setDescription(const QuestionModel &question);
    // The image named by the question, loaded through the kit's safe downloader; the image
    // of an earlier question never stays.
    void setDescriptionImage(const QuestionModel &question);
    // The error look on `input`: red border and the message, or the stroke border and no line.
    void showFieldError(QWidget *input, bool isError, const QString &message);
    // Lines `text` takes at `width` in the description font.
    static int lineCount(const QString &text, int width);

    void prepareForReuse() override;

protected:
    QVBoxLayout *inputLayout() const { return m_inputLayout; }

private:
    QVBoxLayout *m_inputLayout = nullptr;
};

} // namespace NimbraPro
