#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Joins the results of a page rule's conditions. Only a closed set of joiners is understood:
// "&&" and "AND" (any letter case) for and, "||" and "OR" (any letter case) for or; and binds
// tighter than or. No text from the service is ever evaluated as an expression.
namespace NimbraPro::ConditionJoiner {

enum class Joiner { And, Or };

// The joiner a text names, none for anything else (an empty or padded text included).
std::optional<Joiner> parseJoiner(const QString &text);

// The truth of `results` joined by `joiners` (one fewer than results: the joiner after each
// result but the last). None when a joiner is not understood or the counts do not fit.
std::optional<bool> join(const QList<bool> &results, const QStringList &joiners);

} // namespace NimbraPro::ConditionJoiner
