#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace NimbraPro {

// A text with one font and one colour over its whole length.
struct AttributedText
{
    QString text;
    QFont font;
    QColor color;
};

} // namespace NimbraPro
