/*
 * Plays the document-chip service on the auto-capture endpoint. onText() handles only paths
 * beginning with "/document": it records the message, checks its token, and then closes the
 * connection, rejects the token or sends the text that replyText() gives for the chosen reply. The
 * constant and reply kind are read per message, so changing them affects the next one.
 */
#include "DocumentChipReplies.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace NimbraPro::Sim {

namespace {

QJsonObject machineReadableZone(bool datesValid)
{
    // Only "valid_dob" follows the parameter. The outer "result" stays true, so a reader has to
    // look at the individual flags to notice the failed check.
    const QJsonObject mrzInfo {
        { QStringLiteral("document_number"), QStringLiteral("L898902C<") },
        { QStringLiteral("expiry_date"), QStringLiteral("2012-04-15") },
        { QStringLiteral("dob"), QStringLiteral("1969-08-06") },
        { QStringLiteral("valid_dob"), datesValid },
        { QStringLiteral("valid_expiry_date"), true },
        { QStringLiteral("valid_document_number"), true },
    };
    return QJsonObject {
        { QStringLiteral("result"), true },
        { QStringLiteral("response"),
            QJsonObject {
                { QStringLiteral("mrz_info"), mrzInfo },
                { QStringLiteral("predictions"),
                    QJsonObject { { QStringLiteral("country_code"), QStringLiteral("USA") } } },
                { QStringLiteral("face_points"), QStringLiteral("10,10,40,40") },
                { QStringLiteral("yolo_points"), QStringLiteral("0,0,100,60") },
            } },
    };
}

} // namespace

DocumentChipReplies::DocumentChipReplies(SocketEndpoints &endpoints, QObject *parent)
    : QObject(parent)
    , m_endpoints(&endpoints)
{
    endpoints.setTextHandler(SocketEndpoints::Endpoint::AutoCapture,
        [this](const SocketServer::Connection &connection, const QString &text) { return onText(connection, text); });
}

DocumentChipReplies::~DocumentChipReplies()
{
    // The installed handler captures this and must not outlive it; the endpoints may already be
    // gone.
    if (m_endpoints)
        m_endpoints->setTextHandler(SocketEndpoints::Endpoint::AutoCapture, {});
}

QString DocumentChipReplies::replyText(Reply reply)
{
    switch (reply) {
    case Reply::Valid:
        return QString::fromUtf8(QJsonDocument(machineReadableZone(true)).toJson(QJsonDocument::Compact));
    case Reply::InvalidFlags:
        return QString::fromUtf8(QJsonDocument(machineReadableZone(false)).toJson(QJsonDocument::Compact));
    case Reply::NotJson:
        return QStringLiteral("mrz: unreadable");
    case Reply::Array:
        return QStringLiteral("[{\"result\":true}]");
    case Reply::Silence:
        break;
    }
    // Silence ends here with an empty string, which onText() turns into no reply at all.
    return QString();
}

QStringList DocumentChipReplies::onText(const SocketServer::Connection &connection, const QString &text)
{
    // Face frames come through the same handler; they are neither answered nor recorded here.
    if (!connection.path.startsWith(QLatin1String("/document")))
        return {};
    Message message;
    // Text that is no JSON object becomes an empty object. It is still recorded, with an invalid
    // token.
    message.message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString frame = message.message.value(QStringLiteral("frame")).toString();
    const QString reference = message.message.value(QStringLiteral("reference")).toString();
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash((frame + reference + m_constant).toUtf8(), QCryptographicHash::Sha256).toHex());
    // The hash of an empty frame can be computed too, so without the first test a message lacking
    // its frame could pass with a matching token.
    message.tokenValid = !frame.isEmpty() && message.message.value(QStringLiteral("token")).toString() == expected;
    m_messages.append(message);

    // This comes before the token check, so a message with a wrong token also ends in a disconnect
    // and gets no error reply.
    if (m_disconnect) {
        const int id = connection.id;
        QPointer<SocketEndpoints> endpoints = m_endpoints;
        // Deferred to the event loop so that the handler returns first; the guarded pointer covers
        // endpoints destroyed in the meantime.
        QTimer::singleShot(0, this, [endpoints, id] {
            if (endpoints)
                endpoints->server().closeConnection(id);
        });
        return {};
    }
    if (!message.tokenValid) {
        return { QStringLiteral("{\"result\":false,\"error\":\"invalid_token\"}") };
    }
    const QString reply = replyText(m_reply);
    return reply.isEmpty() ? QStringList() : QStringList { reply };
}

} // namespace NimbraPro::Sim
