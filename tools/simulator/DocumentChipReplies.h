#pragma once

#include "SocketEndpoints.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace NimbraPro::Sim {

// The document-chip service's side of the proof hand-off on the "/document" socket path: it
// reads each proof message ({"reference", "token", "frame", "source"}), recomputes its token
// (SHA-256 of the frame text, the reference and the shared integrity constant) and answers with
// the machine-readable-zone data it "read", as scripted. A message with a wrong token gets
// {"result": false, "error": "invalid_token"}.
class DocumentChipReplies : public QObject
{
    Q_OBJECT
public:
    enum class Reply {
        Valid, // result true, document number, dates and all three checks true, country "USA"
        InvalidFlags, // the same data with "valid_dob" false
        NotJson, // a text that is no JSON
        Array, // a JSON array
        Silence, // no answer at all
    };

    struct Message
    {
        QJsonObject message;
        bool tokenValid = false;
    };

    // Takes over the auto-capture text handler of `endpoints`.
    explicit DocumentChipReplies(SocketEndpoints &endpoints, QObject *parent = nullptr);
    ~DocumentChipReplies() override;

    void setIntegrityConstant(const QString &constant) { m_constant = constant; }
    void setReply(Reply reply) { m_reply = reply; }
    // Close every connection after this many messages (without answering the last).
    void setDisconnectEveryConnection(bool disconnect) { m_disconnect = disconnect; }

    const QList<Message> &messages() const { return m_messages; }
    // The reply text for a scripted kind (empty for silence).
    static QString replyText(Reply reply);

private:
    QStringList onText(const SocketServer::Connection &connection, const QString &text);

    QPointer<SocketEndpoints> m_endpoints;
    QString m_constant;
    Reply m_reply = Reply::Valid;
    bool m_disconnect = false;
    QList<Message> m_messages;
};

} // namespace NimbraPro::Sim
