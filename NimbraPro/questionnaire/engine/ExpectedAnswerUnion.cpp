/*
 * Holds an expected answer as a list of elements or as one text and carries it between JSON and
 * memory. read chooses the branch by the kind of the next value and write mirrors it, so each kind
 * comes back as itself. The getters give an empty result when the other kind is held.
 */
#include "ExpectedAnswerUnion.h"

#include "JsonRecordReader.h"
#include "JsonRecordWriter.h"

namespace NimbraPro {

QString ExpectedAnswerUnion::text() const
{
    const QString *text = std::get_if<QString>(&m_value);
    return text ? *text : QString();
}

QList<ExpectedAnswerElement> ExpectedAnswerUnion::elements() const
{
    const auto *elements = std::get_if<QList<ExpectedAnswerElement>>(&m_value);
    return elements ? *elements : QList<ExpectedAnswerElement>();
}

bool ExpectedAnswerUnion::read(JsonRecordReader &reader, std::optional<ExpectedAnswerUnion> &out)
{
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    // Taken before the list is entered, so that a failure further down, say at [1].name, is
    // reported at the expected answer itself.
    const qsizetype depth = reader.pathDepth();
    const auto mismatch
        = [&] { return reader.replaceMismatch(depth, QStringLiteral("Wrong type for ExpectedAnswerUnion")); };
    switch (reader.peek()) {
    case JsonRecordReader::Token::Array: {
        QList<ExpectedAnswerElement> elements;
        const bool ok = reader.readArray([&](qsizetype) {
            elements.emplaceBack();
            return ExpectedAnswerElement::decode(reader, elements.last());
        });
        if (!ok)
            return mismatch();
        out = ExpectedAnswerUnion(elements);
        return true;
    }
    case JsonRecordReader::Token::String: {
        QString text;
        // The kind was checked already, so only a syntax error can fail here, and its message is
        // kept.
        if (!reader.readRequiredString(text))
            return false;
        out = ExpectedAnswerUnion(text);
        return true;
    }
    case JsonRecordReader::Token::Invalid:
        return reader.skipValue(); // reports the syntax error
    default:
        return mismatch();
    }
}

void ExpectedAnswerUnion::write(
    JsonRecordWriter &writer, const char *key, const std::optional<ExpectedAnswerUnion> &expected)
{
    if (!expected)
        return;
    writer.key(key);
    // A default-made object holds the variant's first kind, an empty element list, and is
    // therefore written as [] and not as an empty text.
    if (expected->isString()) {
        writer.value(expected->text());
        return;
    }
    writer.beginArray();
    for (const ExpectedAnswerElement &element : expected->elements())
        element.encode(writer);
    writer.endArray();
}

} // namespace NimbraPro
