/*
 * Keeps observers in a map keyed by rising ids, so that walking the map visits them in the order
 * they were added. Posting builds one notification and delivers it on the main thread, directly or
 * through the main queue. Delivery first collects the ids that match the name, then looks each one
 * up again just before calling it, because handlers may add or remove observers meanwhile.
 */
#include "NotificationCenter.h"

#include "Scheduler.h"

#include <vector>

namespace NimbraPro {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(
    const QString &name, const QObject *owner, Handler handler)
{
    const ObserverId id = m_nextId++;
    // hasOwner is kept beside the pointer because a null QPointer alone cannot tell an observer
    // added without an owner from one whose owner has been destroyed.
    m_observers.emplace(id, Observer { name, QPointer<const QObject>(owner), owner != nullptr, std::move(handler) });
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

void NotificationCenter::removeObservers(const QObject *owner)
{
    // The hasOwner test keeps a null owner from matching the observers that were added without
    // one.
    std::erase_if(
        m_observers, [owner](const auto &entry) { return entry.second.hasOwner && entry.second.owner == owner; });
}

void NotificationCenter::removeObservers(const QObject *owner, const QString &name)
{
    std::erase_if(m_observers, [owner, &name](const auto &entry) {
        return entry.second.hasOwner && entry.second.owner == owner && entry.second.name == name;
    });
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    Notification notification { name, sender, userInfo };
    if (MainQueue::isMainThread())
        deliver(notification);
    else
        MainQueue::async([this, notification] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification &notification)
{
    // Owners that are gone take their observers with them.
    std::erase_if(m_observers, [](const auto &entry) { return entry.second.hasOwner && !entry.second.owner; });
    std::vector<ObserverId> targets;
    for (const auto &[id, observer] : m_observers) {
        if (observer.name == notification.name)
            targets.push_back(id);
    }
    for (ObserverId id : targets) {
        auto found = m_observers.find(id); // an earlier handler may have removed it
        if (found == m_observers.end() || (found->second.hasOwner && !found->second.owner))
            continue;
        // The copy keeps the callable alive while it runs: a handler that removes its own observer
        // erases the stored one.
        auto handler = found->second.handler;
        handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    int count = 0;
    for (const auto &[id, observer] : m_observers) {
        if (observer.name == name && (!observer.hasOwner || observer.owner))
            ++count;
    }
    return count;
}

} // namespace NimbraPro
