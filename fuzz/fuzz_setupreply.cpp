// The verification's set-up reply, read and applied the way the loading screen does it, and the
// questionnaire reply stored after it. Every run starts from the state of a fresh process.
#include "FuzzSupport.h"

#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QApplication>

using namespace NimbraPro;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariant> reply = JsonSerialization::parse(Fuzz::bytes(data, size));
    if (!reply)
        return 0;
    resetKit();
    applyAppSettings({});
    const QVariantMap map = reply->toMap();
    if (ServiceReply::succeeded(map)) {
        if (const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(map)) {
            if (SetupParser::applyListsPart(*parts))
                SetupParser::servicesIncludeQuestionnaire();
        }
    } else {
        ServiceReply::isTransportFailure(map);
    }
    SetupParser::storeQuestionnaireReply(*reply);
    return 0;
}
