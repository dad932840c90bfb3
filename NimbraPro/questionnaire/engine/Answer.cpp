#include "Answer.h"

#include "JsonRecordReader.h"
#include "JsonRecordWriter.h"

namespace NimbraPro {

QString Answer::text() const
{
    const QString *text = std::get_if<QString>(&m_value);
    return text ? *text : QString();
}

QStringList Answer::texts() const
{
    const QStringList *texts = std::get_if<QStringList>(&m_value);
    return texts ? *texts : QStringList();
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
    const qsizetype depth = reader.pathDepth();
    const auto mismatch = [&] { return reader.replaceMismatch(depth, QStringLiteral("Expected String or [String]")); };
    switch (reader.peek()) {
    case JsonRecordReader::Token::String: {
        QString text;
        if (!reader.readRequiredString(text))
            return false;
        out = Answer(text);
        return true;
    }
    case JsonRecordReader::Token::Array: {
        QStringList texts;
        const bool ok = reader.readArray([&](qsizetype) {
            texts.emplaceBack();
            return reader.readRequiredString(texts.last());
        });
        if (!ok)
            return mismatch();
        out = Answer(texts);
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
    if (!answer)
        return;
    writer.key(key);
    if (answer->isString())
        writer.value(answer->text());
    else
        writer.value(answer->texts());
}

} // namespace NimbraPro
