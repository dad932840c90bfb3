#pragma once

#include "IndexPath.h"

#include <QList>

namespace NimbraPro {

// The selection of a table's rows or a collection's items, in the order they were selected,
// changed the same way by both views.
namespace CellSelection {

struct Change
{
    IndexPath indexPath;
    bool selected = false;
};

// Adds `indexPath` to the selection (once) or takes it out.
void mark(QList<IndexPath> &selection, const IndexPath &indexPath, bool selected);

// Selecting `indexPath` from code: where only one may be selected, the others are deselected
// first, in the order they were selected.
QList<Change> selectChanges(const QList<IndexPath> &selection, const IndexPath &indexPath, bool multiple);

// The user's tap on `indexPath`: where several may be selected it deselects a selected one;
// otherwise as selecting from code, so a selected one is reported selected again.
QList<Change> tapChanges(const QList<IndexPath> &selection, const IndexPath &indexPath, bool multiple);

} // namespace CellSelection

} // namespace NimbraPro
