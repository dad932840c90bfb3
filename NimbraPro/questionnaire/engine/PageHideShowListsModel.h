#pragma once

#include "QuestionMaintainListModel.h"

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

// The hidden questions of one page, filed when the user left it.
struct PageHideShowListsModel
{
    std::optional<QString> pageUniqueKey;
    std::optional<QList<QuestionMaintainListModel>> pageList;

    bool operator==(const PageHideShowListsModel &) const = default;
};

} // namespace NimbraPro
