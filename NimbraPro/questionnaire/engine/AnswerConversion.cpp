// The answer conversion for submission of PageRulesManager.
#include "PageRulesManager.h"
#include "QuestionnaireChecks.h"

#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <atomic>

namespace NimbraPro {

namespace {

// Before each document's Base64.
constexpr qsizetype PdfDataPrefixBytes = sizeof("data:application/pdf;base64,") - 1;

// The first record for each key (a missing key is a key of its own), found without walking
// the list again for every lookup: a long questionnaire is matched in one pass.
template<typename Record> class FirstByKey
{
public:
    // Keeps pointers into the caller's list instead of copies, so that list must stay alive and
    // unchanged for as long as the index is used. An absent list gives an index that finds
    // nothing.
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
                // insert would replace an earlier entry, so the check is what makes the first one
                // win: with the keys a, b, a the third record is never found.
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
    // Keeps the kind of the answer: a list becomes an empty list, a text an empty text, and an
    // absent answer stays absent.
    if (!answer)
        return std::nullopt;
    return answer->isStringArray() ? Answer::stringArray({}) : Answer::string(QString());
}

bool failWith(QString *error, const QString &message)
{
    // Returns false, so that a caller can tell the reason and fail in one statement. Without a
    // target the reason is dropped.
    if (error)
        *error = message;
    return false;
}

// Shared by the whole process and atomic, so that it can be set on one thread while another starts
// a conversion.
std::atomic<qint64> submissionDocumentBudget = PageRulesManager::MaxSubmissionDocumentBytes;

// One conversion: where a refusal is told, and the documents' bytes it may still hold.
struct Conversion
{
    QString *error = nullptr;
    PageRulesManager::RefusedAttachment *refused = nullptr;
    PdfHelper::CancelFlag cancelled;
    // Read once when the conversion starts; a later change of the budget does not reach a
    // conversion under way.
    qint64 documentBytesLeft = submissionDocumentBudget.load();
};

// The bytes of a document's data URI: what the kit holds of it once converted.
qint64 dataUriBytes(qint64 documentBytes)
{
    // Base64 writes four characters for each started group of three bytes. For 10 bytes that is
    // (10 + 2) / 3 = 4 groups, so 16 characters, and 44 with the 28 of the prefix.
    return PdfDataPrefixBytes + (documentBytes + 2) / 3 * 4;
}

// The public entry points each set up one Conversion and enter this chain at their own level:
// questionnaire, page, list of files, file. It is passed down by reference, so all levels draw on
// the same budget and report to the same place, and a refusal at the bottom ends the whole call.
std::optional<QuestionnaireDataModel> convertQuestionnaire(
    const QuestionnaireDataModel &delivered, const QuestionnaireDataModel &edited, Conversion &conversion);
std::optional<QuestionnairePageModel> convertPage(
    const QuestionnairePageModel &delivered, const QuestionnairePageModel &edited, Conversion &conversion);
std::optional<QList<Answer::Text>> convertFiles(const QList<Answer::Text> &answers, Conversion &conversion);
bool convertFile(const QString &answer, std::optional<QByteArray> &replacement, Conversion &conversion);

} // namespace

void PageRulesManager::setSubmissionDocumentBudget(qint64 bytes)
{
    // Zero or a negative number brings back the default budget.
    submissionDocumentBudget = bytes > 0 ? bytes : MaxSubmissionDocumentBytes;
}

PageRulesManager::FileKind PageRulesManager::fileKindForExtension(const QString &extension)
{
    // Whatever is not listed counts as a document, an empty extension included, and convertFile
    // then puts it through the PDF rewrite. "JPG" gives image, "txt" gives document.
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mov") || lower == QLatin1String("mp4"))
        return FileKind::video;
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg") || lower == QLatin1String("png"))
        return FileKind::image;
    return FileKind::document;
}

std::optional<QList<QuestionnaireDataModel>> PageRulesManager::convertAnswersForSubmission(
    const QList<QuestionnaireDataModel> &delivered, const QList<QuestionnaireDataModel> &edited, QString *error,
    RefusedAttachment *refused, const PdfHelper::CancelFlag &cancelled)
{
    // The whole submission's documents count against one budget.
    Conversion conversion { error, refused, cancelled };
    // The delivered list sets the order and the number of questionnaires. One without an edited
    // counterpart stays as delivered, and an edited one that was not delivered is left out.
    QList<QuestionnaireDataModel> converted = delivered;
    // The index wants an optional list; this named copy shares its records with `edited` and
    // outlives the index that points into it.
    const std::optional<QList<QuestionnaireDataModel>> editedList = edited;
    const FirstByKey<QuestionnaireDataModel> editedByHash(editedList, &QuestionnaireDataModel::questionnaireHash);
    for (qsizetype index = 0; index < converted.size(); ++index) {
        const QuestionnaireDataModel *counterpart = editedByHash.find(converted.at(index).questionnaireHash);
        if (!counterpart)
            continue;
        std::optional<QuestionnaireDataModel> questionnaire
            = convertQuestionnaire(converted.at(index), *counterpart, conversion);
        // All or nothing: one refused attachment gives up the questionnaires converted so far too.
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
    // Called on its own, this starts with a full budget and a default cancel flag.
    Conversion conversion { error, refused, {} };
    return convertQuestionnaire(delivered, edited, conversion);
}

std::optional<QuestionnairePageModel> PageRulesManager::convertPageAnswers(const QuestionnairePageModel &delivered,
    const QuestionnairePageModel &edited, QString *error, RefusedAttachment *refused)
{
    Conversion conversion { error, refused, {} };
    return convertPage(delivered, edited, conversion);
}

std::optional<QList<Answer::Text>> PageRulesManager::convertFileAnswers(
    const QList<Answer::Text> &answers, QString *error, RefusedAttachment *refused)
{
    Conversion conversion { error, refused, {} };
    return convertFiles(answers, conversion);
}

bool PageRulesManager::convertFileAnswer(
    const QString &answer, std::optional<QByteArray> &replacement, QString *error, RefusedAttachment *refused)
{
    Conversion conversion { error, refused, {} };
    return convertFile(answer, replacement, conversion);
}

namespace {

std::optional<QuestionnaireDataModel> convertQuestionnaire(
    const QuestionnaireDataModel &delivered, const QuestionnaireDataModel &edited, Conversion &conversion)
{
    // Only pages are taken over from the edited questionnaire; its other fields stay as delivered.
    QuestionnaireDataModel converted = delivered;
    if (!converted.pages)
        return converted;
    const FirstByKey<QuestionnairePageModel> editedByKey(edited.pages, &QuestionnairePageModel::pageUniqueKey);
    for (QuestionnairePageModel &page : *converted.pages) {
        const QuestionnairePageModel *counterpart = editedByKey.find(page.pageUniqueKey);
        if (!counterpart)
            continue;
        std::optional<QuestionnairePageModel> merged = convertPage(page, *counterpart, conversion);
        if (!merged)
            return std::nullopt;
        page = std::move(*merged);
    }
    return converted;
}

std::optional<QuestionnairePageModel> convertPage(
    const QuestionnairePageModel &delivered, const QuestionnairePageModel &edited, Conversion &conversion)
{
    QuestionnairePageModel converted = delivered;
    if (!converted.questions)
        return converted;
    const FirstByKey<QuestionModel> editedByKey(edited.questions, &QuestionModel::uniqueKey);
    for (QuestionModel &question : *converted.questions) {
        const QuestionModel *counterpart = editedByKey.find(question.uniqueKey);
        // An unmatched page keeps its delivered answers, but a question missing from a matched
        // page loses its own. If the edited page has no question list at all, that empties every
        // question on it.
        if (!counterpart) {
            question.answer = emptied(question.answer);
            continue;
        }
        // The edited question replaces the delivered one as a whole, not just its answer; its
        // position on the page stays the delivered one.
        QuestionModel taken = *counterpart;
        // Selected options win over whatever answer the question carried. With the hashes a and b
        // a "select" question answers "a" and other types answer [a, b]; with no options chosen
        // they give an empty text and an empty list. An option without a hash counts as an empty
        // text.
        if (taken.selectedOptions) {
            QStringList hashes;
            for (const Option &option : *taken.selectedOptions)
                hashes.append(option.optionHashID.value_or(QString()));
            if (taken.questionType == QLatin1String("select"))
                taken.answer = Answer::string(hashes.value(0));
            else
                taken.answer = Answer::stringArray(hashes);
        }
        // Comes after the options step, so it works on the answer that step may have set.
        if (taken.questionType == QLatin1String("file") && taken.answer && taken.answer->isStringArray()) {
            std::optional<QList<Answer::Text>> files = convertFiles(taken.answer->entries(), conversion);
            if (!files)
                return std::nullopt;
            taken.answer = Answer::textArray(std::move(*files));
        }
        question = std::move(taken);
    }
    return converted;
}

std::optional<QList<Answer::Text>> convertFiles(const QList<Answer::Text> &answers, Conversion &conversion)
{
    // Gives one entry for each entry taken in, in the same order. A refused file gives up the
    // whole list, not just its own entry.
    QList<Answer::Text> converted;
    converted.reserve(answers.size());
    for (const Answer::Text &answer : answers) {
        // Only a text can name a file; bytes are a document converted already.
        const QString *text = std::get_if<QString>(&answer);
        std::optional<QByteArray> replacement;
        if (text && !convertFile(*text, replacement, conversion))
            return std::nullopt;
        if (replacement)
            converted.append(std::move(*replacement));
        else
            converted.append(answer);
    }
    return converted;
}

bool convertFile(const QString &answer, std::optional<QByteArray> &replacement, Conversion &conversion)
{
    // True with no replacement means the answer goes out as it came, true with one means the
    // replacement goes out instead, and false means the file was refused. The reset keeps a value
    // left from an earlier call from being taken for a result.
    replacement.reset();
    if (!QuestionnaireChecks::isFileUrl(answer))
        return true;
    const QUrl url(answer, QUrl::StrictMode);
    if (!url.isValid())
        return true;
    // Pictures and recorded videos go as their file URL; only documents are re-written.
    if (PageRulesManager::fileKindForExtension(QFileInfo(url.path()).suffix()) != PageRulesManager::FileKind::document)
        return true;
    // Only files the kit itself imported are ever read; any other file URL is sent as it came.
    const std::optional<QString> path = QuestionnaireChecks::storeFilePath(answer);
    if (!path)
        return true;
    const QString name = PrivateFileStore::shared().shownName(*path);
    // Reports a refusal in two forms: the record carries the shown name, the verdict and whether
    // that verdict is final, while the error text names the file as it is stored. It returns
    // false, ready to be handed on.
    const auto refuse = [&](PdfRewrite::Verdict verdict, bool decided, const QString &why) {
        if (conversion.refused)
            *conversion.refused = { name, verdict, decided };
        return failWith(conversion.error, QStringLiteral("Attachment %1 %2").arg(QFileInfo(*path).fileName(), why));
    };
    // The bytes and digest the pick kept, or the file read and digested now.
    std::optional<PdfHelper::Document> document = PdfTools::keptStoreDocument(*path);
    // Filled only when no kept document was found, so exactly one of the two is set when the
    // rewrite below chooses between them.
    std::optional<QByteArray> bytes;
    if (!document) {
        QString reason;
        bytes = PrivateFileStore::shared().readFile(*path, &reason);
        if (!bytes)
            return refuse(PdfRewrite::Verdict::unreadable, true, QStringLiteral("unreadable: %1").arg(reason));
    }
    // Re-written by the kit's PDF helper, in a bounded process of its own, whatever it was
    // judged when picked: what it refuses is not sent. What it answers is within a bound of the
    // document's size, and the submission's documents together, as the data URIs the kit
    // holds, within one budget.
    PdfHelper::Rewritten rewritten = document ? PdfHelper::rewrite(*document, conversion.cancelled)
                                              : PdfHelper::rewrite(*bytes, conversion.cancelled);
    // The source is let go before the Base64 text is built, so that this function does not hold
    // source, rewritten PDF and data URI all at once.
    document.reset();
    bytes.reset();
    // No decision is not a judgement of the document. It is refused for now with `decided` false,
    // so that the caller can tell it from a file that was found unusable.
    if (!rewritten.decided)
        return refuse(rewritten.verdict, false, QStringLiteral("could not be checked now"));
    // The encoded size is worked out before encoding, so a document over the budget is never
    // encoded. With 100 bytes left, a PDF of 54 bytes needs 28 + 72 = 100 and still fits; one of
    // 60 needs 108 and is refused.
    if (!rewritten.pdf || dataUriBytes(rewritten.pdf->size()) > conversion.documentBytesLeft) {
        // A PDF that is present here can only have failed the budget check, so it is reported as
        // too large whatever verdict came with it.
        const bool tooLarge = rewritten.pdf || rewritten.verdict == PdfRewrite::Verdict::tooLarge;
        return refuse(tooLarge ? PdfRewrite::Verdict::tooLarge : rewritten.verdict, true,
            tooLarge ? QStringLiteral("is no usable PDF: PDF over the limits")
                     : QStringLiteral("is no usable PDF: no readable PDF"));
    }
    replacement = ImageTools::documentProofDataUri(*rewritten.pdf);
    rewritten.pdf.reset();
    // Charged only on success and with the real length of the URI; the next document of the same
    // conversion is measured against what is left.
    conversion.documentBytesLeft -= replacement->size();
    return true;
}

} // namespace

} // namespace NimbraPro
