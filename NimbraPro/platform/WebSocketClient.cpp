/*
 * Implements the request and event helpers and picks which client create() returns. Requests treat
 * header names without regard to case and replace unusable time-outs. Events are a variant, which
 * can be tested for an ending or turned into text. The factory slot is shared by create() and
 * setFactory() and guarded by one mutex.
 */
#include "WebSocketClient.h"

#include "QtWebSocketClient.h"

#include <cmath>
#include <mutex>

namespace NimbraPro {

void WebSocketRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({ name, value });
}

QByteArray WebSocketRequest::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

double WebSocketRequest::effectiveTimeoutSeconds() const
{
    // NaN and infinity fail the first test, zero and negatives the second: 2.5 stays 2.5, while -5
    // becomes 60.
    if (std::isfinite(timeoutSeconds) && timeoutSeconds > 0)
        return timeoutSeconds;
    return DefaultTimeoutSeconds;
}

bool WebSocketEvent::endsConnection() const
{
    // ViabilityChanged is not an ending even when false; owners must wait for one of these four.
    return is<Disconnected>() || is<Error>() || is<Cancelled>() || is<PeerClosed>();
}

QString WebSocketEvent::describe() const
{
    struct Describer
    {
        QString operator()(const Connected &event) const
        {
            return QStringLiteral("Connected(%1 headers)").arg(event.headers.size());
        }
        QString operator()(const Disconnected &event) const
        {
            // The reason is inserted last, so a "%1" inside it is not mistaken for a placeholder.
            return QStringLiteral("Disconnected(%1, %2)").arg(event.code).arg(event.reason);
        }
        QString operator()(const Text &event) const { return QStringLiteral("Text(%1)").arg(event.text); }
        QString operator()(const Error &event) const { return QStringLiteral("Error(%1)").arg(event.message); }
        QString operator()(const ViabilityChanged &event) const
        {
            return QStringLiteral("ViabilityChanged(%1)").arg(event.viable ? "true" : "false");
        }
        QString operator()(const Cancelled &) const { return QStringLiteral("Cancelled"); }
        QString operator()(const PeerClosed &) const { return QStringLiteral("PeerClosed"); }
    };
    // std::visit needs an overload for each alternative, so a new event type without one here
    // fails to compile.
    return std::visit(Describer {}, value);
}

namespace {
std::mutex factoryMutex;
WebSocketClient::Factory &installedSocketFactory()
{
    static WebSocketClient::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<WebSocketClient> WebSocketClient::create()
{
    // The factory is copied under the lock and called after its release. std::mutex is not
    // recursive, so a factory that itself called create() or setFactory() would otherwise
    // deadlock.
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedSocketFactory();
    }
    if (factory)
        return factory();
    return std::make_unique<QtWebSocketClient>();
}

void WebSocketClient::setFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    installedSocketFactory() = std::move(factory);
}

} // namespace NimbraPro
