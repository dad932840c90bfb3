// The answer conversion for submission of PageRulesManager.
#include "PageRulesManager.h"
#include "QuestionnaireChecks.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace NimbraPro {

namespace {

const QLatin1String PdfDataPrefix("data:application/pdf;base64,");

// The first record for each key (a missing key is a key of its own), found without walking
// the list again for every lookup: a long questionnaire is matched in one pass.
template<typename Record> class FirstByKey
{
public:
    template<typename Key> FirstByKey(const std::optional<QList<Record>> &records, Key key)
    {
        if (!records)
            return;
        m_byKey.reserve(records->size());
        for (const Record &record : *records) {
            const std::optional<QString> &value = record.*key;
            if (!value) {
                if (!m_keyless)
                    m_keyless = &record;
            } else {
                if (!m_byKey.contains(*value))
                    m_byKey.insert(*value, &record);
            }
        }
    }
    const Record *find(const std::optional<QString> &wanted) const
    {
        if (!wanted)
            return m_keyless;
        return m_byKey.value(*wanted, nullptr);
    }

private:
    QHash<QString, const Record *> m_byKey;
    const Record *m_keyless = nullptr;
};

// The answer of a question that was not on the edited page.
std::optional<Answer> emptied(const std::optional<Answer> &answer)
{
    if (!answer)
        return std::nullopt;
    return answer->isStringArray() ? Answer::stringArray({}) : Answer::string(QString());
}

bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

PageRulesManager::FileKind PageRulesManager::fileKindForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mov") || lower == QLatin1String("mp4"))
        return FileKind::video;
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg") || lower == QLatin1String("png"))
        return FileKind::image;
    return FileKind::document;
}

std::optional<QList<QuestionnaireDataModel>> PageRulesManager::convertAnswersForSubmission(
    const QList<QuestionnaireDataModel> &delivered, const QList<QuestionnaireDataModel> &edited, QString *error,
    RefusedAttachment *refused)
{
    QList<QuestionnaireDataModel> converted = delivered;
    const std::optional<QList<QuestionnaireDataModel>> editedList = edited;
    const FirstByKey<QuestionnaireDataModel> editedByHash(editedList, &QuestionnaireDataModel::questionnaireHash);
    for (qsizetype index = 0; index < converted.size(); ++index) {
        const QuestionnaireDataModel *counterpart = editedByHash.find(converted.at(index).questionnaireHash);
        if (!counterpart)
            continue;
        std::optional<QuestionnaireDataModel> questionnaire
            = convertQuestionnaireAnswers(converted.at(index), *counterpart, error, refused);
        if (!questionnaire)
            return std::nullopt;
        converted[index] = std::move(*questionnaire);
    }
    return converted;
}

std::optional<QuestionnaireDataModel> PageRulesManager::convertQuestionnaireAnswers(
    const QuestionnaireDataModel &delivered, const QuestionnaireDataModel &edited, QString *error,
    RefusedAttachment *refused)
{
    QuestionnaireDataModel converted = delivered;
    if (!converted.pages)
        return converted;
    const FirstByKey<QuestionnairePageModel> editedByKey(edited.pages, &QuestionnairePageModel::pageUniqueKey);
    for (QuestionnairePageModel &page : *converted.pages) {
        const QuestionnairePageModel *counterpart = editedByKey.find(page.pageUniqueKey);
        if (!counterpart)
            continue;
        std::optional<QuestionnairePageModel> merged = convertPageAnswers(page, *counterpart, error, refused);
        if (!merged)
            return std::nullopt;
        page = std::move(*merged);
    }
    return converted;
}

std::optional<QuestionnairePageModel> PageRulesManager::convertPageAnswers(const QuestionnairePageModel &delivered,
    const QuestionnairePageModel &edited, QString *error, RefusedAttachment *refused)
{
    QuestionnairePageModel converted = delivered;
    if (!converted.questions)
        return converted;
    const FirstByKey<QuestionModel> editedByKey(edited.questions, &QuestionModel::uniqueKey);
    for (QuestionModel &question : *converted.questions) {
        const QuestionModel *counterpart = editedByKey.find(question.uniqueKey);
        if (!counterpart) {
            question.answer = emptied(question.answer);
            continue;
        }
        QuestionModel taken = *counterpart;
        if (taken.selectedOptions) {
            QStringList hashes;
            for (const Option &option : *taken.selectedOptions)
                hashes.append(option.optionHashID.value_or(QString()));
            if (taken.questionType == QLatin1String("select"))
                taken.answer = Answer::string(hashes.value(0));
            else
                taken.answer = Answer::stringArray(hashes);
        }
        if (taken.questionType == QLatin1String("file") && taken.answer && taken.answer->isStringArray()) {
            const std::optional<QStringList> files = convertFileAnswers(taken.answer->texts(), error, refused);
            if (!files)
                return std::nullopt;
            taken.answer = Answer::stringArray(*files);
        }
        question = std::move(taken);
    }
    return converted;
}

std::optional<QStringList> PageRulesManager::convertFileAnswers(
    const QStringList &answers, QString *error, RefusedAttachment *refused)
{
    QStringList converted;
    converted.reserve(answers.size());
    for (const QString &answer : answers) {
        std::optional<QString> replacement;
        if (!convertFileAnswer(answer, replacement, error, refused))
            return std::nullopt;
        converted.append(replacement ? *replacement : answer);
    }
    return converted;
}

bool PageRulesManager::convertFileAnswer(
    const QString &answer, std::optional<QString> &replacement, QString *error, RefusedAttachment *refused)
{
    replacement.reset();
    if (!QuestionnaireChecks::isFileUrl(answer))
        return true;
    const QUrl url(answer, QUrl::StrictMode);
    if (!url.isValid())
        return true;
    // Pictures and recorded videos go as their file URL; only documents are re-written.
    if (fileKindForExtension(QFileInfo(url.path()).suffix()) != FileKind::document)
        return true;
    // Only files the kit itself imported are ever read; any other file URL is sent as it came.
    const std::optional<QString> path = QuestionnaireChecks::storeFilePath(answer);
    if (!path)
        return true;
    const QString name = PrivateFileStore::shared().shownName(*path);
    const auto refuse = [&](PdfRewrite::Verdict verdict, bool decided, const QString &why) {
        if (refused)
            *refused = { name, verdict, decided };
        return failWith(error, QStringLiteral("Attachment %1 %2").arg(QFileInfo(*path).fileName(), why));
    };
    QString reason;
    const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(*path, &reason);
    if (!bytes)
        return refuse(PdfRewrite::Verdict::unreadable, true, QStringLiteral("unreadable: %1").arg(reason));
    // Re-written by the kit's PDF helper, in a bounded process of its own, whatever it was
    // judged when picked: what it refuses is not sent.
    const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(*bytes);
    if (!rewritten.decided)
        return refuse(rewritten.verdict, false, QStringLiteral("could not be checked now"));
    if (!rewritten.pdf) {
        return refuse(rewritten.verdict, true,
            rewritten.verdict == PdfRewrite::Verdict::tooLarge ? QStringLiteral("is no usable PDF: PDF over the limits")
                                                               : QStringLiteral("is no usable PDF: no readable PDF"));
    }
    replacement = PdfDataPrefix + QString::fromLatin1(rewritten.pdf->toBase64());
    return true;
}

} // namespace NimbraPro
