// The rows: one cell per question, chosen by the question's type.
#include "ChoiceTableViewCells.h"
#include "DateSelectTableViewCell.h"
#include "EDDServiceViewController.h"
#include "MultiSelectionTableViewCell.h"
#include "QuestionCellRules.h"
#include "QuestionnaireTableViewCell.h"
#include "TextViewInputTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/platform/TableView.h"

#include <QLabel>

namespace NimbraPro {

using QuestionCellRules::CellKind;

// Rows map one to one onto the view model's current list, in section 0 only. With 3 questions,
// rows 0 to 2 are found; row 3, a negative row, another section or a list not yet set gives
// nullopt. The question is returned by value, so a caller can keep it while the list changes.
std::optional<QuestionModel> EDDServiceViewController::questionAt(const IndexPath &indexPath) const
{
    const std::optional<QList<QuestionModel>> &questions = m_viewModel->questionsList();
    if (!questions || indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= questions->size())
        return std::nullopt;
    return questions->at(indexPath.row);
}

// Zero until the view model has a list. questionAt reads the same list, so the count and the
// lookup agree as long as the list is not replaced between them.
int EDDServiceViewController::numberOfRows(TableView *, int) const
{
    const std::optional<QList<QuestionModel>> &questions = m_viewModel->questionsList();
    return questions ? int(questions->size()) : 0;
}

TableViewCell *EDDServiceViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    return questionCell(tableView, indexPath);
}

// QuestionCellRules turns the question into a kind, and the kind decides both the reuse identifier
// and the class cast below. The class registered in the table under an identifier therefore has to
// be the one its case expects.
TableViewCell *EDDServiceViewController::questionCell(TableView *tableView, const IndexPath &indexPath)
{
    // The list can shrink between the row count and this call: such a row stays empty.
    const std::optional<QuestionModel> found = questionAt(indexPath);
    if (!found)
        return new TableViewCell;
    const QuestionModel &question = *found;
    const CellKind kind = QuestionCellRules::cellKindFor(question);
    TableViewCell *cell = tableView->dequeueReusableCell(QuestionCellRules::reuseIdentifier(kind), indexPath);
    // qFatal ends the program, so the code below can rely on a non-null cell.
    if (!cell)
        qFatal("Could not  unwrape: EDDServiceViewController");
    EDDServiceViewModel *model = m_viewModel.get();
    // A case returns once its cast succeeds. A failed cast breaks out to the qFatal at the end, so
    // a mismatch between kind and class stops the program instead of showing a wrong row; a new
    // kind without a case ends there too.
    switch (kind) {
    case CellKind::HeadingTableViewCell:
        if (auto *heading = qobject_cast<HeadingTableViewCell *>(cell)) {
            heading->configure(question);
            return cell;
        }
        break;
    case CellKind::QuestionnaireTableViewCell:
        if (auto *field = qobject_cast<QuestionnaireTableViewCell *>(cell)) {
            field->configure(question, model, indexPath);
            return cell;
        }
        break;
    // The drop-down, multiple-choice, country and file cells also get this controller as delegate
    // with their index path, since requests such as showDropDownOptions name the question by its
    // row.
    case CellKind::DropDownSelectTableViewCell:
        if (auto *dropDown = qobject_cast<DropDownSelectTableViewCell *>(cell)) {
            dropDown->configure(question, model, this, indexPath);
            return cell;
        }
        break;
    case CellKind::RadioButtonsTableViewCell:
        if (auto *radio = qobject_cast<RadioButtonsTableViewCell *>(cell)) {
            radio->configure(question, model);
            return cell;
        }
        break;
    case CellKind::RangeSelectTableViewCell:
        if (auto *range = qobject_cast<RangeSelectTableViewCell *>(cell)) {
            range->configure(question, model);
            return cell;
        }
        break;
    case CellKind::DateSelectTableViewCell:
        if (auto *date = qobject_cast<DateSelectTableViewCell *>(cell)) {
            date->configure(question, model);
            return cell;
        }
        break;
    case CellKind::TextViewInputTableViewCell:
        if (auto *area = qobject_cast<TextViewInputTableViewCell *>(cell)) {
            area->configure(question, model);
            return cell;
        }
        break;
    case CellKind::MultiSelectionTableViewCell:
        if (auto *multi = qobject_cast<MultiSelectionTableViewCell *>(cell)) {
            multi->configure(question, model, this, indexPath);
            return cell;
        }
        break;
    case CellKind::SelectCountryQPickedFilesTableViewCell:
        if (auto *country = qobject_cast<SelectCountryQPickedFilesTableViewCell *>(cell)) {
            country->configure(question, model, this, indexPath);
            return cell;
        }
        break;
    case CellKind::FileUploadTableViewCell:
        if (auto *file = qobject_cast<FileUploadTableViewCell *>(cell)) {
            file->configure(question, model, this, indexPath);
            return cell;
        }
        break;
    }
    qFatal("Could not  unwrape: EDDServiceViewController");
    return cell;
}

// Fills what question rows have in common; the cell must derive from QuestionTableViewCell,
// otherwise the program ends.
void EDDServiceViewController::configureFrameCell(TableViewCell *cell, const QuestionModel &question, bool primaryTitle)
{
    auto *frameCell = qobject_cast<QuestionTableViewCell *>(cell);
    if (!frameCell)
        qFatal("Could not  unwrape: EDDServiceViewController");
    // Hidden first, so that an error shown by an earlier configuration does not stay with the new
    // question.
    frameCell->errorMessageLabel->hide();
    frameCell->questionObjc = question;
    frameCell->viewModel = m_viewModel.get();
    // A configured heading color wins, and the RGB value is used just when none is set.
    const QColor title = primaryTitle ? primaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28))
                                      : secondaryHeadingColor.value_or(QColor(0x34, 0x40, 0x54));
    frameCell->setTitle(question, title);
    frameCell->setDescriptionImage(question);
    frameCell->setDescription(question);
}

} // namespace NimbraPro
