#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// The answer of a question: one text (`string`) or a list of texts (`stringArray`), as the
// question's cell wrote it. On the wire a JSON text or a JSON list of texts.
class Answer
{
public:
    Answer() = default;
    static Answer string(const QString &text) { return Answer(text); }
    static Answer stringArray(const QStringList &texts) { return Answer(texts); }

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isStringArray() const { return std::holds_alternative<QStringList>(m_value); }
    // The text of a `string` answer (empty for a list).
    QString text() const;
    // The texts of a `stringArray` answer (empty for a text).
    QStringList texts() const;
    // The answer as a list: a text gives a list of that one text.
    QStringList asList() const;

    // Reads an optional answer: null leaves it absent; a text or a list of texts; anything
    // else fails the reply with "Expected String or [String]".
    static bool read(JsonRecordReader &reader, std::optional<Answer> &out);
    static void write(JsonRecordWriter &writer, const char *key, const std::optional<Answer> &answer);

    bool operator==(const Answer &) const = default;

private:
    explicit Answer(const QString &text)
        : m_value(text)
    { }
    explicit Answer(const QStringList &texts)
        : m_value(texts)
    { }

    std::variant<QString, QStringList> m_value;
};

} // namespace NimbraPro
