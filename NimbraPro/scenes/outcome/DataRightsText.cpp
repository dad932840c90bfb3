#include "DataRightsText.h"

#include "NimbraPro/core/HostLocalization.h"

#include <QList>
#include <algorithm>

namespace NimbraPro::DataRightsText {

Text build(const PhraseLookup &phrase, const QString &supportAddress)
{
    const QString first = phrase(QStringLiteral("1346"));
    const QString privacy = phrase(QStringLiteral("510"));
    const QString last = phrase(QStringLiteral("1348"));
    Text built;
    if (first.isEmpty() && privacy.isEmpty() && last.isEmpty())
        built.text = fixedText(FallbackText);
    else
        built.text = first + QLatin1Char(' ') + privacy + QLatin1Char(' ') + last;
    built.text += QLatin1Char(' ') + supportAddress;
    if (!privacy.isEmpty() && built.text.contains(privacy))
        built.privacyWords = privacy;
    if (!supportAddress.isEmpty())
        built.supportAddress = supportAddress;
    return built;
}

QString html(const Text &text, const QColor &linkColour)
{
    struct Range
    {
        qsizetype start;
        qsizetype length;
        const char *href;
    };
    QList<Range> ranges;
    if (!text.privacyWords.isEmpty())
        ranges.append({ text.text.indexOf(text.privacyWords), text.privacyWords.size(), PrivacyLink });
    if (!text.supportAddress.isEmpty())
        ranges.append({ text.text.indexOf(text.supportAddress), text.supportAddress.size(), SupportLink });
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });

    QString out;
    qsizetype position = 0;
    for (const Range &range : ranges) {
        if (range.start < position)
            continue; // overlapping words keep the first link
        out += text.text.mid(position, range.start - position).toHtmlEscaped();
        out += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                   .arg(QString::fromLatin1(range.href), linkColour.name(),
                       text.text.mid(range.start, range.length).toHtmlEscaped());
        position = range.start + range.length;
    }
    out += text.text.mid(position).toHtmlEscaped();
    return out;
}

Link linkKind(const QString &href)
{
    const qsizetype colon = href.indexOf(QLatin1Char(':'));
    const QString scheme = colon < 0 ? QString() : href.left(colon);
    if (scheme == QLatin1String("Privacy"))
        return Link::PrivacyPolicy;
    if (scheme == QLatin1String("support"))
        return Link::SupportMail;
    return Link::Other;
}

} // namespace NimbraPro::DataRightsText
