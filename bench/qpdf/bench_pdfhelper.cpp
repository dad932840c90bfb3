// bench_pdfhelper's documents made with qpdf, apart: qpdf's headers need C++17 with clang.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

#include <QByteArray>
#include <memory>
#include <vector>

// `pdf` with a text field filled in on each of `pages` (counted from 0), as a viewer saves a form
// a person filled in: the value and its appearance, drawn near the page's top.
QByteArray withFilledFields(const QByteArray &pdf, const std::vector<int> &pages)
{
    QPDF document;
    // qpdf reads straight from the caller's bytes rather than copying them, so `pdf` must outlive
    // `document`; it does, as both last until the return. "statement" is only the name qpdf puts
    // in its messages.
    document.processMemoryFile("statement", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(document).getAllPages();
    // An indirect object, so the font is written once and each appearance, as well as the form's
    // /DR, refers to it.
    QPDFObjectHandle font = document.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", font);
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    for (int index : pages) {
        // `at` throws when an index is not a page of the document, so a wrong entry in `pages`
        // ends the call instead of being passed over.
        QPDFObjectHandle page = all.at(size_t(index)).getObjectHandle();
        // The text drawn here repeats the /V set below; the two are separate strings, so a change
        // to one needs the same change to the other. /Helv is looked up in the stream's own
        // /Resources.
        QPDFObjectHandle appearance = QPDFObjectHandle::newStream(
            &document, "/Tx BMC q BT /Helv 12 Tf 0 g 4 8 Td (Alice Example, 1 High Street) Tj ET Q EMC");
        appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        // The same size as the widget's /Rect (560 - 300 = 260 wide, 814 - 790 = 24 high), so the
        // appearance is drawn unscaled.
        appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 260 24]"));
        appearance.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        // `getKey` gives a handle to the dictionary already stored in the stream, so adding to it
        // here changes the stream's resources.
        appearance.getDict().getKey("/Resources").replaceKey("/Font", fonts);
        // Field and annotation in one dictionary: the same object goes into the page's /Annots,
        // which gets it drawn, and into the form's /Fields, which makes it a field.
        QPDFObjectHandle widget = document.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /DA (/Helv 12 Tf 0 g) /Rect [300 790 560 814] /F 4 >>"));
        // The page's index keeps the names apart as long as `pages` lists each page once.
        widget.replaceKey("/T", QPDFObjectHandle::newString("name" + std::to_string(index)));
        widget.replaceKey("/V", QPDFObjectHandle::newString("Alice Example, 1 High Street"));
        widget.replaceKey("/P", page);
        widget.replaceKey("/AP", QPDFObjectHandle::newDictionary());
        widget.getKey("/AP").replaceKey("/N", appearance);
        // The page's earlier annotations are carried over into a new array, with the widget last
        // and so on top. A page without an /Annots array starts from an empty one.
        QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
        if (page.getKey("/Annots").isArray()) {
            for (const QPDFObjectHandle &annotation : page.getKey("/Annots").aitems())
                annotations.appendItem(annotation);
        }
        annotations.appendItem(widget);
        page.replaceKey("/Annots", annotations);
        fields.appendItem(widget);
    }
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary());
    form.getKey("/DR").replaceKey("/Font", fonts);
    form.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
    document.getRoot().replaceKey("/AcroForm", document.makeIndirectObject(form));
    QPDFWriter writer(document);
    // The output must be chosen before `write`, and the buffer can be fetched only after it.
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // Copied with its explicit size, since a PDF may hold zero bytes and the buffer goes when this
    // function returns.
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// `pdf` as a form of `fieldsPerPage` text fields on every page, each with a value: saved by a
// viewer with each field's appearance (`needAppearances` false), or filled by a program that asks
// the viewer to make them. Compact, as forms come: the objects in object streams.
QByteArray asForm(const QByteArray &pdf, int fieldsPerPage, bool needAppearances)
{
    QPDF document;
    document.processMemoryFile("statement", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle font = document.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", font);
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    int index = 0;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document).getAllPages()) {
        QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
        // `field` restarts on each page and sets the position; `index` runs on through the
        // document and keeps the names distinct. With 40 fields per page, the second page begins
        // at "field40".
        for (int field = 0; field < fieldsPerPage; ++field, ++index) {
            // The day wraps after 28: field 27 gives 28, field 28 gives 1. The value goes
            // unescaped into the appearance's text below, so it must stay free of parentheses and
            // backslashes.
            const std::string value = "Entry " + std::to_string(index) + ", 2026-11-" + std::to_string(field % 28 + 1);
            // Rows 12 high, 15 apart, going down from 800: field 1 spans 785 to 797. Field 53
            // starts at 5, the last one above zero; field 54 would start at -10.
            const int bottom = 800 - 15 * field;
            QPDFObjectHandle widget = document.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /DA (/Helv 9 Tf 0 g) /F 4 /Rect [360 "
                    + std::to_string(bottom) + " 560 " + std::to_string(bottom + 12) + "] >>"));
            widget.replaceKey("/T", QPDFObjectHandle::newString("field" + std::to_string(index)));
            widget.replaceKey("/V", QPDFObjectHandle::newString(value));
            widget.replaceKey("/P", page.getObjectHandle());
            // Without /AP the widget carries only its value, and /NeedAppearances below tells the
            // viewer to draw it.
            if (!needAppearances) {
                QPDFObjectHandle appearance = QPDFObjectHandle::newStream(
                    &document, "/Tx BMC q BT /Helv 9 Tf 0 g 2 3 Td (" + value + ") Tj ET Q EMC");
                appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
                appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 12]"));
                appearance.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
                appearance.getDict().getKey("/Resources").replaceKey("/Font", fonts);
                widget.replaceKey("/AP", QPDFObjectHandle::newDictionary());
                widget.getKey("/AP").replaceKey("/N", appearance);
            }
            annotations.appendItem(widget);
            fields.appendItem(widget);
        }
        // Unlike in `withFilledFields`, the page's earlier annotations are not carried over: the
        // new widgets take their place.
        page.getObjectHandle().replaceKey("/Annots", annotations);
    }
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary());
    form.getKey("/DR").replaceKey("/Font", fonts);
    // Size 0 lets the viewer choose the size; it is only the form's default, as each widget has a
    // /DA of its own.
    form.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
    if (needAppearances)
        form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    document.getRoot().replaceKey("/AcroForm", document.makeIndirectObject(form));
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // Packs the widgets' dictionaries together and compresses them. The appearances are streams,
    // which cannot go into an object stream, so they stay objects of their own.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}
