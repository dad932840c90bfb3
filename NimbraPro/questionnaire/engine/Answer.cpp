/*
 * Holds an answer as one text or a list of texts and moves it between memory and JSON. List
 * entries are UTF-16 texts or Latin-1 bytes; reading JSON yields only UTF-16 ones, while bytes
 * come in through textArray. The getters give an empty result for the other kind, so callers that
 * care must ask for the kind first.
 */
#include "Answer.h"

#include "JsonRecordReader.h"
#include "JsonRecordWriter.h"

namespace NimbraPro {

QString Answer::widened(const Text &text)
{
    if (const QByteArray *latin1 = std::get_if<QByteArray>(&text))
        return QString::fromLatin1(*latin1);
    return std::get<QString>(text);
}

Answer Answer::stringArray(const QStringList &texts)
{
    QList<Text> entries;
    entries.reserve(texts.size());
    for (const QString &text : texts)
        entries.append(text);
    return Answer(std::move(entries));
}

QString Answer::text() const
{
    const QString *text = std::get_if<QString>(&m_value);
    return text ? *text : QString();
}

QStringList Answer::texts() const
{
    QStringList texts;
    if (const QList<Text> *entries = std::get_if<QList<Text>>(&m_value)) {
        texts.reserve(entries->size());
        for (const Text &entry : *entries)
            texts.append(widened(entry));
    }
    return texts;
}

QList<Answer::Text> Answer::entries() const
{
    const QList<Text> *entries = std::get_if<QList<Text>>(&m_value);
    return entries ? *entries : QList<Text>();
}

QStringList Answer::asList() const
{
    return isString() ? QStringList { text() } : texts();
}

bool Answer::read(JsonRecordReader &reader, std::optional<Answer> &out)
{
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    // Noted before the list is entered, so that a bad element is reported at the answer itself:
    // for ["a", 5] the path in the error ends at the answer, without [1].
    const qsizetype depth = reader.pathDepth();
    const auto mismatch = [&] { return reader.replaceMismatch(depth, QStringLiteral("Expected String or [String]")); };
    switch (reader.peek()) {
    case JsonRecordReader::Token::String: {
        QString text;
        // The value is known to be a text here, so a failure can only be a syntax error, which
        // keeps its own message.
        if (!reader.readRequiredString(text))
            return false;
        out = Answer(text);
        return true;
    }
    case JsonRecordReader::Token::Array: {
        QStringList texts;
        const bool ok = reader.readArray([&](qsizetype) {
            // Filled in place; when an element fails, the partial list is dropped and `out` stays
            // as it was.
            texts.emplaceBack();
            return reader.readRequiredString(texts.last());
        });
        if (!ok)
            return mismatch();
        out = stringArray(texts);
        return true;
    }
    case JsonRecordReader::Token::Invalid:
        return reader.skipValue(); // reports the syntax error
    default:
        return mismatch();
    }
}

void Answer::write(JsonRecordWriter &writer, const char *key, const std::optional<Answer> &answer)
{
    // An absent answer leaves out the key as well, while an empty list is still written as [].
    if (!answer)
        return;
    writer.key(key);
    if (const QString *text = std::get_if<QString>(&answer->m_value)) {
        writer.value(*text);
        return;
    }
    writer.beginArray();
    for (const Text &entry : std::get<QList<Text>>(answer->m_value)) {
        // Bytes go to the writer as bytes, so a document's long data URI is not widened on its way
        // out.
        if (const QByteArray *latin1 = std::get_if<QByteArray>(&entry))
            writer.latin1Value(*latin1);
        else
            writer.value(std::get<QString>(entry));
    }
    writer.endArray();
}

} // namespace NimbraPro
