// bench_pdfhelper's documents made with qpdf, apart: qpdf's headers need C++17 with clang.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <memory>
#include <vector>

// `pdf` with a text field filled in on each of `pages` (counted from 0), as a viewer saves a form
// a person filled in: the value and its appearance, drawn near the page's top.
QByteArray withFilledFields(const QByteArray &pdf, const std::vector<int> &pages)
{
    QPDF document;
    document.processMemoryFile("statement", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(document).getAllPages();
    QPDFObjectHandle font = document.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", font);
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    for (int index : pages) {
        QPDFObjectHandle page = all.at(size_t(index)).getObjectHandle();
        QPDFObjectHandle appearance = QPDFObjectHandle::newStream(
            &document, "/Tx BMC q BT /Helv 12 Tf 0 g 4 8 Td (Alice Example, 1 High Street) Tj ET Q EMC");
        appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 260 24]"));
        appearance.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        appearance.getDict().getKey("/Resources").replaceKey("/Font", fonts);
        QPDFObjectHandle widget = document.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /DA (/Helv 12 Tf 0 g) /Rect [300 790 560 814] /F 4 >>"));
        widget.replaceKey("/T", QPDFObjectHandle::newString("name" + std::to_string(index)));
        widget.replaceKey("/V", QPDFObjectHandle::newString("Alice Example, 1 High Street"));
        widget.replaceKey("/P", page);
        widget.replaceKey("/AP", QPDFObjectHandle::newDictionary());
        widget.getKey("/AP").replaceKey("/N", appearance);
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
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}
