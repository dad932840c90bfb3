/*
 * Sets a ServiceEndpoints up for runs where a questionnaire is followed by a phone step. Both
 * setups start from the realistic one, and the picker setup builds on the phone one by swapping
 * the country list. The use functions load the result into the endpoints the caller passes.
 */
#include "QuestionnaireServices.h"

#include "FlowScenarios.h"
#include "QuestionnaireFixtures.h"
#include "ServiceEndpoints.h"

#include <QJsonArray>

namespace NimbraPro::Sim::QuestionnaireServices {

QJsonObject questionnaireThenPhone()
{
    // The realistic set-up with other services.
    QJsonObject setup = FlowScenarios::realisticSetup();
    setup.insert("pending_steps",
        QJsonObject { { "questionnaire_view", QJsonObject { { "questionnaire_type", "post_kyc" } } },
            { "phone_view", QJsonObject { { "data_to_show", "" }, { "length", 6 } } } });
    // value() returns a copy, so the changed request has to be inserted back or the new order is
    // lost.
    QJsonObject request = setup.value("request").toObject();
    request.insert("services_order", QJsonArray { "questionnaire", "phone" });
    setup.insert("request", request);
    return setup;
}

void useQuestionnaireThenPhone(ServiceEndpoints &endpoints)
{
    endpoints.setSetup(questionnaireThenPhone());
}

QJsonObject pickerCountriesSetup()
{
    QJsonObject setup = questionnaireThenPhone();
    auto country = [](const QString &iso, const QString &name) {
        return QJsonObject { { "iso", iso }, { "nicename", name } };
    };
    // Unsorted on purpose-built edge cases: "Austria" and "austria" differ only in case, "Éire"
    // and "Eire" only in the accent, and "pk" appears twice.
    setup.insert("allowed_countries",
        QJsonArray { country("gb", "United Kingdom"), country("at", "Austria"), country("xa", "austria"),
            country("ie", QString::fromUtf8("\xc3\x89ire")), country("xe", "Eire"), country("pk", "Pakistan"),
            country("pk", "Pakistan"), country("de", "Germany") });
    return setup;
}

void usePickerQuestions(ServiceEndpoints &endpoints, const QString &status, bool hasRetry, int fromPoll)
{
    endpoints.setSetup(pickerCountriesSetup());
    endpoints.setQuestionnaireReply(QuestionnaireFixtures::pickerQuestionsReply());
    // With an empty status, hasRetry and fromPoll are ignored.
    if (status.isEmpty())
        return;
    endpoints.setVerificationStatus(QJsonObject { { "status", status }, { "has_retry", hasRetry },
        { "reason", QJsonObject {} }, { "retry_services", QJsonArray {} } });
    endpoints.setStatusFromPoll(fromPoll);
}

} // namespace NimbraPro::Sim::QuestionnaireServices
