/*
 * Runs the main socket. The start methods hand a follow-up step to the inherited connect, outgoing
 * questions and log records are framed as events and passed to send, and handleSocketEvent keeps
 * the state flags and routes incoming texts. Making the shared instance also ties it to the
 * request log, a tie that has to be undone before the instance is destroyed.
 */
#include "SocketHelper.h"

#include "EngineIOFraming.h"
#include "RequestLog.h"
#include "SocketAddress.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/platform/ServiceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace NimbraPro {

namespace {
const QLatin1StringView BacksideEvent("is-backside-required");
const QLatin1StringView BacksideAnswerPrefix("42[\"is-backside-required\",");
const QLatin1StringView SaveDetailedLogEvent("save-detailed-log");

std::unique_ptr<SocketHelper> &socketHelper()
{
    static std::unique_ptr<SocketHelper> helper;
    return helper;
}
} // namespace

SocketHelper::SocketHelper()
    : EngineIOSocket(QueueLimit)
{ }

SocketHelper &SocketHelper::shared()
{
    std::unique_ptr<SocketHelper> &helper = socketHelper();
    if (!helper) {
        helper.reset(new SocketHelper);
        // Attached only after the pointer is set: the transport calls shared(), so a record handed
        // over during the attach finds this instance instead of making a second one.
        helper->attachRequestLog();
    }
    return *helper;
}

void SocketHelper::resetForTesting()
{
    // Without this, the next log record would call shared() through the old transport and bring a
    // new instance to life.
    if (socketHelper())
        RequestLog::shared().setTransport(nullptr);
    socketHelper().reset();
}

void SocketHelper::attachRequestLog()
{
    // Goes through shared() rather than capturing this, so the callback holds no pointer that a
    // reset could leave dangling.
    RequestLog::shared().setTransport([](const QJsonObject &record) { SocketHelper::shared().sendLogRecord(record); });
}

std::optional<QUrl> SocketHelper::socketAddress() const
{
    return NimbraPro::socketAddress(ServiceSettings::MainSocketHost, QStringLiteral("/v2.0/"),
        { { QStringLiteral("transport"), QStringLiteral("websocket") }, { QStringLiteral("q1"), encryptedId },
            { QStringLiteral("EIO"), QStringLiteral("4") } });
}

void SocketHelper::startVerification(QWidget *parentVC, const QVariantMap &requestObject,
    const std::optional<QVariantMap> &configs, const QVariantMap &authKeys, StartupLogSender sendStartupDetailedLog)
{
    m_parentVC = parentVC;
    m_authKeys = authKeys;
    // The request object and configs are captured as copies because the step may run after the
    // caller's references have ended.
    connect([requestObject, configs, sendStartupDetailedLog](bool) {
        if (sendStartupDetailedLog)
            sendStartupDetailedLog(requestObject, configs);
    });
}

void SocketHelper::startCustomerVerification(QWidget *parentVC, DataLoadingOpener openDataLoadingScreen)
{
    m_parentVC = parentVC;
    // The wait may outlast the screen; the opener then receives null instead of a dangling
    // pointer.
    QPointer<QWidget> presenter = parentVC;
    connect([presenter, openDataLoadingScreen](bool) {
        if (openDataLoadingScreen)
            openDataLoadingScreen(presenter.data());
    });
}

void SocketHelper::askBacksideRequired(
    BacksideProofRequireOrNotDelegate *asker, const QString &supportedTypes, const QString &countryCode)
{
    delegate = asker;
    QJsonObject question;
    question.insert(QStringLiteral("supported_types"), supportedTypes);
    question.insert(QStringLiteral("country"), countryCode.toLower());
    send(EngineIO::eventFrame(BacksideEvent, EngineIO::compactJson(question)));
}

void SocketHelper::sendLogRecord(const QJsonObject &record)
{
    send(EngineIO::eventFrame(SaveDetailedLogEvent, EngineIO::compactJson(record)));
}

void SocketHelper::handleSocketEvent(const WebSocketEvent &event)
{
    if (event.is<WebSocketEvent::Connected>()) {
        // A connected transport is not yet an open session: socketOpen stays false here, and the
        // server's "0" packet goes to handleOpenPacket.
        socketConnect = true;
        socketOpen = false;
    } else if (event.is<WebSocketEvent::Disconnected>()) {
        socketConnect = false;
    } else if (event.is<WebSocketEvent::Cancelled>() || event.is<WebSocketEvent::PeerClosed>()) {
        socketOpen = false;
        socketConnect = false;
    } else if (const auto *message = event.as<WebSocketEvent::Text>()) {
        handleBacksideAnswer(message->text);
        // A text with no leading digit becomes -1 and falls to the default, as does an event text
        // such as "42[...]", which handleBacksideAnswer has already seen.
        switch (EngineIO::leadingDigit(message->text).value_or(-1)) {
        case 0:
            handleOpenPacket(message->text.mid(1));
            break;
        case 2:
            // Answered at once, outside the queue, even before the connection is open.
            writeNow(EngineIO::Pong);
            break;
        default:
            break;
        }
    }
}

void SocketHelper::handleBacksideAnswer(const QString &text)
{
    if (!text.contains(BacksideEvent))
        return;
    QString payload = text;
    // Strips the frame down to its object:
    // 42["is-backside-required",{"isBacksideProofRequired":true}] becomes
    // {"isBacksideProofRequired":true}. A text with a different prefix does not parse as an object
    // and is dropped below.
    payload.remove(BacksideAnswerPrefix);
    payload.remove(QLatin1Char(']'));
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    if (!document.isObject())
        return;
    const QJsonValue required = document.object().value(QStringLiteral("isBacksideProofRequired"));
    // A missing or non-boolean value gives no answer at all, rather than a default of false.
    if (!required.isBool())
        return;
    if (BacksideProofRequireOrNotDelegate *asker = delegate.get())
        asker->backsideProofRequired(required.toBool());
}

} // namespace NimbraPro
