#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace NimbraPro {

// Texts waiting for a socket, first in first out. A queue with a limit keeps the newest
// `limit` texts: adding beyond it drops the oldest.
class QueueManager
{
public:
    QueueManager() = default;
    explicit QueueManager(qsizetype limit)
        : m_limit(limit)
    { }

    QList<QString> elements;

    // Appends a text; returns how many of the oldest texts were dropped to make room.
    qsizetype enqueue(QString text);
    // Puts a text back in front of the others (a text that could not be written).
    void requeueFront(QString text);
    std::optional<QString> dequeue();

    bool isEmpty() const { return elements.isEmpty(); }
    qsizetype size() const { return elements.size(); }
    // 0: no limit.
    qsizetype limit() const { return m_limit; }
    // Texts dropped by the limit since the queue was made.
    qsizetype droppedCount() const { return m_dropped; }

private:
    qsizetype m_limit = 0;
    qsizetype m_dropped = 0;
};

} // namespace NimbraPro
