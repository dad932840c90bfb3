// The contact step's replies (send, resend, code check, contact submission) read the way the
// screens read them, after the general reply rule.
#include "FuzzSupport.h"

#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/scenes/contact/ContactRules.h"
#include "NimbraPro/server/CallApi.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    for (int status : { 200, 422 }) {
        CallApi::applyGeneralRule(HttpResponse::reply(status, body), [](const QVariant &reply) {
            const ContactRules::SendOutcome sent = ContactRules::readSendReply(reply);
            const ContactRules::SendOutcome resent = ContactRules::readResendReply(reply);
            // Only a resend may exhaust the attempts; a sent code is a sent code either way.
            NIMBRA_FUZZ_CHECK(sent != ContactRules::SendOutcome::AttemptsExhausted);
            NIMBRA_FUZZ_CHECK(
                (sent == ContactRules::SendOutcome::CodeSent) == (resent == ContactRules::SendOutcome::CodeSent));
            ContactRules::readCheckReply(reply);
            ContactRules::readContactReply(reply);
            ContactRules::attemptsExhausted(reply.toMap().value(QStringLiteral("attempts")));
        });
    }
    return 0;
}
