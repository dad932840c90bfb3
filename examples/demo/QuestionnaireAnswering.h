#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace NimbraPro {
class EDDServiceViewController;
} // namespace NimbraPro

namespace Demo {

// What the demo answers on a questionnaire page: question key and answer, in order. A text is
// typed, a radio option is picked by its id, a range takes a number, a date is yyyy-MM-dd.
using QuestionnaireAnswers = QList<std::pair<QString, QString>>;

// Answers for the simulator's questionnaire after the document (the realistic one without the
// name and the date of birth), every page in one list: the first page
// (age 16 makes its rules jump to the declaration), the declaration, and in the second
// questionnaire "Yes" (which shows the role chosen already) and the relatives page. The
// options are named by their ids, so the answers hold in every language the simulator speaks.
QuestionnaireAnswers realisticQuestionnaireAnswers();

// Answers the questions of the page on `screen` that `answers` names, one after the other as a
// user would on their rows (a short pause between two), then taps Next, which is Submit on the
// last page. Questions not on the page are passed over; what is not named stays as it is.
void answerQuestionnairePage(NimbraPro::EDDServiceViewController *screen, const QuestionnaireAnswers &answers);

} // namespace Demo
