#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace NimbraPro {

// The back-side questions of one screen, asked one type at a time over the main socket.
//
// The service's answer names neither the type nor the country, and a slow answer may come
// after a quicker one to a later question. So one question is open at a time, tagged with its
// sequence and position, and every answer belongs to it. A sequence that supersedes another
// (the user chose another country, or the screen came back) while a question is open waits
// for that answer, drops it, and only then asks its own first question: an old country's
// answer is never taken for the new country's type. An open question whose answer cannot come
// any more (another screen took the socket's answers, or none came within AnswerWaitMs) holds
// nothing back: the new sequence asks at once.
class BacksideQuestions
{
public:
    // Sends one question (type, country code); the sender decides the wire form.
    using Ask = std::function<void(const QString &type, const QString &countryCode)>;

    // How long an open question's answer is waited for before a new sequence asks again.
    static constexpr qint64 AnswerWaitMs = 10000;

    explicit BacksideQuestions(Ask ask)
        : m_ask(std::move(ask))
    { }

    // Starts a sequence over `types` for the country, superseding any running one. It starts
    // at the position an unfinished sequence reached (`fromStart` false), else at the first.
    // `openAnswerLost`: the open question's answer goes elsewhere now.
    void start(const QStringList &types, const QString &countryCode, bool fromStart, bool openAnswerLost = false);

    struct Answered
    {
        QString type;
        bool required = false;
        // The last type's answer: the sequence is over.
        bool finished = false;
    };
    // The service answered the oldest open question; none when that question was superseded
    // (or none is open). The next question goes out before this returns.
    std::optional<Answered> answer(bool required);

    // Position of the type the running sequence asks about (0 when idle).
    int position() const { return m_position; }
    bool hasOpenQuestion() const { return m_open.has_value(); }

private:
    struct Tag
    {
        int sequence;
        int position;
        qint64 askedAtMs;
    };
    void askCurrent();

    Ask m_ask;
    QStringList m_types;
    QString m_countryCode;
    int m_sequence = 0;
    int m_position = 0;
    std::optional<Tag> m_open;
};

} // namespace NimbraPro
