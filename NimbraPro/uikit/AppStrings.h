#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace NimbraPro {

// A text with one font, one colour, one alignment and one line spacing over its whole length.
struct AttributedString
{
    QString string;
    QFont font;
    QColor foregroundColor;
    Qt::Alignment alignment = Qt::AlignLeft;
    double lineSpacing = 0; // extra points between lines

    int length() const { return int(string.size()); }
    // Rich text that draws the string with these attributes.
    QString toHtml() const;
};

// Shows an attributed string on a label (rich text, with the string's alignment).
void setAttributedText(QLabel *label, const AttributedString &text);

class AppStrings
{
public:
    // The text in `font`, black, with line spacing 2 and `alignment`. Callers that want
    // another colour set the label's text colour afterwards.
    static AttributedString attributedText(const QString &text, const QFont &font, Qt::Alignment alignment);
};

} // namespace NimbraPro
