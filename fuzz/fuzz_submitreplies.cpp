// The questionnaire submission's reply through the answers rule, as the questionnaire reads
// it: every reply, complete or not, ends in one answer.
#include "FuzzSupport.h"

#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/ServiceReply.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    HttpResponse broken = HttpResponse::reply(200, body);
    broken.error = HttpResponse::Error::ConnectionFailed;
    for (const HttpResponse &response : { HttpResponse::reply(200, body), HttpResponse::reply(500, body), broken }) {
        int answers = 0;
        CallApi::applyAnswersRule(response, [&answers](const QVariant &reply) {
            ++answers;
            ServiceReply::succeeded(reply);
        });
        NIMBRA_FUZZ_CHECK(answers == 1);
    }
    return 0;
}
