#pragma once

#include "HttpServer.h"

#include <QList>
#include <QString>

namespace NimbraPro::Sim {

// The ways one reply of the service can go wrong, as switches any endpoint can be scripted
// with (ServiceEndpoints::script). A slow reply is the working one late: the SlowReplies
// scenario plays it.
enum class ReplyFault {
    Dropped, // the connection closes without a reply
    ServerErrorPage, // 500 with an HTML page
    ServerErrorJson, // 500 with {"error": true, "message": ...}
    Garbage, // 200 with a body that is no JSON
    EmptyBody, // 200 with no body at all
    JsonArray, // 200 with a JSON array
    NoReply, // the connection stays open and is never answered
    Huge, // 200 with a JSON body of HugeReplyBytes, its size not announced
};

// Larger than any reply a client should read whole (the kit stops reading JSON at 8 MiB).
constexpr qint64 HugeReplyBytes = 9 * 1024 * 1024;

QList<ReplyFault> allReplyFaults();
QString replyFaultName(ReplyFault fault);
// The reply that plays the fault.
Reply faultReply(ReplyFault fault);

} // namespace NimbraPro::Sim
