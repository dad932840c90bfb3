#pragma once

#include "PageSkipJumpMaintainListModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

// The skipped or the jumped pages of one page, filed when the user left it.
struct PageSkipJumpPageModel
{
    std::optional<QString> pageUniqueKey;
    std::optional<QList<PageSkipJumpMaintainListModel>> pageList;

    bool operator==(const PageSkipJumpPageModel &) const = default;
};

} // namespace NimbraPro
