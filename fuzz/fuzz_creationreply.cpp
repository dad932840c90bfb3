// The creation reply: what the kit does next, for the plain and the opened sealed reply.
#include "FuzzSupport.h"

#include "NimbraPro/scenes/flowstart/CreationReply.h"
#include "NimbraPro/server/JsonSerialization.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> reply = JsonSerialization::parseObject(Fuzz::bytes(data, size));
    if (!reply)
        return 0;
    for (const bool sealed : { false, true }) {
        const CreationReplyDecision decision = decideCreationReply(*reply, sealed);
        using Action = CreationReplyDecision::Action;
        // Only a pending reply moves on to the set-up, and never without a reference to fetch.
        if (decision.action == Action::FetchSetup)
            NIMBRA_FUZZ_CHECK(reply->value(QStringLiteral("event")) == QStringLiteral("request.pending"));
        if (decision.action == Action::ShowResult)
            NIMBRA_FUZZ_CHECK(!sealed);
    }
    return 0;
}
