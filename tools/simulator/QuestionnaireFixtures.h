#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Questionnaire replies for the simulator, the tests and the benchmarks.
namespace NimbraPro::Sim::QuestionnaireFixtures {

// A get-data reply as a real service sends it: two questionnaires with every question type,
// required and optional questions, HTML descriptions, hash ids, and hide, show, skip and jump
// rules joined with every joiner form, one of them with a joiner nobody understands. The
// simulator's default questionnaire reply.
QByteArray realisticReply();

// The realistic reply as a questionnaire after the identity document asks it: without the
// questions the document has answered (the full name and the date of birth).
QByteArray postKycReply();

// The reply with every text a person reads (titles, descriptions, page titles, questions and
// options, and the rule answers and page names that repeat them) in `language` ("ar", any case);
// other languages, and texts the simulator has no translation of, stay in English.
QByteArray localisedReply(const QByteArray &reply, const QString &language);

// A reply that breaks one reading rule, and the description its failure must carry.
struct StrictnessFailure
{
    QString name;
    QByteArray body;
    QString description;
};
QList<StrictnessFailure> strictnessFailures();

// A reply of one questionnaire with `questionCount` questions spread over `pageCount` pages
// and `rulesPerPage` rules on every page, made from `seed` (the same seed, the same bytes).
QByteArray generatedReply(quint32 seed, int questionCount = 500, int pageCount = 50, int rulesPerPage = 4);

// A reply of one questionnaire whose page asks the picker questions: a "multi_select" and a
// "select" question (two options share an id, one has none), a "countries_list" question, and
// three "file" questions allowing no, three and five files.
QByteArray pickerQuestionsReply();

// Where the replies' description pictures point; the simulator serves them itself in their place.
inline constexpr char ImageHost[] = "https://cdn.example.invalid/";
// The picture it serves: a sketch of a payslip with the employer's line at its top marked,
// the picture of the "Employer" question (a PNG); mirrored for a right-to-left language ("ar").
QByteArray descriptionImage(const QString &language = QString());

} // namespace NimbraPro::Sim::QuestionnaireFixtures
