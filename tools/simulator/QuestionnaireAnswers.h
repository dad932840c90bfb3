#pragma once

#include <QJsonObject>
#include <QString>

// The shape the service accepts for questionnaire answers (the set-data body).
namespace NimbraPro::Sim::QuestionnaireAnswers {

// What is wrong with a set-data body, or the empty text when it is well-formed: "encrypted_id"
// is the verification's; "questionnaire" is a list of questionnaires with pages and
// questions; every answer is a text or a list of texts; a "select" question with chosen
// options answers with the first option's hash text, other chosen options with the list of
// their hashes, unless the answer is emptied (the question was hidden); every "data:" entry of a "file" answer is an image or a PDF data URL whose
// Base64 decodes to that kind of file.
QString problemWith(const QJsonObject &body, const QString &encryptedId);

} // namespace NimbraPro::Sim::QuestionnaireAnswers
