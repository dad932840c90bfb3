#pragma once

#include <QJsonObject>

namespace NimbraPro::Sim {

class ServiceEndpoints;

// Set-ups whose services include the questionnaire, for the questionnaire's way on.
namespace QuestionnaireServices {

// The "data" of the realistic set-up reply with the questionnaire first and the phone service
// after it.
QJsonObject questionnaireThenPhone();
// Points the endpoints at that set-up.
void useQuestionnaireThenPhone(ServiceEndpoints &endpoints);

// The questionnaire set-up whose allowed countries hold names that differ only in case or by
// an accent and a code listed twice, for the country-question picker.
QJsonObject pickerCountriesSetup();
// The questionnaire of picker questions (QuestionnaireFixtures::pickerQuestionsReply) on that
// set-up; with a `status`, the status poll reports it from poll `fromPoll` on, while a picker
// is still open.
void usePickerQuestions(
    ServiceEndpoints &endpoints, const QString &status = QString(), bool hasRetry = false, int fromPoll = 2);

} // namespace QuestionnaireServices

} // namespace NimbraPro::Sim
