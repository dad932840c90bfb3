#pragma once

#include "WebSocketClient.h"

#include <QList>
#include <QStringList>

namespace NimbraPro {

// A WebSocket client that tests drive: it records what its owner asks of it and delivers
// the events the test injects, at once and on the caller's thread.
//
// It reports nothing by itself: after connect(), disconnect() or forceDisconnect() the test
// delivers the event a real client would send. A write while not connected is kept apart
// in droppedTexts(), as a real client would lose it.
class FakeWebSocketClient final : public WebSocketClient
{
public:
    FakeWebSocketClient();
    ~FakeWebSocketClient() override;

    void connect(const WebSocketRequest &request) override;
    void disconnect(quint16 closeCode = NormalClosure) override;
    void forceDisconnect() override;
    void write(const QString &text) override;
    bool isConnected() const override { return m_connected; }

    // Test side. deliver() tracks the connection state the way a real client does:
    // Connected connects, any event that ends the connection disconnects.
    void deliver(const WebSocketEvent &event);
    // Shortcuts: ViabilityChanged(true) then Connected; a server's close frame; a lost
    // connection (ViabilityChanged(false) then PeerClosed).
    void open(const WebSocketHeaders &responseHeaders = {});
    void receive(const QString &text);
    void closeFromServer(quint16 code, const QString &reason = QString());
    void drop();
    void fail(const QString &message);

    const QList<WebSocketRequest> &connectRequests() const { return m_requests; }
    WebSocketRequest lastRequest() const { return m_requests.isEmpty() ? WebSocketRequest() : m_requests.last(); }
    const QStringList &writtenTexts() const { return m_written; }
    const QStringList &droppedTexts() const { return m_dropped; }
    const QList<quint16> &disconnectCodes() const { return m_disconnectCodes; }
    int forceDisconnectCount() const { return m_forceDisconnects; }
    void clearWrittenTexts()
    {
        m_written.clear();
        m_dropped.clear();
    }

    // While one exists, WebSocketClient::create() hands out fakes and this keeps track of
    // them (the newest last); destroying it restores the platform's client.
    class Factory
    {
    public:
        Factory();
        ~Factory();
        Factory(const Factory &) = delete;
        Factory &operator=(const Factory &) = delete;

        // Clients made and not yet destroyed, oldest first.
        const QList<FakeWebSocketClient *> &clients() const { return m_clients; }
        FakeWebSocketClient *last() const { return m_clients.isEmpty() ? nullptr : m_clients.last(); }
        int createdCount() const { return m_created; }

    private:
        friend class FakeWebSocketClient;
        void install();

        Factory *m_previous = nullptr;
        QList<FakeWebSocketClient *> m_clients;
        int m_created = 0;
    };

private:
    QList<WebSocketRequest> m_requests;
    QStringList m_written;
    QStringList m_dropped;
    QList<quint16> m_disconnectCodes;
    int m_forceDisconnects = 0;
    bool m_connected = false;
    Factory *m_factory = nullptr;
};

} // namespace NimbraPro
