/*
 * Walks through a list of question types by sending one, tagging it and holding back the next
 * until its answer is reported. The tag's sequence number, compared with the current one, tells a
 * live answer from a superseded one.
 */
#include "BacksideQuestions.h"

#include "NimbraPro/platform/Scheduler.h"

namespace NimbraPro {

void BacksideQuestions::start(const QStringList &types, const QString &countryCode, bool fromStart, bool openAnswerLost)
{
    if (m_open && (openAnswerLost || Clock::nowMs() - m_open->askedAtMs >= AnswerWaitMs))
        m_open.reset();
    ++m_sequence;
    m_types = types;
    m_countryCode = countryCode;
    // A kept position can lie past a shorter new list: position 2 with two types goes back to 0.
    if (fromStart || m_position >= m_types.size())
        m_position = 0;
    // With a question open, the new sequence asks once its answer is in.
    if (!m_open && !m_types.isEmpty())
        askCurrent();
}

void BacksideQuestions::askCurrent()
{
    // Tagged before sending, so an answer reported from inside m_ask still finds its question
    // open.
    m_open = Tag { m_sequence, m_position, Clock::nowMs() };
    m_ask(m_types.at(m_position), m_countryCode);
}

std::optional<BacksideQuestions::Answered> BacksideQuestions::answer(bool required)
{
    if (!m_open)
        return std::nullopt;
    const Tag tag = *m_open;
    m_open.reset();
    if (tag.sequence != m_sequence) {
        if (m_position < m_types.size())
            askCurrent();
        return std::nullopt;
    }
    if (m_position >= m_types.size())
        return std::nullopt;
    // Filled before the position moves: at position 0 of A and B it holds A, and B is asked next.
    Answered answered { m_types.at(m_position), required, false };
    ++m_position;
    if (m_position < m_types.size()) {
        askCurrent();
    } else {
        m_position = 0;
        answered.finished = true;
    }
    return answered;
}

} // namespace NimbraPro
