#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

namespace NimbraPro {

struct Notification
{
    QString name;
    const void *sender = nullptr;
    QVariantMap userInfo;
};

// Named notifications, delivered on the main thread in the order observers were added.
class NotificationCenter
{
public:
    using ObserverId = quint64;
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // The observer is removed automatically when `owner` (optional) is destroyed.
    ObserverId addObserver(const QString &name, const QObject *owner, Handler handler);
    ObserverId addObserver(const QString &name, Handler handler)
    {
        return addObserver(name, nullptr, std::move(handler));
    }
    void removeObserver(ObserverId id);
    // Removes every observer registered with `owner`.
    void removeObservers(const QObject *owner);
    void removeObservers(const QObject *owner, const QString &name);

    // Delivers at once when called on the main thread, otherwise posts to it.
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});
    int observerCount(const QString &name) const;

private:
    struct Observer
    {
        QString name;
        QPointer<const QObject> owner;
        bool hasOwner = false;
        Handler handler;
    };
    void deliver(const Notification &notification);

    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace NimbraPro
