/*
 * Appends at the back and takes from the front; only enqueue() applies the limit.
 */
#include "QueueManager.h"

namespace NimbraPro {

qsizetype QueueManager::enqueue(QString text)
{
    elements.append(std::move(text));
    qsizetype dropped = 0;
    if (m_limit > 0 && elements.size() > m_limit) {
        dropped = elements.size() - m_limit;
        elements.remove(0, dropped);
        m_dropped += dropped;
    }
    return dropped;
}

void QueueManager::requeueFront(QString text)
{
    // May exceed the limit: with limit 3 and 3 held, the next enqueue() drops two, this text
    // first.
    elements.prepend(std::move(text));
}

std::optional<QString> QueueManager::dequeue()
{
    if (elements.isEmpty())
        return std::nullopt;
    return elements.takeFirst();
}

} // namespace NimbraPro
