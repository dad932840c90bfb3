/*
 * Checks a set-data body the way the service would and names the first problem found as a text.
 * The check walks from the body to its questionnaires, pages and questions, and a question with
 * file answers goes on to the data URL check. An empty text means "no problem" at each level, so a
 * caller passes on the first non-empty result and stops. The functions keep no state and leave the
 * body as it is.
 */
#include "QuestionnaireAnswers.h"

#include <QByteArray>
#include <QJsonArray>

namespace NimbraPro::Sim::QuestionnaireAnswers {

namespace {

// An empty list counts as a list of texts, because all_of is true when there is nothing to test.
// An answer of [] therefore passes here and is treated as emptied later.
bool isTextList(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray list = value.toArray();
    return std::all_of(list.begin(), list.end(), [](const QJsonValue &entry) { return entry.isString(); });
}

// Keeps one entry per option in the delivered order; an option without a hash gives an empty text
// instead of being dropped, so positions still line up.
QStringList optionHashes(const QJsonArray &options)
{
    QStringList hashes;
    for (const QJsonValue &option : options)
        hashes.append(option.toObject().value("option_hash_id").toString());
    return hashes;
}

QString problemWithDataUrl(const QString &entry)
{
    static const QLatin1String image("data:image/png;base64,");
    static const QLatin1String pdf("data:application/pdf;base64,");
    const bool isPdf = entry.startsWith(pdf);
    if (!isPdf && !entry.startsWith(image))
        return QStringLiteral("a file is neither an image nor a PDF data URL");
    // Cuts off the prefix that matched, leaving the Base64 part. An entry reaches this line with
    // one of the two prefixes, so the PDF flag is enough to choose the length.
    const QByteArray encoded = entry.mid(isPdf ? pdf.size() : image.size()).toLatin1();
    // Line breaks of the form CR LF are taken out first, since the strict option would otherwise
    // reject wrapped Base64 at the first break. Other characters outside the Base64 alphabet still
    // make the decoding fail.
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        QByteArray(encoded).replace("\r\n", ""), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray *decoded = result ? &result.decoded : nullptr;
    if (!decoded || decoded->isEmpty())
        return QStringLiteral("a file data URL holds no Base64 data");
    if (isPdf && !decoded->startsWith("%PDF-"))
        return QStringLiteral("a PDF data URL holds no PDF");
    // The content is judged by its first bytes: FF D8 opens a JPEG and 89 "PNG" a PNG. Either
    // passes under the PNG prefix.
    if (!isPdf && !decoded->startsWith("\xFF\xD8") && !decoded->startsWith("\x89PNG"))
        return QStringLiteral("an image data URL holds no image");
    return QString();
}

QString problemWithQuestion(const QJsonObject &question)
{
    const QString key = question.value("unique_key").toString();
    // A question without an "answer" member passes, even if it is marked as required; this checks
    // the shape of answers, not whether they are complete.
    if (!question.contains("answer"))
        return QString();
    const QJsonValue answer = question.value("answer");
    if (!answer.isString() && !isTextList(answer))
        return QStringLiteral("question %1: the answer is neither a text nor a list of texts").arg(key);
    const QString type = question.value("question_type").toString();
    // A question a rule took off the page goes with its answer emptied and the choices it was
    // delivered with: no choice to match.
    const bool emptied = answer.isString() ? answer.toString().isEmpty() : answer.toArray().isEmpty();
    if (question.value("selected_options").isArray() && !emptied) {
        // The order counts for lists: chosen hashes ["a", "b"] are matched by the answer ["a",
        // "b"] and not by ["b", "a"]. A "select" is compared with the first hash alone.
        const QStringList hashes = optionHashes(question.value("selected_options").toArray());
        if (type == QLatin1String("select")) {
            if (!answer.isString() || answer.toString() != hashes.value(0))
                return QStringLiteral("question %1: a choice is answered with its option's hash text").arg(key);
        } else if (!answer.isArray() || answer.toVariant().toStringList() != hashes) {
            return QStringLiteral("question %1: choices are answered with the list of their hashes").arg(key);
        }
    }
    if (type == QLatin1String("file") && answer.isArray()) {
        for (const QJsonValue &entry : answer.toArray()) {
            // Entries of another form are left unchecked, so a list may mix them with data URLs.
            // The first bad data URL ends the check.
            if (!entry.toString().startsWith(QLatin1String("data:")))
                continue;
            const QString problem = problemWithDataUrl(entry.toString());
            if (!problem.isEmpty())
                return QStringLiteral("question %1: %2").arg(key, problem);
        }
    }
    return QString();
}

} // namespace

QString problemWith(const QJsonObject &body, const QString &encryptedId)
{
    if (!body.value("encrypted_id").isString() || body.value("encrypted_id").toString() != encryptedId)
        return QStringLiteral("Unknown encrypted_id");
    if (!body.value("questionnaire").isArray())
        return QStringLiteral("questionnaire must be a list");
    for (const QJsonValue &questionnaire : body.value("questionnaire").toArray()) {
        if (!questionnaire.isObject() || !questionnaire.toObject().value("questionnaire_hash").isString())
            return QStringLiteral("every questionnaire needs its questionnaire_hash");
        // Missing "pages" or "questions" read as empty lists, so a questionnaire with just its
        // hash is accepted.
        for (const QJsonValue &page : questionnaire.toObject().value("pages").toArray()) {
            for (const QJsonValue &question : page.toObject().value("questions").toArray()) {
                const QString problem = problemWithQuestion(question.toObject());
                if (!problem.isEmpty())
                    return problem;
            }
        }
    }
    return QString();
}

} // namespace NimbraPro::Sim::QuestionnaireAnswers
