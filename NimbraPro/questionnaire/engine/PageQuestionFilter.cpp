/*
 * Prepares a page's questions and evaluates rule conditions. One group of functions filters
 * questions by type and orders them by id; randomCharacters() draws an id from a given alphabet.
 * For a condition, expectedAnswers() turns either form of expected answer into a list of texts,
 * which compareAnswers() can then match against the user's answers.
 */
#include "PageQuestionFilter.h"

#include "NimbraPro/platform/Crypto.h"

#include <algorithm>

namespace NimbraPro::PageQuestionFilter {

const QStringList &supportedQuestionTypes()
{
    static const QStringList types { QStringLiteral("float"), QStringLiteral("number"), QStringLiteral("email"),
        QStringLiteral("select"), QStringLiteral("radio"), QStringLiteral("range"), QStringLiteral("datetime"),
        QStringLiteral("textarea"), QStringLiteral("multi_select"), QStringLiteral("countries_list"),
        QStringLiteral("file"), QStringLiteral("text") };
    return types;
}

QList<QuestionModel> filterSupportedQuestions(const QList<QuestionModel> &questions)
{
    const QStringList &types = supportedQuestionTypes();
    QList<QuestionModel> kept;
    kept.reserve(questions.size());
    for (const QuestionModel &question : questions) {
        // The match is case-sensitive, so "Text" is dropped, as is a question without a type.
        if (question.questionType && types.contains(*question.questionType))
            kept.append(question);
    }
    return kept;
}

void sortByQuestionID(QList<QuestionModel> &questions)
{
    std::stable_sort(questions.begin(), questions.end(), [](const QuestionModel &left, const QuestionModel &right) {
        // Ids none, 3, 1 sort to 1, 3, none. Two missing ids give false both ways and so count as
        // equal, which keeps the ordering consistent for the sort.
        if (!left.qID || !right.qID)
            return left.qID.has_value() && !right.qID.has_value();
        return *left.qID < *right.qID;
    });
}

QString iterationAlphabet()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

std::optional<QString> randomCharacters(int count, const QString &alphabet)
{
    if (alphabet.isEmpty())
        return std::nullopt;
    QString characters;
    characters.reserve(count);
    for (int index = 0; index < count; ++index) {
        // The draw lies below the alphabet's size, so 62 characters give indexes 0 to 61. One
        // failed draw discards the whole text, so a short id is not returned.
        const std::optional<quint64> draw = Crypto::randomBelow(quint64(alphabet.size()));
        if (!draw)
            return std::nullopt;
        characters.append(alphabet.at(qsizetype(*draw)));
    }
    return characters;
}

QStringList expectedAnswers(const Question &condition)
{
    if (!condition.expectedAnswer)
        return {};
    if (condition.expectedAnswer->isString())
        return { condition.expectedAnswer->text() };
    QStringList names;
    // An unnamed element still adds an entry, since the number of entries decides how
    // compareAnswers() compares.
    for (const ExpectedAnswerElement &element : condition.expectedAnswer->elements())
        names.append(element.name.value_or(QString()));
    return names;
}

namespace {

// Texts that are canonically equivalent (a precomposed letter and its decomposed form) are
// the same text to the user who typed them.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QStringList canonical(const QStringList &texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.append(canonical(text));
    return result;
}

} // namespace

bool compareAnswers(const QStringList &answers, const QStringList &expected, const QString &questionOperator)
{
    const bool equality = questionOperator == QLatin1String("==");
    if (expected.size() == 1) {
        // Further answers are ignored here: "a", "b" against the single expected "a" meets "==".
        const QString first = answers.isEmpty() ? QString() : answers.first();
        // Comparing the match with `equality` inverts the result for other operators: a match
        // under "!=" gives true == false, so the condition is not met.
        return (canonical(first) == canonical(expected.first())) == equality;
    }
    // Two empty lists count as the same, so "==" holds when nothing is expected and nothing was
    // answered.
    bool same = answers.size() == expected.size();
    if (same) {
        // Sorting copies makes the order irrelevant but keeps duplicates significant: "b", "a"
        // equals "a", "b", while "a", "a" does not. Normalizing comes first so that equivalent
        // texts sort to the same place.
        QStringList sortedAnswers = canonical(answers);
        QStringList sortedExpected = canonical(expected);
        std::sort(sortedAnswers.begin(), sortedAnswers.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        same = sortedAnswers == sortedExpected;
    }
    return same == equality;
}

} // namespace NimbraPro::PageQuestionFilter
