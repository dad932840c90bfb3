#pragma once

#include "NimbraPro/core/ServiceModel.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace NimbraPro {

// What the upload screen shows for the current proof kind, worked out without widgets.
namespace UploadProofLayout {

// The instruction blocks of the screen; exactly one shows.
enum class Block {
    document, // docMainView: five lines with pictures
    address, // addressMainView: an identity document as proof of address
    addressAny, // addressAnyMainView: any other proof of address, with the issue-date line
    common, // commonMainView: face and consent
};

struct BlockLayout
{
    Block block = Block::common;
    QStringList phraseIds; // one per line of the block, in order
    QStringList imageNames; // one per picture of the block, in order
    bool showsInfoView = true; // the warning box under the block
    bool showsIssueDate = false; // addressIssueDateLabel
};

// The block, its lines and pictures for `service` (none: the document block with the ID-card
// pictures); `faceWithoutRealPerson` picks the drawn face pictures.
BlockLayout blockLayout(const ServiceModel *service, bool faceWithoutRealPerson);

// One stretch of an attributed text: its own font and colour, or none (the label's).
struct TextRun
{
    QString text;
    std::optional<QFont> font;
    std::optional<QColor> color;
};

// A part of a text to style, found by a plain search (its first occurrence); a part that is
// not found, or empty, styles nothing. Later parts win where parts overlap.
struct PartStyle
{
    QString part;
    QFont font;
    QColor color;
};

// `text` cut into runs by the parts found in it.
QList<TextRun> styledRuns(const QString &text, const QList<PartStyle> &parts);
// Rich text that draws the runs.
QString runsToHtml(const QList<TextRun> &runs);

// The size line ("<phrase 3671> 20 MB"): the phrase part small in the secondary heading colour
// (gray when unset), " 20 MB" medium in the primary one (black when unset).
QList<TextRun> maxSizeRuns(const QString &maxSizeText);
// The issue-date line: "<phrase 3703>: <phrase 7616>", the caption with its colon small in
// the secondary heading colour, the value larger in the primary one.
QList<TextRun> issueDateRuns();

// A picture of the kit's set by name, drawn for an illustration slot of the screen.
QImage illustration(const QString &name);

} // namespace UploadProofLayout

} // namespace NimbraPro
