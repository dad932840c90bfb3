#pragma once

#include "BacksideProofRequireOrNotDelegate.h"
#include "EngineIOSocket.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

namespace NimbraPro {

// The main socket: one connection to the service's app socket endpoint, opened at start-up
// and kept for the verification. It carries the request log ("save-detailed-log" events) and
// the screens' back-side questions ("is-backside-required"), and answers the server's pings.
//
// Address: the MainSocketHost setting, path "/v2.0/", query transport=websocket,
// q1=<encryptedId> (percent-encoded) and EIO=4.
//
// The shared instance is the request log's transport from the moment it is made: records
// logged earlier wait in the request log and are handed over in order.
class SocketHelper final : public EngineIOSocket
{
public:
    // At most this many texts wait for the connection; beyond it the oldest are dropped.
    static constexpr qsizetype QueueLimit = 10000;

    using StartupLogSender
        = std::function<void(const QVariantMap &requestObject, const std::optional<QVariantMap> &configs)>;
    using DataLoadingOpener = std::function<void(QWidget *parentVC)>;

    static SocketHelper &shared();
    // Destroys the shared instance (its connection, queue and delayed work). For tests.
    static void resetForTesting();

    // The screen that asked the last back-side question; called only while it exists.
    WeakDelegate<BacksideProofRequireOrNotDelegate> delegate;

    // Public start-up: connects, and once the connection is open (or the wait gives up, or at
    // once when the device is offline) runs `sendStartupDetailedLog` with the request object and
    // configs. The view controller and keys are kept for the verification.
    void startVerification(QWidget *parentVC, const QVariantMap &requestObject,
        const std::optional<QVariantMap> &configs, const QVariantMap &authKeys,
        StartupLogSender sendStartupDetailedLog);
    // Customer roads: connects, then runs `openDataLoadingScreen` with the view controller once
    // the connection is open, the wait gives up, or at once when the device is offline.
    void startCustomerVerification(QWidget *parentVC, DataLoadingOpener openDataLoadingScreen);

    // Makes `asker` the delegate and sends the question
    // 42["is-backside-required",{"country":<lower-case code>,"supported_types":<document type>}].
    void askBacksideRequired(
        BacksideProofRequireOrNotDelegate *asker, const QString &supportedTypes, const QString &countryCode);
    // Sends a request-log record as 42["save-detailed-log",<record>].
    void sendLogRecord(const QJsonObject &record);

    void handleSocketEvent(const WebSocketEvent &event) override;
    // Passes an "is-backside-required" answer to the delegate; other texts are left alone.
    void handleBacksideAnswer(const QString &text);

    QWidget *parentViewController() const { return m_parentVC; }

protected:
    std::optional<QUrl> socketAddress() const override;
    bool reportsOfflineAtStart() const override { return true; }

private:
    SocketHelper();
    void attachRequestLog();

    QPointer<QWidget> m_parentVC;
    QVariantMap m_authKeys;
};

} // namespace NimbraPro
