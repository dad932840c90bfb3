#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace NimbraPro {

// The plain text that labels show for a piece of server HTML: tags dropped, character
// references decoded, text content kept, line breaks for paragraphs, list items and <br>.
// Nothing the HTML references (images, style sheets, backgrounds) is ever loaded. Text
// without markup comes back with the same characters (runs of white space collapse as in
// HTML); leading and trailing line breaks are dropped. Main thread.
QString htmlToPlainText(const QString &html);

// A link inside a plain text: the characters [start, start + length) and where they point.
struct TextLink
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;

    bool operator==(const TextLink &) const = default;
};

// Plain text as htmlToPlainText gives it, with the ranges of the HTML's <a href> links.
struct LinkedText
{
    QString text;
    QList<TextLink> links; // in text order, not overlapping

    // The link under the character at `position`, if any.
    std::optional<QUrl> linkAt(qsizetype position) const;
    // Opens the link under `position` through the UrlOpener, which takes only https, http and
    // mailto; false when there is no link there or it was refused.
    bool openLinkAt(qsizetype position) const;
};

LinkedText htmlToLinkedText(const QString &html);

// A label for server text with links: the text is shown as plain text (nothing of the
// server's markup is interpreted again), the links that may be opened are coloured and
// underlined, and a tap on one goes through the UrlOpener.
class LinkedTextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkedTextLabel(QWidget *parent = nullptr);

    void setLinkedText(const LinkedText &text);
    const LinkedText &linkedText() const { return m_text; }
    void setLinkColor(const QColor &color);
    // What a tap on the link with this index does; false when refused.
    bool activateLink(int index);

private:
    void render();

    LinkedText m_text;
    QColor m_linkColor;
};

} // namespace NimbraPro
