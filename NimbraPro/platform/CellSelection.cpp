/*
 * Keeps a selection free of duplicates and works out what a selection or tap would change, leaving
 * the caller to apply the returned changes through mark().
 */
#include "CellSelection.h"

namespace NimbraPro::CellSelection {

void mark(QList<IndexPath> &selection, const IndexPath &indexPath, bool selected)
{
    if (selected) {
        if (!selection.contains(indexPath))
            selection.append(indexPath);
    } else {
        selection.removeAll(indexPath);
    }
}

QList<Change> selectChanges(const QList<IndexPath> &selection, const IndexPath &indexPath, bool multiple)
{
    QList<Change> changes;
    if (!multiple) {
        for (const IndexPath &selected : selection) {
            if (selected != indexPath)
                changes.append({ selected, false });
        }
    }
    // Added even if already selected: with A and B selected, choosing B alone gives A off, then B
    // on.
    changes.append({ indexPath, true });
    return changes;
}

QList<Change> tapChanges(const QList<IndexPath> &selection, const IndexPath &indexPath, bool multiple)
{
    if (multiple && selection.contains(indexPath))
        return { { indexPath, false } };
    return selectChanges(selection, indexPath, multiple);
}

} // namespace NimbraPro::CellSelection
