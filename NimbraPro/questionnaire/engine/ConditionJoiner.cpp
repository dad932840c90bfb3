/*
 * Reduces a list of condition results and the joiner texts between them to one truth value, with
 * "and" binding tighter than "or".
 */
#include "ConditionJoiner.h"

namespace NimbraPro::ConditionJoiner {

std::optional<Joiner> parseJoiner(const QString &text)
{
    if (text == QLatin1String("&&") || text.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
        return Joiner::And;
    if (text == QLatin1String("||") || text.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
        return Joiner::Or;
    return std::nullopt;
}

std::optional<bool> join(const QList<bool> &results, const QStringList &joiners)
{
    if (results.isEmpty() || joiners.size() != results.size() - 1)
        return std::nullopt;
    // An or of and-groups: each "or" closes the group that is running.
    bool anyGroup = false;
    bool group = results.first();
    for (qsizetype index = 0; index < joiners.size(); ++index) {
        const std::optional<Joiner> joiner = parseJoiner(joiners.at(index));
        // Joiners are parsed even when the outcome is already settled, so an unknown one gives
        // none wherever it stands.
        if (!joiner)
            return std::nullopt;
        if (*joiner == Joiner::And) {
            group = group && results.at(index + 1);
        } else {
            // For true || false && false, the "or" stores true in anyGroup and starts a new group
            // with false; the "and" keeps that group false, and the result is true.
            anyGroup = anyGroup || group;
            group = results.at(index + 1);
        }
    }
    return anyGroup || group;
}

} // namespace NimbraPro::ConditionJoiner
