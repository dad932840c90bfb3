#include "PdfRewrite.h"

// The current qpdf API, without the deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>
#include <memory>

namespace NimbraPro::PdfRewrite {

namespace {

std::optional<QByteArray> fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

// `object` of `source` copied into `target`. qpdf copies only indirect objects between
// documents, and pages often carry their resources and groups inline.
QPDFObjectHandle copied(QPDF &target, QPDF &source, QPDFObjectHandle object)
{
    if (!object.isIndirect())
        object = source.makeIndirectObject(object);
    return target.copyForeignObject(object);
}

// The page's drawing as a form XObject of `target`: its content stream, still compressed as
// it was, with the page's resources and size. Nothing of the page's annotations comes along.
QPDFObjectHandle pageAsForm(
    QPDF &target, QPDF &source, QPDFPageObjectHelper &page, const QPDFObjectHandle::Rectangle &box)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    if (!contents.isStream()) {
        // Several content streams (or none): joined into one new stream.
        return copied(target, source, page.getFormXObjectForPage(false));
    }
    QPDFObjectHandle form = copied(target, source, contents);
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dictionary.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(box));
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    dictionary.replaceKey(
        "/Resources", resources.isDictionary() ? copied(target, source, resources) : QPDFObjectHandle::newDictionary());
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (group.isDictionary())
        dictionary.replaceKey("/Group", copied(target, source, group));
    return form;
}

// A new page in `target` that draws `page` as one form XObject inside the source's media box;
// rotation stays a page attribute, as in the source.
QPDFObjectHandle redrawnPage(QPDF &target, QPDF &source, QPDFPageObjectHelper &page)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx0", pageAsForm(target, source, page, box));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle redrawn = QPDFObjectHandle::newDictionary();
    redrawn.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    redrawn.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(box));
    redrawn.replaceKey("/Resources", resources);
    redrawn.replaceKey("/Contents", QPDFObjectHandle::newStream(&target, "q /Fx0 Do Q\n"));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger() && rotate.getIntValue() % 90 == 0)
        redrawn.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate.getIntValue()));
    return target.makeIndirectObject(redrawn);
}

} // namespace

Verdict checkLimits(const QByteArray &pdf)
{
    if (pdf.isEmpty())
        return Verdict::unreadable;
    if (pdf.size() > MaxFileBytes)
        return Verdict::tooLarge;
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        // The count the page tree declares, before the tree is walked.
        QPDFObjectHandle count = source.getRoot().getKey("/Pages").getKey("/Count");
        if (count.isInteger() && count.getIntValue() > MaxPages)
            return Verdict::tooLarge;
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        if (pages.empty())
            return Verdict::unreadable;
        if (pages.size() > size_t(MaxPages))
            return Verdict::tooLarge;
        for (QPDFPageObjectHelper page : pages) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            if (std::abs(box.urx - box.llx) > MaxPageSide || std::abs(box.ury - box.lly) > MaxPageSide)
                return Verdict::tooLarge;
            QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
            if (contents.isArray() && contents.getArrayNItems() > MaxContentStreams)
                return Verdict::tooLarge;
        }
        return Verdict::fine;
    } catch (const std::exception &) {
        return Verdict::unreadable;
    }
}

std::optional<QByteArray> rewritePages(const QByteArray &pdf, QString *error)
{
    if (pdf.isEmpty())
        return fail(error, QStringLiteral("empty file"));
    switch (checkLimits(pdf)) {
    case Verdict::fine:
        break;
    case Verdict::tooLarge:
        return fail(error, QStringLiteral("PDF over the limits"));
    case Verdict::unreadable:
        return fail(error, QStringLiteral("no readable PDF"));
    }
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("attachment", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        if (pages.empty())
            return fail(error, QStringLiteral("PDF without pages"));

        QPDF target;
        target.setSuppressWarnings(true);
        target.emptyPDF();
        QPDFPageDocumentHelper targetPages(target);
        for (QPDFPageObjectHelper &page : pages)
            targetPages.addPage(QPDFPageObjectHelper(redrawnPage(target, source, page)), false);

        QPDFWriter writer(target);
        writer.setOutputMemory();
        writer.setMinimumPDFVersion(source.getPDFVersion());
        // Streams pass through as they are compressed; only the new ones are compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &exception) {
        return fail(error, QString::fromLocal8Bit(exception.what()));
    }
}

} // namespace NimbraPro::PdfRewrite
