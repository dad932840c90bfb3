#include "HtmlText.h"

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
    return (next >= QLatin1Char('a') && next <= QLatin1Char('z')) || (next >= QLatin1Char('A') && next <= QLatin1Char('Z'))
        || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?');
}

// As in HTML, a "<" that cannot open a tag ("a < 5", "<3") is text; Qt's parser would
// swallow what follows it.
QString escapeStrayLessThan(const QString &html)
{
    QString escaped;
    escaped.reserve(html.size());
    for (qsizetype index = 0; index < html.size(); ++index) {
        const QChar character = html.at(index);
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
    if (html.isEmpty())
        return html;
    OfflineTextDocument document;
    document.setHtml(escapeStrayLessThan(html));
    QString text = document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter); // placeholders of images
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('\n'))
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return text.mid(start, end - start);
}

} // namespace NimbraPro
