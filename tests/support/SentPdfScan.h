#pragma once

// What a PDF the kit sends holds beyond what drawing its pages uses, found by reading every object
// of it with qpdf: what acts (actions under any key, scripts, links, forms, annotations, embedded
// files and their bytes), what leads back into a document (a dictionary's /P or /Parent graph
// outside the page tree), what only printers or other programs read (PostScript, OPI), what only
// describes (metadata, structure), and numbers not every reader reads alike (not finite, not
// plain digits, past 38 digits), in objects and in every drawing.

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace NimbraPro::SentPdfScan {

// Bytes a test puts in a document's embedded file (or any stream drawing never reaches): found in
// any stream of a sent file, packed or not, it is reported.
inline const QByteArray EmbeddedBytes = QByteArrayLiteral("embedded-file-bytes-no-page-draws");

// A number as every reader reads it: a sign, digits and a point at most, finite, and no more than
// 38 digits past its leading zeros (what a reader's float holds).
inline bool readableNumber(const std::string &text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?0*([0-9]*)\\.?([0-9]*)$"));
    const QRegularExpressionMatch match = plain.match(QString::fromStdString(text));
    return match.hasMatch() && text.find_first_of("0123456789") != std::string::npos
        && match.capturedLength(1) + match.capturedLength(2) <= 38 && std::isfinite(std::strtod(text.c_str(), nullptr));
}

// Numbers a drawing holds that a viewer cannot read; a word that starts like a number ("inf",
// "-nan", "1e5") is read as an operator no viewer knows.
class DrawingNumbers final : public QPDFObjectHandle::ParserCallbacks
{
public:
    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if ((object.isReal() || object.isInteger()) && !readableNumber(object.unparse()))
            ++unreadable;
        if (object.isOperator()) {
            const QString word = QString::fromStdString(object.getOperatorValue()).toLower();
            if (word.contains(QStringLiteral("inf")) || word.contains(QStringLiteral("nan"))
                || (!word.isEmpty() && QStringLiteral("0123456789+-.").contains(word.front())))
                ++unreadable;
        }
    }
    void handleEOF() override { }

    int unreadable = 0;
};

// What a stream unpacks to, or its bytes as stored when it does not unpack.
inline QByteArray unpacked(QPDFObjectHandle stream)
{
    std::shared_ptr<Buffer> data;
    try {
        data = stream.getStreamData(qpdf_dl_generalized);
    } catch (const std::exception &) {
        data = stream.getRawStreamData();
    }
    return QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
}

// Calls `visit` with every part of `document`: each object and what is written inside it (a
// stream's dictionary, the dictionaries, arrays, strings and numbers in it), with the object.
inline void visitParts(QPDF &document, const std::function<void(QPDFObjectHandle, QPDFObjectHandle)> &visit)
{
    for (QPDFObjectHandle object : document.getAllObjects()) {
        std::vector<QPDFObjectHandle> pending { object.isStream() ? object.getDict() : object };
        while (!pending.empty()) {
            QPDFObjectHandle next = pending.back();
            pending.pop_back();
            visit(next, object);
            std::vector<QPDFObjectHandle> inside;
            if (next.isArray())
                inside = next.getArrayAsVector();
            else if (next.isDictionary())
                for (const std::string &key : next.getKeys())
                    inside.push_back(next.getKey(key));
            for (QPDFObjectHandle item : inside) {
                if (!item.isIndirect())
                    pending.push_back(item);
            }
        }
    }
}

