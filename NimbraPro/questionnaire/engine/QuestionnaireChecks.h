#pragma once

#include "QuestionModel.h"

#include "NimbraPro/platform/IndexPath.h"

#include <QList>
#include <QString>
#include <optional>

// The checks that guard leaving a questionnaire page: the page validation, the size rule of
// the attached files and the measure of one file answer.
namespace NimbraPro::QuestionnaireChecks {

// Whether the page may be left. A required question passes when it is a heading or its cell
// judged its answer valid; an optional "email" question fails only with a typed text judged
// invalid. The first failing question decides; a failing required question records its row
// in `scrollingIndex` unless a row is recorded already. A missing flag counts as false.
bool validatePage(const QList<QuestionModel> &questions, std::optional<IndexPath> &scrollingIndex);

// Whether the attached files may be carried on: the bytes divided by 1024 twice, narrowed to
// single precision, below 100.
bool filesWithinLimit(qint64 totalBytes);

// Whether the answer is a file URL as a URL parser reads it ("file:///a", "FILE:///a" and
// "file://localhost/a" alike).
bool isFileUrl(const QString &answer);
// The path of the private store's file that a file URL answer names; none for any other text
// or a file the store did not make.
std::optional<QString> storeFilePath(const QString &answer);
// The bytes one file answer counts for: a file URL the size of the store's file it names (0
// when it names no such file or it cannot be read); any other text its UTF-8 length.
qint64 answerByteCount(const QString &answer);

} // namespace NimbraPro::QuestionnaireChecks
