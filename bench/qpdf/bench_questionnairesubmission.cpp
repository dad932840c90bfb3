// The questionnaire submission benchmark's reference: the pages of a PDF copied by qpdf alone.
// Apart from the benchmark because qpdf's headers compile as C++17 only with clang.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>

#include <memory>

QByteArray barePageCopy(const QByteArray &pdf)
{
    QPDF source;
    source.processMemoryFile("source", pdf.constData(), size_t(pdf.size()));
    QPDF target;
    target.emptyPDF();
    QPDFPageDocumentHelper pages(target);
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(source).getAllPages())
        pages.addPage(page, false);
    QPDFWriter writer(target);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}
