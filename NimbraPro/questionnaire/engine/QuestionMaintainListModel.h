#pragma once

#include "QuestionModel.h"

#include <QString>
#include <optional>

namespace NimbraPro {

// One question that a hide rule took off the page on screen, kept as it was (answer included)
// so that a show rule or the Previous button can bring it back. `iterationId` is the rule pass
// that hid it, or a later pass that confirmed it hidden.
struct QuestionMaintainListModel
{
    std::optional<qint64> index;
    std::optional<qint64> belowCount;
    std::optional<QString> pageID;
    std::optional<QuestionModel> question;
    std::optional<QString> iterationId;

    bool operator==(const QuestionMaintainListModel &) const = default;
};

} // namespace NimbraPro
