/*
 * Turns a string with one style into Qt rich text and shows it on a label. attributedText() fills
 * in the style, and setAttributedText() gives the label the HTML that toHtml() builds through a
 * text document, which also escapes characters such as "<".
 */
#include "AppStrings.h"

#include <QLabel>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace NimbraPro {

QString AttributedString::toHtml() const
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(alignment);
    // LineDistanceHeight adds to the natural line height; at 0 the format is left untouched.
    if (lineSpacing > 0)
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat characters;
    characters.setFont(font);
    characters.setForeground(foregroundColor);
    // Every line of the text keeps the block's paragraph style.
    const QStringList lines = string.split(QLatin1Char('\n'));
    // The first line fills the block the document starts with, and later ones open their own:
    // "a\n\nb" gives three blocks, so the blank line survives.
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0)
            cursor.insertBlock(block, characters);
        cursor.insertText(lines.at(index), characters);
    }
    return document.toHtml();
}

void setAttributedText(QLabel *label, const AttributedString &text)
{
    if (!label)
        return;
    label->setTextFormat(Qt::RichText);
    // The label keeps its own vertical alignment, while its horizontal one is replaced by the
    // text's.
    label->setAlignment(text.alignment | (label->alignment() & Qt::AlignVertical_Mask));
    // An empty string skips toHtml(), which would return a whole HTML skeleton and leave the
    // label's text non-empty.
    label->setText(text.string.isEmpty() ? QString() : text.toHtml());
}

AttributedString AppStrings::attributedText(const QString &text, const QFont &font, Qt::Alignment alignment)
{
    AttributedString result;
    result.string = text;
    result.font = font;
    result.foregroundColor = Qt::black;
    result.alignment = alignment;
    result.lineSpacing = 2;
    return result;
}

} // namespace NimbraPro
