#pragma once

#include <QString>
#include <QVariantMap>

namespace NimbraPro {

// What a reply to the verification's creation leads to.
struct CreationReplyDecision
{
    enum class Action {
        Ignore, // no "event": nothing happens
        FetchSetup, // "request.pending" with a usable "verification_url": `reference` is the new id
        ShowResult, // a result event on the plain road: the result scene opens at once
        EndKit, // the reply is the host's payload; the kit ends
    };
    Action action = Action::Ignore;
    QString reference;
};

// Decides the plain (`sealed` false) or the opened sealed reply by its "event" alone; its
// "error" plays no part. A pending reply without a text "verification_url" is ignored.
CreationReplyDecision decideCreationReply(const QVariantMap &reply, bool sealed);

} // namespace NimbraPro
