/*
 * Turns a cell kind into a new row widget and hands the table one creator for each kind. The table
 * and the factory share the identifiers from QuestionCellRules, so a row is found under the same
 * name it was registered with. A new kind needs a case in makeQuestionCell(), an entry in the
 * registration list and a case in reuseIdentifier(), which otherwise answers with the file upload
 * name.
 */
#include "QuestionCellFactory.h"

#include "ChoiceTableViewCells.h"
#include "DateSelectTableViewCell.h"
#include "FileUploadTableViewCell.h"
#include "MultiSelectionTableViewCell.h"
#include "QuestionnaireTableViewCell.h"
#include "SelectCountryQPickedFilesTableViewCell.h"
#include "TextViewInputTableViewCell.h"

#include "NimbraPro/platform/TableView.h"

namespace NimbraPro {

using QuestionCellRules::CellKind;

// Each call allocates a cell without a parent, so whoever calls it has to take ownership.
TableViewCell *makeQuestionCell(CellKind kind)
{
    switch (kind) {
    case CellKind::HeadingTableViewCell:
        return new HeadingTableViewCell;
    case CellKind::QuestionnaireTableViewCell:
        return new QuestionnaireTableViewCell;
    case CellKind::DropDownSelectTableViewCell:
        return new DropDownSelectTableViewCell;
    case CellKind::RadioButtonsTableViewCell:
        return new RadioButtonsTableViewCell;
    case CellKind::RangeSelectTableViewCell:
        return new RangeSelectTableViewCell;
    case CellKind::DateSelectTableViewCell:
        return new DateSelectTableViewCell;
    case CellKind::TextViewInputTableViewCell:
        return new TextViewInputTableViewCell;
    case CellKind::MultiSelectionTableViewCell:
        return new MultiSelectionTableViewCell;
    case CellKind::SelectCountryQPickedFilesTableViewCell:
        return new SelectCountryQPickedFilesTableViewCell;
    case CellKind::FileUploadTableViewCell:
        return new FileUploadTableViewCell;
    }
    // Reached only by a kind that has no case above.
    return new QuestionTableViewCell;
}

void registerQuestionCells(TableView *tableView)
{
    // The creator captures the kind by value, since the loop variable is gone by the time a row is
    // made later.
    for (CellKind kind : { CellKind::QuestionnaireTableViewCell, CellKind::DropDownSelectTableViewCell,
             CellKind::RadioButtonsTableViewCell, CellKind::RangeSelectTableViewCell, CellKind::DateSelectTableViewCell,
             CellKind::TextViewInputTableViewCell, CellKind::MultiSelectionTableViewCell,
             CellKind::FileUploadTableViewCell, CellKind::HeadingTableViewCell,
             CellKind::SelectCountryQPickedFilesTableViewCell })
        tableView->registerCell(QuestionCellRules::reuseIdentifier(kind), [kind] { return makeQuestionCell(kind); });
}

} // namespace NimbraPro
