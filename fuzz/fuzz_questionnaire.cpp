// The questionnaire reply read by the engine's strict decoder: a reply reads whole or not at
// all, and what reads writes back to the same record.
#include "FuzzSupport.h"

#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(Fuzz::bytes(data, size), &error);
    NIMBRA_FUZZ_CHECK(model.has_value() == error.isEmpty());
    if (!model)
        return 0;
    const std::optional<EDDAPIDataModel> again = EDDAPIDataModel::fromJson(model->toJson());
    NIMBRA_FUZZ_CHECK(again && *again == *model);
    model->questionnairesForSubmission();
    return 0;
}
