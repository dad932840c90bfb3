#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// What a reply to the verification's creation leads to.
struct CreationReplyDecision
{
    enum class Action {
        Ignore, // no "event": nothing happens
        FetchSetup, // "request.pending" with a usable "verification_url": `reference` is the new id
        ShowResult, // a result event on the plain road: the result scene opens at once
        EndKit, // the reply is the host's payload; the kit ends
        Refused, // the service refused the request without an event: the kit ends, `message` says why
    };
    Action action = Action::Ignore;
    QString reference;
    QString message;
};

// Decides the plain (`sealed` false) or the opened sealed reply by its "event"; its "error"
// plays no part where there is one. A pending reply without a text "verification_url" is
// ignored. A reply without an event is a refusal when the service says so (see below), else
// ignored.
CreationReplyDecision decideCreationReply(const QVariantMap &reply, bool sealed);

// The service's reason when `reply` refuses the request without naming an event (for example
// a 401 for wrong credentials): no "event", an "error" that is not false and a text "message".
std::optional<QString> creationRefusal(const QVariantMap &reply);

} // namespace NimbraPro
