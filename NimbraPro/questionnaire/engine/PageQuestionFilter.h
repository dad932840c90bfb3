#pragma once

#include "Question.h"
#include "QuestionModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The small pure operations the questionnaire runs on every page: the filter of known
// question types, the question order, the random id of a rule pass, and the reading and
// comparison of a rule condition's expected answer.
namespace NimbraPro::PageQuestionFilter {

// The twelve question types that reach the screen, in the order the filter tests them.
const QStringList &supportedQuestionTypes();
// The questions whose type is exactly one of the supported types, in their order.
QList<QuestionModel> filterSupportedQuestions(const QList<QuestionModel> &questions);
// Sorts by `qID` ascending, keeping the order of equal ids; questions without one go last.
void sortByQuestionID(QList<QuestionModel> &questions);

// "a-z A-Z 0-9", the alphabet of rule-pass ids.
QString iterationAlphabet();
constexpr int IterationIDLength = 10;
// `count` characters, each drawn uniformly from `alphabet` with the platform's secure random
// source (no modulo bias). None when the alphabet is empty or the source fails.
std::optional<QString> randomCharacters(int count, const QString &alphabet);

// The expected values of a condition: a text gives a list of that text, an element list the
// elements' names in order (a missing name as the empty text). No expected answer: empty.
QStringList expectedAnswers(const Question &condition);

// Whether an answer meets a condition. With exactly one expected value, "==" asks whether
// the first answer text equals it (a missing first answer reads as the empty text), any other
// operator whether it differs. Otherwise "==" asks whether both lists hold the same texts the
// same number of times, any other operator the opposite. Only exactly "==" is equality.
bool compareAnswers(const QStringList &answers, const QStringList &expected, const QString &questionOperator);

} // namespace NimbraPro::PageQuestionFilter
