#include "BacksideQuestions.h"

namespace NimbraPro {

void BacksideQuestions::start(const QStringList &types, const QString &countryCode, bool fromStart)
{
    ++m_sequence;
    m_types = types;
    m_countryCode = countryCode;
    if (fromStart || m_position >= m_types.size())
        m_position = 0;
    if (!m_types.isEmpty())
        askCurrent();
}

void BacksideQuestions::askCurrent()
{
    m_open.push_back({ m_sequence, m_position });
    m_ask(m_types.at(m_position), m_countryCode);
}

std::optional<BacksideQuestions::Answered> BacksideQuestions::answer(bool required)
{
    if (m_open.empty())
        return std::nullopt;
    const Tag tag = m_open.front();
    m_open.pop_front();
    if (tag.sequence != m_sequence || tag.position != m_position || m_position >= m_types.size())
        return std::nullopt;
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
