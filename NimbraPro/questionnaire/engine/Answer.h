#pragma once

#include <QByteArray>
#include <QList>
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
    // One text of a list: as the cell wrote it, or Latin-1 bytes. A document converted for
    // sending is its data URI, megabytes of Base64, held as bytes and never widened to UTF-16.
    using Text = std::variant<QString, QByteArray>;
    // The text, a Latin-1 one widened (a copy: for what is shown and for tests).
    static QString widened(const Text &text);

    Answer() = default;
    static Answer string(const QString &text) { return Answer(text); }
    static Answer stringArray(const QStringList &texts);
    static Answer textArray(QList<Text> texts) { return Answer(std::move(texts)); }

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isStringArray() const { return std::holds_alternative<QList<Text>>(m_value); }
    // The text of a `string` answer (empty for a list).
    QString text() const;
    // The texts of a `stringArray` answer (empty for a text), Latin-1 ones widened.
    QStringList texts() const;
    // The texts of a `stringArray` answer as they are held (empty for a text).
    QList<Text> entries() const;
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
    explicit Answer(QList<Text> texts)
        : m_value(std::move(texts))
    { }

    std::variant<QString, QList<Text>> m_value;
};

} // namespace NimbraPro
