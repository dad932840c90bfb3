/*
 * Text utilities: HTML to plain text, JSON text to a dictionary, country code to flag emoji, and
 * the last part of a slash-separated text. Each works on its arguments alone and keeps no state.
 */
#include "TextHelpers.h"

#include "NimbraPro/platform/HtmlText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

namespace NimbraPro {

QString htmlToString(const QString &text)
{
    return htmlToPlainText(text);
}

std::optional<QVariantMap> toJSONDictionary(
    const QString &text, std::optional<JSONError> *error, QJsonParseError *parseError)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError documentError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &documentError);
    if (documentError.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object().toVariantMap();
        if (error)
            *error = JSONError::notNSDictionary;
        return std::nullopt;
    }
    // The document reader takes objects and arrays only; a bare number, text or literal is
    // still valid JSON and must count as "no object" rather than as a parse error.
    QJsonParseError fragmentError;
    // Wrapping in brackets lets a bare value parse: 5 becomes [5]. The size check refuses empty
    // text, which gives [], and "1,2", which gives two elements.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &fragmentError);
    if (fragmentError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        if (error)
            *error = JSONError::notNSDictionary;
        return std::nullopt;
    }
    // Reports the error of the first parse, whose offset fits the caller's text without the added
    // bracket. `error` is left untouched here, which tells this case from notNSDictionary.
    if (parseError)
        *parseError = documentError;
    return std::nullopt;
}

std::optional<QString> flagEmoji(const QString &code)
{
    QString lowered = code.toLower();
    // The code "an" is shown with the flag of "nl".
    if (lowered == QLatin1String("an"))
        lowered = QStringLiteral("nl");
    qsizetype characters = 0;
    if (!lowered.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
        while (finder.toNextBoundary() != -1)
            ++characters;
    }
    if (characters != 2)
        return std::nullopt;
    const QList<uint> scalars = lowered.toUcs4();
    QList<char32_t> flag;
    for (const uint scalar : scalars) {
        if (scalar > 0x7A)
            return std::nullopt;
        // Shifts a letter to its regional indicator symbol; two of them form a flag. For "us",
        // 0x75 gives 0x1F1FA and 0x73 gives 0x1F1F8.
        flag.append(char32_t(scalar - 0x61 + 0x1F1E6));
    }
    return QString::fromUcs4(flag.constData(), flag.size());
}

QString lastComponentAfterSlash(const QString &text)
{
    // Text without a slash comes back whole, and text ending in one gives "".
    return text.section(QLatin1Char('/'), -1);
}

} // namespace NimbraPro
