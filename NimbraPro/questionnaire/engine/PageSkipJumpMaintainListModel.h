#pragma once

#include "QuestionnairePageModel.h"

#include <optional>

namespace NimbraPro {

// One page that a skip rule or a jump took out of play: its position in the questionnaire as
// loaded, and the page as it was in play (answers given on it included), which is what comes
// back when the page is put back.
struct PageSkipJumpMaintainListModel
{
    std::optional<qint64> index;
    std::optional<QuestionnairePageModel> page;

    bool operator==(const PageSkipJumpMaintainListModel &) const = default;
};

} // namespace NimbraPro
