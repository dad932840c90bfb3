#pragma once

#include "ExpectedAnswerElement.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace NimbraPro {

class JsonRecordReader;
class JsonRecordWriter;

// The expected answer of a rule condition: a list of elements whose names are the expected
// values (`expectedAnswerElementArray`), or one text (`string`).
class ExpectedAnswerUnion
{
public:
    ExpectedAnswerUnion() = default;
    static ExpectedAnswerUnion expectedAnswerElementArray(const QList<ExpectedAnswerElement> &elements)
    {
        return ExpectedAnswerUnion(elements);
    }
    static ExpectedAnswerUnion string(const QString &text) { return ExpectedAnswerUnion(text); }

    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isElementArray() const { return std::holds_alternative<QList<ExpectedAnswerElement>>(m_value); }
    QString text() const;
    QList<ExpectedAnswerElement> elements() const;

    // Reads an optional expected answer: null leaves it absent; a list of element objects, else
    // a text; anything else fails the reply with "Wrong type for ExpectedAnswerUnion".
    static bool read(JsonRecordReader &reader, std::optional<ExpectedAnswerUnion> &out);
    static void write(JsonRecordWriter &writer, const char *key, const std::optional<ExpectedAnswerUnion> &expected);

    bool operator==(const ExpectedAnswerUnion &) const = default;

private:
    explicit ExpectedAnswerUnion(const QList<ExpectedAnswerElement> &elements)
        : m_value(elements)
    { }
    explicit ExpectedAnswerUnion(const QString &text)
        : m_value(text)
    { }

    std::variant<QList<ExpectedAnswerElement>, QString> m_value;
};

} // namespace NimbraPro
