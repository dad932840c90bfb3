/*
 * Turns HTML into plain text with link ranges and shows such text in a label. htmlToLinkedText()
 * lets QTextDocument parse the markup, then carries a link number for each character through
 * filtering and trimming, so the ranges fit the final text. LinkedTextLabel writes new markup from
 * that text with link indexes in place of addresses; a click brings the index back to
 * activateLink(), which hands the URL to UrlOpener.
 */
#include "HtmlText.h"

#include "UrlOpener.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace NimbraPro {

namespace {
// A document that never loads what the HTML points at: neither itself, nor through a
// resource provider that the application may have installed for all documents.
class OfflineTextDocument final : public QTextDocument
{
public:
    OfflineTextDocument()
    {
        setResourceProvider([](const QUrl &) { return QVariant(); });
    }

protected:
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

bool startsMarkup(QChar next)
{
    return (next >= QLatin1Char('a') && next <= QLatin1Char('z'))
        || (next >= QLatin1Char('A') && next <= QLatin1Char('Z')) || next == QLatin1Char('/')
        || next == QLatin1Char('!') || next == QLatin1Char('?');
}

// As in HTML, a "<" that cannot open a tag ("a < 5", "<3") is text; Qt's parser would
// swallow what follows it.
QString escapeStrayLessThan(const QString &html)
{
    QString escaped;
    escaped.reserve(html.size());
    for (qsizetype index = 0; index < html.size(); ++index) {
        const QChar character = html.at(index);
        // In "<b>x</b> < 5" only the last sign is escaped, since a letter follows the first and a
        // slash the second. A sign at the very end counts as text too.
        if (character == QLatin1Char('<') && (index + 1 >= html.size() || !startsMarkup(html.at(index + 1))))
            escaped += QLatin1String("&lt;");
        else
            escaped += character;
    }
    return escaped;
}
} // namespace

QString htmlToPlainText(const QString &html)
{
    return htmlToLinkedText(html).text;
}

namespace {
// What QTextDocument::toPlainText() makes of the document's separators and spaces.
QChar plainCharacter(QChar character)
{
    // One character in gives one character out, which keeps the text and its list of link numbers
    // in step.
    switch (character.unicode()) {
    case 0xfdd0: // beginning of a frame (tables)
    case 0xfdd1: // end of a frame
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
        return QLatin1Char('\n');
    case QChar::Nbsp:
        return QLatin1Char(' ');
    default:
        return character;
    }
}
} // namespace

LinkedText htmlToLinkedText(const QString &html)
{
    if (html.isEmpty())
        return {};
    OfflineTextDocument document;
    document.setHtml(escapeStrayLessThan(html));
    // Raw text keeps one character for each document position, so fragment positions can index it
    // directly.
    const QString raw = document.toRawText();

    // The link of every character (-1: none), found from the anchors of the fragments.
    QList<QUrl> urls;
    QList<int> linkOf(raw.size(), -1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QTextCharFormat format = part.charFormat();
            if (!format.isAnchor() || format.anchorHref().trimmed().isEmpty())
                continue;
            const QUrl url(format.anchorHref().trimmed());
            // Formatting inside a link splits it into fragments: a link "ab" with a bold "b" has
            // fragments at 0 and 1, and the second finds its own URL at position 0 and adds no
            // entry. The same address after unlinked text gets a new one.
            if (urls.isEmpty() || urls.last() != url || linkOf.value(part.position() - 1, -1) != urls.size() - 1)
                urls.append(url);
            for (int position = part.position(); position < part.position() + part.length() && position < raw.size();
                 ++position)
                linkOf[position] = int(urls.size() - 1);
        }
    }

    // Plain characters without image placeholders; then the line breaks at both ends go.
    QString text;
    QList<int> textLinks;
    text.reserve(raw.size());
    textLinks.reserve(raw.size());
    for (qsizetype index = 0; index < raw.size(); ++index) {
        // Skipped in both lists, so a link around nothing but an image yields no range, and linked
        // text on both sides of an image joins into one.
        if (raw.at(index) == QChar::ObjectReplacementCharacter)
            continue;
        text += plainCharacter(raw.at(index));
        textLinks.append(linkOf.at(index));
    }
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('\n'))
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == QLatin1Char('\n'))
        --end;

    LinkedText result;
    result.text = text.mid(start, end - start);
    for (qsizetype index = start; index < end; ++index) {
        const int link = textLinks.at(index);
        if (link < 0)
            continue;
        // Ranges count from the trimmed start. For a raw "\nGo here" with "here" linked, start is
        // 1 and the link covers 4 to 7, which gives start 3 and length 4 in "Go here".
        if (!result.links.isEmpty() && index > start && textLinks.at(index - 1) == link)
            ++result.links.last().length;
        else
            result.links.append(TextLink { index - start, 1, urls.at(link) });
    }
    return result;
}

std::optional<QUrl> LinkedText::linkAt(qsizetype position) const
{
    for (const TextLink &link : links) {
        // The end is exclusive: the position just behind a link does not belong to it.
        if (position >= link.start && position < link.start + link.length)
            return link.url;
    }
    return std::nullopt;
}

bool LinkedText::openLinkAt(qsizetype position) const
{
    const std::optional<QUrl> url = linkAt(position);
    return url && UrlOpener::shared().openLink(*url);
}

LinkedTextLabel::LinkedTextLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // With this off, QLabel emits linkActivated instead of opening the reference itself.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, [this](const QString &reference) {
        bool isNumber = false;
        const int index = reference.mid(1).toInt(&isNumber);
        // Only references of the form render() writes, such as "#2", are followed.
        if (reference.startsWith(QLatin1Char('#')) && isNumber)
            activateLink(index);
    });
}

void LinkedTextLabel::setLinkedText(const LinkedText &text)
{
    m_text = text;
    render();
}

void LinkedTextLabel::setLinkColor(const QColor &color)
{
    m_linkColor = color;
    render();
}

bool LinkedTextLabel::activateLink(int index)
{
    // The index comes out of markup, so it is checked against the links held now.
    if (index < 0 || index >= m_text.links.size())
        return false;
    return UrlOpener::shared().openLink(m_text.links.at(index).url);
}

void LinkedTextLabel::render()
{
    // Markup of our own around escaped text; links refer to their index, never to the address.
    const auto escaped
        = [](const QString &part) { return part.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")); };
    const QString style
        = m_linkColor.isValid() ? QStringLiteral(" style=\"color:%1\"").arg(m_linkColor.name()) : QString();
    QString html;
    qsizetype position = 0;
    // Relies on links being in text order without overlap, as htmlToLinkedText() produces them;
    // `position` is the end of what has been written.
    for (int index = 0; index < m_text.links.size(); ++index) {
        const TextLink &link = m_text.links.at(index);
        html += escaped(m_text.text.mid(position, link.start - position));
        const QString label = escaped(m_text.text.mid(link.start, link.length));
        // A link that is not allowed stays as plain text but still uses up its index, so the
        // numbers in the markup match m_text.links. Style and label go in with one arg() call, so
        // a "%3" in the label is not taken for a placeholder.
        if (UrlOpener::isAllowedLink(link.url))
            html += QStringLiteral("<a href=\"#%1\"%2>%3</a>").arg(index).arg(style, label);
        else
            html += label;
        position = link.start + link.length;
    }
    html += escaped(m_text.text.mid(position));
    // Rich text would otherwise collapse runs of spaces; pre-wrap keeps them and still wraps
    // lines.
    setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>"));
}

} // namespace NimbraPro
