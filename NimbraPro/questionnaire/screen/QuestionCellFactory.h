#pragma once

#include "QuestionCellRules.h"

namespace NimbraPro {

class TableView;
class TableViewCell;

// A new, unconfigured row of `kind`. Kinds without a cell class of their own get the bare
// question frame (title, description, image).
TableViewCell *makeQuestionCell(QuestionCellRules::CellKind kind);

// Registers every kind on `tableView` under its reuse identifier.
void registerQuestionCells(TableView *tableView);

} // namespace NimbraPro