// Each part of `pdf` that drawing its pages does not use, named with where it is ("/JS in 12 0");
// "not read" when qpdf cannot read the document, "read with warnings" when it is damaged.
inline QStringList unusedParts(const QByteArray &pdf)
{
    static const std::set<std::string> actingKeys { "/A", "/AA", "/AcroForm", "/Annots", "/Dest", "/Dests", "/EF",
        "/EmbeddedFiles", "/FT", "/IRT", "/JS", "/JavaScript", "/Launch", "/Names", "/OpenAction", "/Outlines",
        "/Popup", "/SubmitForm", "/URI", "/XFA", "/OPI", "/PS", "/Metadata", "/PieceInfo", "/StructParent",
        "/StructParents", "/AF", "/Measure", "/PtData" };
    // Types of what acts, and of what a printer alone reads (PostScript, OPI); a dictionary whose
    // /S names an action is one, under whatever key.
    static const std::set<std::string> actingTypes { "/Action", "/Annot", "/EmbeddedFile", "/Filespec", "/Sig",
        "/Widget", "/Link", "/FileAttachment", "/JavaScript", "/Launch", "/URI", "/SubmitForm", "/GoTo", "/GoToR",
        "/GoToE", "/GoTo3DView", "/ImportData", "/ResetForm", "/Named", "/Rendition", "/Hide", "/SetOCGState",
        "/Thread", "/Sound", "/Movie", "/Trans", "/RichMediaExecute", "/PS", "/OPI" };
    QStringList found;
    QPDF document;
    document.setSuppressWarnings(true);
    try {
        document.processMemoryFile("sent", pdf.constData(), size_t(pdf.size()));
        if (document.getTrailer().hasKey("/Info"))
            found.append(QStringLiteral("/Info in the trailer"));
        // What pages and forms draw.
        std::vector<QPDFObjectHandle> drawings;
        visitParts(document, [&](QPDFObjectHandle part, QPDFObjectHandle object) {
            const QString where = QString::fromStdString(object.getObjGen().unparse(' '));
            if (part.isReal() && !readableNumber(part.getRealValue()))
                found.append(
                    QStringLiteral("the number %1 in %2").arg(QString::fromStdString(part.getRealValue()), where));
            if (!part.isDictionary())
                return;
            // Forms, tiling patterns and the glyphs of Type 3 fonts draw.
            if (object.isStream()
                && (part.getKey("/Subtype").isNameAndEquals("/Form") || part.getKey("/PatternType").isInteger()))
                drawings.push_back(object);
            if (QPDFObjectHandle glyphs = part.getKey("/CharProcs"); glyphs.isDictionary())
                for (const std::string &glyph : glyphs.getKeys())
                    drawings.push_back(glyphs.getKey(glyph));
            QPDFObjectHandle type = part.getKey("/Type");
            const bool pageTree = type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
            for (const std::string &key : part.getKeys()) {
                QPDFObjectHandle value = part.getKey(key);
                // An optional content membership's /P is its policy, a name.
                const bool graph
                    = (key == "/P" && !value.isName()) || ((key == "/Parent" || key == "/Kids") && !pageTree);
                if (actingKeys.count(key) > 0 || graph)
                    found.append(QStringLiteral("%1 in %2").arg(QString::fromStdString(key), where));
                if ((key == "/Type" || key == "/Subtype" || key == "/S") && value.isName()
                    && actingTypes.count(value.getName()) > 0)
                    found.append(QStringLiteral("%1 %2 in %3")
                                     .arg(QString::fromStdString(key), QString::fromStdString(value.getName()), where));
            }
        });
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document).getAllPages()) {
            QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
            for (QPDFObjectHandle stream : contents.isArray() ? contents.getArrayAsVector() : std::vector { contents })
                drawings.push_back(stream);
        }
        for (QPDFObjectHandle drawing : drawings) {
            if (!drawing.isStream())
                continue;
            DrawingNumbers numbers;
            QPDFObjectHandle::parseContentStream(drawing, &numbers);
            if (numbers.unreadable > 0)
                found.append(QStringLiteral("%1 numbers no viewer reads in %2")
                                 .arg(numbers.unreadable)
                                 .arg(QString::fromStdString(drawing.getObjGen().unparse(' '))));
        }
        for (QPDFObjectHandle object : document.getAllObjects()) {
            if (!object.isStream())
                continue;
            if (unpacked(object).contains(EmbeddedBytes))
                found.append(QStringLiteral("an embedded file's bytes in %1")
                                 .arg(QString::fromStdString(object.getObjGen().unparse(' '))));
        }
        if (document.anyWarnings())
            found.append(QStringLiteral("read with warnings"));
    } catch (const std::exception &error) {
        found.append(QStringLiteral("not read: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    return found;
}

// Whether `text` is anywhere in `pdf`: in a string, a name or what a stream unpacks to.
inline bool holdsText(const QByteArray &pdf, const QByteArray &text)
{
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("sent", pdf.constData(), size_t(pdf.size()));
    bool held = false;
    visitParts(document, [&](QPDFObjectHandle part, QPDFObjectHandle) {
        if (part.isString() || part.isName())
            held = held
                || QByteArray::fromStdString(part.isString() ? part.getStringValue() : part.getName()).contains(text);
    });
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!object.isStream())
            continue;
        held = held || unpacked(object).contains(text);
    }
    return held;
}

} // namespace NimbraPro::SentPdfScan
