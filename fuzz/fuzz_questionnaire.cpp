// The questionnaire engine's strict decoder, on the questionnaire reply of the set-up.
#include "FuzzSupport.h"

#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"

using namespace NimbraPro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(Fuzz::bytes(data, size), &error);
    if (!model) {
        // A refused reply says why.
        NIMBRA_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // What was read is written and read back as the same record.
    const std::optional<EDDAPIDataModel> reread = EDDAPIDataModel::fromJson(model->toJson(), &error);
    NIMBRA_FUZZ_CHECK(reread.has_value());
    NIMBRA_FUZZ_CHECK(*reread == *model);
    model->questionnairesForSubmission();
    return 0;
}
