#pragma once

#include "SocketManagerDelegate.h"

#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "NimbraPro/platform/WebSocketClient.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace NimbraPro {

// The auto-capture socket: plain JSON texts both ways, no Engine.IO framing. The capture
// screen sends frames to the automatic-capture service and reads its verdicts; the proof
// preview points it at the document-chip service to hand over a proof.
//
// Connection events are logged through the request log: "KQMOB38" for connected, cancelled and
// closed by the peer, "KQMOB18" for a failure.
//
// Main thread only.
class SocketManagerAutoCapture
{
public:
    static constexpr double RequestTimeoutSeconds = 60.0;

    static SocketManagerAutoCapture &shared();
    // Destroys the shared instance (its connection). For tests.
    static void resetForTesting();

    ~SocketManagerAutoCapture();
    SocketManagerAutoCapture(const SocketManagerAutoCapture &) = delete;
    SocketManagerAutoCapture &operator=(const SocketManagerAutoCapture &) = delete;

    // The address the next connect uses; empty for none.
    QUrl socketURL;
    // The connection is usable.
    bool isConnected = false;
    // The screen that uses the socket.
    WeakDelegate<SocketManagerDelegate> delegate;

    // The current client; the screens write their texts through it.
    WebSocketClient *socket() const { return m_socket.get(); }
    // Writes a text when connected and no consent is due (consentDue()); returns whether it was
    // written.
    bool write(const QString &text);

    // Chooses socketURL for the service type: "/face" for face, "/document?reference=<encrypted
    // id>" for the two document services, "/document" for consent and address, none otherwise.
    void setSocketURL(ServiceType type);
    void setSocketURL(std::optional<ServiceType> type);
    // The document-chip service's address ("/document" on the DocumentChipHost setting).
    static QUrl documentChipURL();

    // Connects when online, not connected, no attempt is under way and socketURL is set.
    void connect();
    void handleSocketEvent(const WebSocketEvent &event);
    // Closes the connection with a close frame.
    void disconnect(quint16 closeCode = WebSocketClient::NormalClosure);

    bool isConnecting() const { return m_connecting; }

private:
    SocketManagerAutoCapture() = default;
    static void log(const QString &code, const QString &info, const QString &screenName);

    std::unique_ptr<WebSocketClient> m_socket;
    quint64 m_generation = 0;
    bool m_connecting = false;
};

} // namespace NimbraPro
