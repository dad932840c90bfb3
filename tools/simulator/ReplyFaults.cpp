/*
 * Turns a fault into the reply that plays it, so a scenario can run through the faults and script
 * each on an endpoint. The list gives the faults, the name function labels them and the reply
 * function builds what goes over the wire. The three repeat the enum's cases by hand, so a new
 * fault needs an entry in each.
 */
#include "ReplyFaults.h"

#include "ServiceEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraPro::Sim {

QList<ReplyFault> allReplyFaults()
{
    return { ReplyFault::Dropped, ReplyFault::ServerErrorPage, ReplyFault::ServerErrorJson, ReplyFault::Garbage,
        ReplyFault::EmptyBody, ReplyFault::JsonArray, ReplyFault::NoReply, ReplyFault::Huge };
}

QString replyFaultName(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::Dropped:
        return QStringLiteral("dropped");
    case ReplyFault::ServerErrorPage:
        return QStringLiteral("500 HTML");
    case ReplyFault::ServerErrorJson:
        return QStringLiteral("500 JSON");
    case ReplyFault::Garbage:
        return QStringLiteral("200 garbage");
    case ReplyFault::EmptyBody:
        return QStringLiteral("200 empty");
    case ReplyFault::JsonArray:
        return QStringLiteral("200 array");
    case ReplyFault::NoReply:
        return QStringLiteral("no reply");
    case ReplyFault::Huge:
        return QStringLiteral("huge reply");
    }
    return QString();
}

Reply faultReply(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::Dropped:
        return Reply::dropped();
    case ReplyFault::ServerErrorPage:
        return ServiceEndpoints::nonJsonReply(500);
    case ReplyFault::ServerErrorJson:
        return ServiceEndpoints::errorReply(QStringLiteral("Internal server error"), 500);
    case ReplyFault::Garbage:
        // The hex escape ends before the g, which is no hex digit, so the body starts with byte 1.
        // The content type still claims JSON, so the client finds out only by parsing.
        return Reply::text(200, "\x01garbage{{", "application/json");
    case ReplyFault::EmptyBody:
        return Reply::text(200, QByteArray(), "application/json");
    case ReplyFault::JsonArray:
        return Reply::json(200, QJsonDocument(QJsonArray { QJsonObject { { "error", false } } }));
    case ReplyFault::NoReply:
        return Reply::never();
    case ReplyFault::Huge:
        return Reply::huge(HugeReplyBytes);
    }
    // Reached only by a value outside the enum.
    return Reply::dropped();
}

} // namespace NimbraPro::Sim
