/*
 * Works out what the upload screen shows as plain data: which instruction block, with which phrase
 * ids and picture names, and how its two-tone text lines are cut up. The screen asks for a block
 * layout by service and fills its labels and pictures from it by position. Styled lines go through
 * styledRuns, which cuts a text by the parts found in it, and then runsToHtml, which makes rich
 * text a label can draw. Apart from the phrases, fonts and colours of the app's settings, nothing
 * here depends on earlier calls.
 */
#include "UploadProofLayout.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"

#include <QCoreApplication>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace NimbraPro::UploadProofLayout {

namespace {

// Matches the 40 x 40 picture views that the screen's instruction rows use.
constexpr double IllustrationPoints = 40;

// Counts from 1, so ("passport", 5) gives "passport1" to "passport5".
QStringList numbered(const char *prefix, int count)
{
    QStringList names;
    for (int number = 1; number <= count; ++number)
        names.append(QLatin1String(prefix) + QString::number(number));
    return names;
}

// The document block's pictures by document type; other types keep the layout's own, the
// ID-card set.
QStringList documentImages(DocumentType type)
{
    switch (type) {
    case DocumentType::passport:
        return numbered("passport", 5);
    case DocumentType::drivingLicense:
        return numbered("drivinglicense", 5);
    case DocumentType::creditOrDebitCard:
        return numbered("creditcard", 5);
    default:
        return numbered("docInst", 5);
    }
}

} // namespace

BlockLayout blockLayout(const ServiceModel *service, bool faceWithoutRealPerson)
{
    // Stays empty for a service without a type, which then matches none of the comparisons below
    // and ends in the consent block.
    const std::optional<ServiceType> type = service ? service->service : std::nullopt;
    BlockLayout layout;
    if (!service || type == ServiceType::document || type == ServiceType::documentTwo) {
        layout.block = Block::document;
        layout.phraseIds = { "2797", "7620", "3469", "3468", "3592" };
        layout.imageNames = documentImages(service ? service->verificationDocType : DocumentType::idCard);
        return layout;
    }
    // From here on `service` is not null: the branch above has already returned for a missing one.
    if (type == ServiceType::address) {
        switch (service->verificationDocType) {
        case DocumentType::idCard:
        case DocumentType::passport:
        case DocumentType::drivingLicense:
            layout.block = Block::address;
            layout.phraseIds = { "2797", "7620", "3468", "3592" };
            layout.imageNames = numbered(service->verificationDocType == DocumentType::idCard ? "adressid"
                    : service->verificationDocType == DocumentType::passport                  ? "addresssPassport"
                                                                                              : "addressDrriLic",
                4);
            return layout;
        // Any other document type proves the address without being an identity document, so it
        // gets the two-line block and the issue date.
        default:
            layout.block = Block::addressAny;
            layout.phraseIds = { "7617", "7622" };
            layout.imageNames = numbered("address", 2);
            layout.showsIssueDate = true;
            return layout;
        }
    }
    layout.block = Block::common;
    layout.showsInfoView = false;
    if (type == ServiceType::face) {
        layout.phraseIds = { "2963", "2964", "2965" };
        layout.imageNames = faceWithoutRealPerson
            ? QStringList { "face_instruction_one", "face_instruction_two", "face_instruction_three" }
            : numbered("faceInst", 3);
        return layout;
    }
    // What is left, consent among it, shares the common block with face and differs only in its
    // phrases and pictures.
    layout.phraseIds = { "2499", "3469", "7619" };
    layout.imageNames = numbered("consent", 3);
    return layout;
}

QList<TextRun> styledRuns(const QString &text, const QList<PartStyle> &parts)
{
    // The style of every character: the index of the part that covers it, or -1.
    std::vector<int> styleAt(std::size_t(text.size()), -1);
    // Later parts overwrite the marks of earlier ones. For "Max 20 MB" with the parts "Max" and "
    // 20 MB", the first three characters are marked 0 and the other six 1, which gives two runs.
    for (int index = 0; index < parts.size(); ++index) {
        const QString &part = parts.at(index).part;
        // An empty part would be found at position 0, so it is ruled out before the search.
        const qsizetype start = part.isEmpty() ? -1 : text.indexOf(part);
        if (start < 0)
            continue;
        for (qsizetype position = start; position < start + part.size(); ++position)
            styleAt[std::size_t(position)] = index;
    }
    QList<TextRun> runs;
    qsizetype runStart = 0;
    // Runs up to and including text.size(), since the last run is only closed one step past the
    // last character. An empty text never enters the loop and gives no runs.
    for (qsizetype position = 1; position <= text.size(); ++position) {
        if (position < text.size() && styleAt[std::size_t(position)] == styleAt[std::size_t(runStart)])
            continue;
        TextRun run;
        run.text = text.mid(runStart, position - runStart);
        if (const int style = styleAt[std::size_t(runStart)]; style >= 0) {
            run.font = parts.at(style).font;
            run.color = parts.at(style).color;
        }
        runs.append(run);
        runStart = position;
    }
    return runs;
}

QString runsToHtml(const QList<TextRun> &runs)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    for (const TextRun &run : runs) {
        // A fresh format for each run, so the font or colour of one run does not carry over into
        // the next.
        QTextCharFormat format;
        if (run.font)
            format.setFont(*run.font);
        if (run.color)
            format.setForeground(*run.color);
        cursor.insertText(run.text, format);
    }
    return document.toHtml();
}

QList<TextRun> maxSizeRuns(const QString &maxSizeText)
{
    // Both parts are searched in the given text, so they must match its wording, the translated
    // "20 MB" with its leading space included; a part that differs stays unstyled.
    return styledRuns(maxSizeText,
        { { phraseText(QStringLiteral("3671")), bundleFont(QStringLiteral("Exo-Regular"), 12),
              secondaryHeadingColor.value_or(QColor(Qt::gray)) },
            { QLatin1Char(' ') + QCoreApplication::translate("Nimbra", "20 MB"),
                bundleFont(QStringLiteral("Exo-Medium"), 12), primaryHeadingColor.value_or(QColor(Qt::black)) } });
}

QList<TextRun> issueDateRuns()
{
    const QString caption = phraseText(QStringLiteral("3703")) + QLatin1Char(':');
    const QString value = phraseText(QStringLiteral("7616"));
    // The space between caption and value belongs to neither part and becomes a run of its own
    // without a style.
    return styledRuns(caption + QLatin1Char(' ') + value,
        { { caption, bundleFont(QStringLiteral("Exo-Regular"), 12), secondaryHeadingColor.value_or(QColor(Qt::gray)) },
            { value, bundleFont(QStringLiteral("Exo-Medium"), 14), primaryHeadingColor.value_or(QColor(Qt::black)) } });
}

QImage illustration(const QString &name)
{
    return AppAssetsConfiguration::bundleImage(name).at(QSizeF(IllustrationPoints, IllustrationPoints));
}

} // namespace NimbraPro::UploadProofLayout
