/*
 * Decides whether a page's answers let the user go on and how many bytes its file answers count
 * for. validatePage() relies on flags already stored in the questions and does not judge the
 * answers itself. answerByteCount() tells file URLs from other text with isFileUrl(), then
 * resolves them through storeFilePath(), so only files owned by the private store are measured.
 */
#include "QuestionnaireChecks.h"

#include "NimbraPro/platform/PrivateFileStore.h"

#include <QFileInfo>
#include <QUrl>

namespace NimbraPro::QuestionnaireChecks {

namespace {

bool isTrue(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

} // namespace

bool validatePage(const QList<QuestionModel> &questions, std::optional<IndexPath> &scrollingIndex)
{
    for (qsizetype row = 0; row < questions.size(); ++row) {
        const QuestionModel &question = questions.at(row);
        const bool answered = isTrue(question.isHeading) || isTrue(question.isValidAnswer);
        if (isTrue(question.isRequired)) {
            if (answered)
                continue;
            // A row recorded earlier wins, so a caller that wants this row must pass an empty
            // index.
            if (!scrollingIndex)
                scrollingIndex = IndexPath { 0, int(row) };
            return false;
        }
        if (question.questionType == QLatin1String("email")) {
            // A missing answer or one that is not a string counts as nothing typed, which an
            // optional question may have. A failure here records no row.
            const QString text = question.answer && question.answer->isString() ? question.answer->text() : QString();
            if (!text.isEmpty() && !answered)
                return false;
        }
    }
    return true;
}

bool filesWithinLimit(qint64 totalBytes)
{
    // Narrowing rounds to steps of 8 bytes near the limit: 104857595 bytes pass, but 104857596
    // already round to 100.0f and are refused.
    const float megabytes = float(double(totalBytes) / 1024.0 / 1024.0);
    return megabytes < 100.0f;
}

bool isFileUrl(const QString &answer)
{
    // QUrl lower-cases the scheme, so one comparison covers every spelling of it.
    const QUrl url(answer, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("file");
}

std::optional<QString> storeFilePath(const QString &answer)
{
    if (!isFileUrl(answer))
        return std::nullopt;
    const QUrl url(answer, QUrl::StrictMode);
    // A named host ("file://localhost/...") makes a network path the store never made.
    if (!url.host().isEmpty() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!PrivateFileStore::shared().owns(path))
        return std::nullopt;
    return path;
}

qint64 answerByteCount(const QString &answer)
{
    if (!isFileUrl(answer))
        return answer.toUtf8().size();
    const std::optional<QString> path = storeFilePath(answer);
    if (!path)
        return 0;
    const QFileInfo file(*path);
    return file.isFile() && file.isReadable() ? file.size() : 0;
}

} // namespace NimbraPro::QuestionnaireChecks
