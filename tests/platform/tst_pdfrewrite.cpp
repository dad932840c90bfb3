// Attachments re-written page by page: pages, sizes and drawing kept, everything else dropped.
#define POINTERHOLDER_TRANSITION 4
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"

#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "tools/pdf-render/PdfPages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace NimbraPro;

namespace {

// Two pages of vector drawing, A4 then A5 landscape, with document information, an open
// action running a script, a form with a field and its widget on the first page.
QByteArray documentWithExtras()
{
    QByteArray plain;
    {
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Secret title"));
        QPainter painter(&writer);
        painter.fillRect(QRect(40, 40, 200, 120), Qt::red);
        painter.setPen(QPen(Qt::blue, 6));
        painter.drawLine(40, 400, 500, 700);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        painter.fillRect(QRect(100, 100, 300, 150), Qt::darkGreen);
        painter.end();
    }
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    QPDFObjectHandle root = pdf.getRoot();
    pdf.getTrailer().replaceKey("/Info",
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Author (Someone Private) /Title (Secret title) >>")));
    root.replaceKey("/OpenAction", QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert\\(1\\)) >>"));
    QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 50 200 80] /V (typed) >>"));
    root.replaceKey("/AcroForm", QPDFObjectHandle::parse("<< /Fields [] >>"));
    root.getKey("/AcroForm").getKey("/Fields").appendItem(widget);
    QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().replaceKey(
        "/Annots", QPDFObjectHandle::newArray({ widget }));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

// One page whose drawing is split over two content streams, rotated a quarter turn.
QByteArray documentWithSplitContent()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] /Rotate 90 >>"));
    page.replaceKey("/Contents",
        QPDFObjectHandle::newArray({ QPDFObjectHandle::newStream(&pdf, "q 1 0 0 rg 10 10 120 80 re f Q\n"),
            QPDFObjectHandle::newStream(&pdf, "q 0 0 1 rg 150 60 100 100 re f Q\n") }));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

QByteArray written(QPDF &pdf, bool objectStreams = false)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    if (objectStreams)
        writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

// One page whose resources (a half-transparent state) and transparency group are written
// inline in the page, as many producers do; or inherited from the page tree.
QByteArray documentWithInlineResources(bool inherited, bool objectStreams)
{
    QPDF pdf;
    pdf.emptyPDF();
    const char *resources = "<< /ExtGState << /Half << /ca 0.5 >> >> >>";
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 200 150] /Group << /S /Transparency /CS /DeviceRGB >> >>"));
    page.replaceKey("/Contents",
        QPDFObjectHandle::newStream(&pdf, "q 1 0 0 rg 10 10 100 80 re f /Half gs 0 0 1 rg 60 40 120 90 re f Q\n"));
    if (!inherited)
        page.replaceKey("/Resources", QPDFObjectHandle::parse(resources));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    if (inherited)
        pdf.getRoot().getKey("/Pages").replaceKey("/Resources", QPDFObjectHandle::parse(resources));
    return written(pdf, objectStreams);
}

QByteArray qtWrittenDocument()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.setOpacity(0.6);
    painter.fillRect(QRect(20, 20, 150, 90), Qt::magenta);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(QRect(60, 120, 100, 100));
    painter.end();
    return bytes;
}

QByteArray withObjectStreams(const QByteArray &bytes)
{
    QPDF pdf;
    pdf.processMemoryFile("plain", bytes.constData(), size_t(bytes.size()));
    return written(pdf, true);
}

// One page whose resources hold `count` small objects (property lists, a hundred to a list),
// in object streams as many producers write them: a few bytes each.
QByteArray documentOfSmallObjects(int count)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle lists = QPDFObjectHandle::newDictionary();
    for (int list = 0; list * 100 < count; ++list) {
        QPDFObjectHandle items = QPDFObjectHandle::newArray();
        for (int item = list * 100; item < std::min(count, list * 100 + 100); ++item)
            items.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::newInteger(item)));
        QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey("/Items", items);
        lists.replaceKey("/P" + std::to_string(list), pdf.makeIndirectObject(properties));
    }
    QPDFObjectHandle page
        = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] >>"));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.getKey("/Resources").replaceKey("/Properties", lists);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "1 0 0 rg 10 10 80 40 re f\n"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    return written(pdf, true);
}

// `pages` pages that inherit their resources from the page tree, written there in place: each
// page's copy takes them whole, `bytes` of a picture's worth that no compression shrinks.
QByteArray documentInheritingResources(int pages, int bytes)
{
    QByteArray noise(bytes, Qt::Uninitialized);
    QRandomGenerator random(79);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    QPDF pdf;
    pdf.emptyPDF();
    // A colour table, which drawing reads, so each page's copy keeps it.
    QPDFObjectHandle indexed = QPDFObjectHandle::parse("[/Indexed /DeviceRGB 255]");
    indexed.appendItem(QPDFObjectHandle::newString(noise.toStdString()));
    QPDFObjectHandle spaces = QPDFObjectHandle::newDictionary();
    spaces.replaceKey("/Noise", indexed);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/ColorSpace", spaces);
    for (int page = 0; page < pages; ++page) {
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(
                                                QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] >>"))),
            false);
    }
    pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    return written(pdf, true);
}

// A form field whose appearance the viewer makes, with the form's font, whose embedded file
// unpacks to `fontBytes`: the font is drawn only once the appearance is made.
QByteArray fieldWithFormFont(qint64 fontBytes)
{
    const QByteArray font = PictureBombs::deflatedSpaces(fontBytes);
    return PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R/AcroForm 5 0 R>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Annots[4 0 R]>>",
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(city)/V(Springfield)/DA(/Helv 16 Tf 0 g)/Rect[40 60 220 100]/F 4"
        "/P 3 0 R>>",
        "<</Fields[4 0 R]/NeedAppearances true/DR<</Font<</Helv 6 0 R>>>>/DA(/Helv 0 Tf 0 g)>>",
        "<</Type/Font/Subtype/TrueType/BaseFont/Helvetica/Encoding/WinAnsiEncoding/FontDescriptor 7 0 R>>",
        "<</Type/FontDescriptor/FontName/Helvetica/Flags 32/FontBBox[0 0 1000 1000]/ItalicAngle 0/Ascent 800"
        "/Descent -200/CapHeight 700/StemV 80/FontFile2 8 0 R>>",
        "<</Length " + QByteArray::number(font.size()) + "/Filter/FlateDecode>>stream\n" + font + "\nendstream" });
}

// What the second page's annotation draws.
enum class AnnotationDrawing {
    small,
    pictureOverTheLimits, // a picture of more pixels than the limits allow
    unknownFilter, // compressed as no reader can unpack
    formFontOverTheLimits, // none: the one made takes the form's font, which draws such a picture
};

// Two pages with annotations a viewer draws: on the first a free-text note, on the second
// another note or a field, filled in (the form asks the viewer to make its fields' appearances).
QByteArray secondPageAnnotated(bool field, AnnotationDrawing appearance)
{
    const bool picture = appearance == AnnotationDrawing::pictureOverTheLimits;
    const QByteArray drawing = picture ? "q 180 0 0 40 0 0 cm /Im Do Q" : "/Tx BMC EMC";
    const QByteArray resources = picture ? "/Resources<</XObject<</Im 11 0 R>>>>" : "";
    const QByteArray filter = appearance == AnnotationDrawing::unknownFilter ? "/Filter/NoSuchFilter" : "";
    const QByteArray fontResources
        = appearance == AnnotationDrawing::formFontOverTheLimits ? "/Resources<</XObject<</Im 11 0 R>>>>" : "";
    const QByteArray second = field
        ? "<</Type/Annot/Subtype/Widget/FT/Tx/T(second)/V(Bob)/DA(/Helv 16 Tf 0 g)/Rect[40 60 220 100]/F 4/P 4 0 R"
            + QByteArray(fontResources.isEmpty() ? "/AP<</N 8 0 R>>" : "") + ">>"
        : "<</Type/Annot/Subtype/FreeText/Rect[40 60 220 100]/F 4/Contents(Bob)/DA(/Helv 16 Tf 0 g)/AP<</N 8 0 R>>>>";
    return PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R/AcroForm 9 0 R>>",
        "<</Type/Pages/Count 2/Kids[3 0 R 4 0 R]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Annots[5 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Annots[7 0 R]>>",
        "<</Type/Annot/Subtype/FreeText/Rect[40 60 220 100]/F 4/Contents(Alice)/DA(/Helv 16 Tf 0 g)/AP<</N 6 0 R>>>>",
        "<</Type/XObject/Subtype/Form/BBox[0 0 180 40]/Length 24>>stream\n1 0 0 rg 0 0 180 40 re f\nendstream", second,
        "<</Type/XObject/Subtype/Form/BBox[0 0 180 40]" + resources + filter + "/Length "
            + QByteArray::number(drawing.size()) + ">>stream\n" + drawing + "\nendstream",
        "<</Fields[" + QByteArray(field ? "7 0 R" : "")
            + "]/NeedAppearances true/DR<</Font<</Helv 10 0 R>>>>"
              "/DA(/Helv 0 Tf 0 g)>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding" + fontResources + ">>",
        "<</Type/XObject/Subtype/Image/Width 20000/Height 20000/ColorSpace/DeviceGray/BitsPerComponent 8/Length 1>>"
        "stream\n \nendstream" });
}

// The page as the kit's PDF helper draws it, a pixel a point.
QImage renderPdfPage(const QByteArray &bytes, int page)
{
    return PdfHelper::drawPage(bytes, page, QSize());
}

} // namespace

class PdfRewriteTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsPagesAndDrawing()
    {
        const QByteArray source = documentWithExtras();
        QString error;
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(source, &error);
        QVERIFY2(rewritten, qPrintable(error));
        QVERIFY(rewritten->startsWith("%PDF-"));

        QPDF original;
        original.processMemoryFile("original", source.constData(), size_t(source.size()));
        QPDF result;
        result.processMemoryFile("result", rewritten->constData(), size_t(rewritten->size()));
        std::vector<QPDFPageObjectHelper> before = QPDFPageDocumentHelper(original).getAllPages();
        std::vector<QPDFPageObjectHelper> after = QPDFPageDocumentHelper(result).getAllPages();
        QCOMPARE(after.size(), size_t(2));
        for (size_t index = 0; index < after.size(); ++index) {
            const QPDFObjectHandle::Rectangle was = before[index].getMediaBox().getArrayAsRectangle();
            const QPDFObjectHandle::Rectangle is = after[index].getMediaBox().getArrayAsRectangle();
            QCOMPARE(is.urx - is.llx, was.urx - was.llx);
            QCOMPARE(is.ury - is.lly, was.ury - was.lly);
            QVERIFY(!after[index].getObjectHandle().hasKey("/Annots"));
            // The same drawing, pixel for pixel.
            const QImage expected = renderPdfPage(source, int(index));
            QVERIFY(!expected.isNull());
            QCOMPARE(renderPdfPage(*rewritten, int(index)), expected);
        }
    }

    // The same document is written alike whenever it is written: its identifier is a digest of
    // what is written, not of the clock, so the submission sends the bytes the pick measured.
    void writtenAlikeAcrossTheClock()
    {
        const QByteArray source = documentWithExtras();
        const std::optional<QByteArray> first = PdfRewrite::rewritePages(source);
        QVERIFY(first);
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > second, 2000);
        QCOMPARE(PdfRewrite::rewritePages(source), first);
    }

    // What a page as sent adds to its resources is named after the digest the kit gave the helper
    // with the document, the one its verdicts are kept under, not after one the helper takes again.
    void namedAfterTheKitsDigest_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("the kit's SHA-256") << QByteArray();
        QTest::newRow("another digest of the kit's")
            << QByteArray::fromHex("00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef");
    }

    void namedAfterTheKitsDigest()
    {
        QFETCH(QByteArray, digest);
        const QByteArray source = documentWithExtras();
        if (!digest.isEmpty())
            PdfHelper::setDigestFunction([digest](const QByteArray &) { return digest; });
        const auto restore = qScopeGuard([] {
            PdfHelper::setDigestFunction({});
            PdfHelper::stopAll();
        });
        const PdfHelper::Document document(source);
        QCOMPARE(document.digest(), digest.isEmpty() ? Crypto::sha256(source) : digest);
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(document);
        QVERIFY(rewritten.pdf);

        QPDF result;
        result.processMemoryFile("result", rewritten.pdf->constData(), size_t(rewritten.pdf->size()));
        const std::string drawing = "/S" + document.digest().left(16).toHex().toStdString() + "P";
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(result).getAllPages()) {
            QPDFObjectHandle forms = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
            QVERIFY2(forms.isDictionary() && forms.hasKey(drawing), forms.unparse().c_str());
        }
    }

    void joinsSplitContentAndKeepsRotation()
    {
        const QByteArray source = documentWithSplitContent();
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(source);
        QVERIFY(rewritten);
        QPDF result;
        result.processMemoryFile("result", rewritten->constData(), size_t(rewritten->size()));
        QCOMPARE(
            QPDFPageDocumentHelper(result).getAllPages().front().getAttribute("/Rotate", false).getIntValue(), 90LL);
        const QImage expected = renderPdfPage(source, 0);
        QVERIFY(expected.width() < expected.height()); // drawn turned
        QCOMPARE(renderPdfPage(*rewritten, 0), expected);
    }

    void rewritesDocumentsOfEveryProducer_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("rewrites");
        QTest::newRow("Qt writer") << qtWrittenDocument() << 1;
        QTest::newRow("inline resources and group") << documentWithInlineResources(false, false) << 1;
        QTest::newRow("inherited inline resources") << documentWithInlineResources(true, false) << 1;
        QTest::newRow("object streams") << documentWithInlineResources(false, true) << 1;
        QTest::newRow("Qt writer, object streams") << withObjectStreams(qtWrittenDocument()) << 1;
        QTest::newRow("the kit's own output") << qtWrittenDocument() << 2;
        QTest::newRow("the kit's own output, twice") << documentWithInlineResources(false, false) << 3;
    }
    void rewritesDocumentsOfEveryProducer()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, rewrites);
        QByteArray result = source;
        for (int round = 0; round < rewrites; ++round) {
            QString error;
            const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(result, &error);
            QVERIFY2(rewritten, qPrintable(QStringLiteral("round %1: %2").arg(round + 1).arg(error)));
            result = *rewritten;
        }
        QPDF readBack;
        readBack.processMemoryFile("result", result.constData(), size_t(result.size()));
        QCOMPARE(QPDFPageDocumentHelper(readBack).getAllPages().size(), size_t(1));
        const QImage expected = renderPdfPage(source, 0);
        QVERIFY(!expected.isNull());
        QCOMPARE(renderPdfPage(result, 0), expected);
        // Bytes whose verdict the caller has are copied the same way without a second check.
        const std::optional<QByteArray> checkedAlready = PdfRewrite::rewritePages(source);
        QVERIFY(checkedAlready);
        QCOMPARE(renderPdfPage(*checkedAlready, 0), expected);
    }

    // Re-written within the bound the kit takes from the helper: a document of many small
    // objects written out one by one would come back far larger than it was.
    void manySmallObjectsStayWithinTheBound()
    {
        const QByteArray source = documentOfSmallObjects(40000);
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(source);
        QVERIFY(rewritten);
        QVERIFY2(quint64(rewritten->size()) <= PdfHelperProtocol::maxRewrittenBytes(quint64(source.size())),
            qPrintable(QStringLiteral("%1 bytes from %2").arg(rewritten->size()).arg(source.size())));
        QCOMPARE(renderPdfPage(*rewritten, 0), renderPdfPage(source, 0));
    }

    // The kit takes from the helper a re-written document of at most twice its document's size
    // and 1 MiB: a stand-in helper that answers with exactly that much is taken, one byte more
    // is refused.
    void keptWithinItsDocumentsBound_data()
    {
        QTest::addColumn<int>("documentBytes");
        QTest::addColumn<int>("answeredBytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1,000 bytes, 1,050,576 back") << 1000 << 1050576 << true;
        QTest::newRow("1,000 bytes, 1,050,577 back") << 1000 << 1050577 << false;
        QTest::newRow("2,000,000 bytes, 5,048,576 back") << 2000000 << 5048576 << true;
        QTest::newRow("2,000,000 bytes, 5,048,577 back") << 2000000 << 5048577 << false;
    }

    void keptWithinItsDocumentsBound()
    {
        QFETCH(int, documentBytes);
        QFETCH(int, answeredBytes);
        QFETCH(bool, taken);
        const QByteArray pdf = PictureBombs::pdfOfSize(documentBytes);
        QCOMPARE(pdf.size(), documentBytes);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The stand-in reads the document, then answers all the kit asks: the opening (one page
        // 1,280 points by 1), the page drawn 1,280 pixels wide, the re-written document.
        QFile answers(folder.filePath(QStringLiteral("answers")));
        QVERIFY(answers.open(QIODevice::WriteOnly));
        answers.write(
            HelperAnswers::answer(PdfHelperProtocol::Answer::opened, HelperAnswers::numbers({ 1, 128000, 100 })));
        answers.write(HelperAnswers::answer(PdfHelperProtocol::Answer::page,
            HelperAnswers::numbers({ 0, 1280, 1 }) + QByteArray(1280 * PdfHelperProtocol::PixelBytes, '\xff')));
        QByteArray document = "%PDF-1.4\n";
        document.append(QByteArray(answeredBytes - document.size(), ' '));
        answers.write(HelperAnswers::answer(PdfHelperProtocol::Answer::rewritten, document));
        answers.close();
        QFile script(folder.filePath(QStringLiteral("stand-in")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nhead -c " + QByteArray::number(PdfHelperProtocol::HeaderBytes + documentBytes)
            + " > /dev/null\ncat '" + QFile::encodeName(answers.fileName()) + "'\nexec cat > /dev/null\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PdfHelper::setProgram(script.fileName());
        const auto restore = qScopeGuard([] {
            PdfHelper::stopAll();
            PdfHelper::setProgram({});
        });

        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(pdf);
        QVERIFY(rewritten.decided);
        QCOMPARE(rewritten.pdf.has_value(), taken);
        if (taken)
            QCOMPARE(rewritten.pdf->size(), answeredBytes);
    }

    // A re-written document over its document's bound is too large, in the helper and in-process
    // alike, at the pick as at the submission: 30 pages whose inherited resources of 60,000 bytes
    // are copied into each would come back at about 2 MB from about 70 KB.
    void refusesARewriteOverItsBound()
    {
        const QByteArray pdf = documentInheritingResources(30, 60000);
        QVERIFY2(pdf.size() < 75000, qPrintable(QString::number(pdf.size())));
        QVERIFY(PdfHelperProtocol::maxRewrittenBytes(quint64(pdf.size())) < 1198576); // 2 x 75,000 + 1,048,576
        PdfRewrite::Verdict refusal = PdfRewrite::Verdict::fine;
        QVERIFY(!PdfRewrite::rewritePages(pdf, nullptr, &refusal));
        QCOMPARE(refusal, PdfRewrite::Verdict::tooLarge);
        QCOMPARE(PdfRewrite::checkLimits(pdf), PdfRewrite::Verdict::tooLarge);
        // Fewer pages of the same fit.
        QCOMPARE(PdfRewrite::checkLimits(documentInheritingResources(5, 60000)), PdfRewrite::Verdict::fine);

        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(pdf);
        QVERIFY(rewritten.decided);
        QVERIFY(!rewritten.pdf);
        QCOMPARE(rewritten.verdict, PdfRewrite::Verdict::tooLarge);
        const PdfHelper::Checked picked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::tooLarge);
        PdfHelper::stopAll();
    }

    // What a page draws once its annotations are part of it is measured too: the appearances
    // made for its fields, and the form's fonts they take.
    void appearancesAreMeasured_data()
    {
        QTest::addColumn<qint64>("fontBytes");
        QTest::addColumn<PdfRewrite::Verdict>("verdict");
        QTest::newRow("a font of 1 KB") << qint64(1024) << PdfRewrite::Verdict::fine;
        QTest::newRow("a font unpacking past the limit")
            << qint64(PdfRewrite::MaxDecodedBytes + (1 << 20)) << PdfRewrite::Verdict::tooLarge;
    }

    void appearancesAreMeasured()
    {
        QFETCH(qint64, fontBytes);
        QFETCH(PdfRewrite::Verdict, verdict);
        const QByteArray pdf = fieldWithFormFont(fontBytes);
        QCOMPARE(PdfRewrite::checkLimits(pdf), verdict);
        PdfRewrite::Verdict refusal = PdfRewrite::Verdict::fine;
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(pdf, nullptr, &refusal);
        QCOMPARE(rewritten.has_value(), verdict == PdfRewrite::Verdict::fine);
        QCOMPARE(refusal, verdict);
        // The helper draws what it sends: the pick judges the same.
        QCOMPARE(PdfHelper::check(pdf).verdict, verdict);
        PdfHelper::stopAll();
    }

    // A page is measured as it is drawn, with its annotations, when it is drawn and not before:
    // the first page of a document shows without its later pages read, and a later page over
    // the limits is refused when it is drawn and when every page is measured.
    void laterPagesMeasuredAsTheyAreDrawn_data()
    {
        QTest::addColumn<bool>("field");
        QTest::addColumn<AnnotationDrawing>("appearance");
        QTest::addColumn<PdfRewrite::Verdict>("verdict");
        QTest::newRow("a note") << false << AnnotationDrawing::small << PdfRewrite::Verdict::fine;
        QTest::newRow("a note drawing a picture over the limits")
            << false << AnnotationDrawing::pictureOverTheLimits << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("a field, its value made") << true << AnnotationDrawing::small << PdfRewrite::Verdict::fine;
        QTest::newRow("a field drawing a picture over the limits, its value made")
            << true << AnnotationDrawing::pictureOverTheLimits << PdfRewrite::Verdict::tooLarge;
        // The viewer makes the field's appearance anew from its value: the old one is not read.
        QTest::newRow("a field whose appearance no reader unpacks, its value made")
            << true << AnnotationDrawing::unknownFilter << PdfRewrite::Verdict::fine;
        // What it draws only once it is part of the page.
        QTest::newRow("a field taking a font over the limits from the form")
            << true << AnnotationDrawing::formFontOverTheLimits << PdfRewrite::Verdict::tooLarge;
    }

    void laterPagesMeasuredAsTheyAreDrawn()
    {
        QFETCH(bool, field);
        QFETCH(AnnotationDrawing, appearance);
        QFETCH(PdfRewrite::Verdict, verdict);
        const QByteArray pdf = secondPageAnnotated(field, appearance);
        const auto stop = qScopeGuard([] { PdfHelper::stopAll(); });
        const PdfHelper::Checked first = PdfHelper::check(pdf);
        QVERIFY(first.decided);
        QCOMPARE(first.verdict, PdfRewrite::Verdict::fine);
        QCOMPARE(first.pageCount, 2);
        PdfRewrite::Verdict drawn = PdfRewrite::Verdict::unreadable;
        const QImage second = PdfHelper::drawPage(pdf, 1, QSize(300, 200), &drawn);
        QCOMPARE(drawn, verdict);
        QCOMPARE(second.isNull(), verdict != PdfRewrite::Verdict::fine);
        QCOMPARE(PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage).verdict, verdict);
    }

    void dropsEverythingButThePages()
    {
        const QByteArray source = documentWithExtras();
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(source);
        QVERIFY(rewritten);
        QPDF result;
        result.processMemoryFile("result", rewritten->constData(), size_t(rewritten->size()));
        QVERIFY(!result.getTrailer().hasKey("/Info"));
        QPDFObjectHandle root = result.getRoot();
        for (const char *key : { "/OpenAction", "/AcroForm", "/Names", "/Outlines", "/Metadata", "/AA" })
            QVERIFY2(!root.hasKey(key), key);
        for (const char *text : { "Someone Private", "Secret title", "JavaScript", "app.alert", "typed" }) {
            QVERIFY2(source.contains(text), text);
            QVERIFY2(!rewritten->contains(text), text);
        }
    }

    void refusesWhatIsNoUsablePdf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an image") << QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
        QTest::newRow("text") << QByteArray("hello, this is not a document");
        QByteArray noPages;
        {
            QPDF pdf;
            pdf.emptyPDF();
            QPDFWriter writer(pdf);
            writer.setOutputMemory();
            writer.write();
            const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
            noPages = QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
        }
        QTest::newRow("no pages") << noPages;
    }

    void refusesWhatIsNoUsablePdf()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!PdfRewrite::rewritePages(bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    // A page's size as a renderer shows it, read from the page tree: its crop box within its
    // media box (Letter without one), turned by its rotation, also where these are inherited.
    void pageSizesAsShown_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("inherited media box") << QByteArray() << QSizeF(595, 842);
        QTest::newRow("its own media box, corners swapped") << QByteArray("/MediaBox[612 792 0 0]") << QSizeF(612, 792);
        QTest::newRow("no usable media box") << QByteArray("/MediaBox[0 0 0 0]") << QSizeF(612, 792);
        QTest::newRow("crop box") << QByteArray("/CropBox[10 20 300 400]") << QSizeF(290, 380);
        QTest::newRow("crop box past the media box") << QByteArray("/CropBox[500 500 900 1000]") << QSizeF(95, 342);
        QTest::newRow("quarter turn") << QByteArray("/Rotate 90") << QSizeF(842, 595);
        QTest::newRow("quarter turn back") << QByteArray("/Rotate -90") << QSizeF(842, 595);
        QTest::newRow("five quarter turns") << QByteArray("/Rotate 450") << QSizeF(842, 595);
        QTest::newRow("an angle that is no quarter turn") << QByteArray("/Rotate 45") << QSizeF(595, 842);
    }

    void pageSizesAsShown()
    {
        QFETCH(QByteArray, page);
        QFETCH(QSizeF, expected);
        QByteArray pdf = "%PDF-1.4\n";
        const QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R>>",
            "<</Type/Pages/MediaBox[0 0 595 842]/Kids[3 0 R]/Count 1>>", "<</Type/Page/Parent 2 0 R" + page + ">>" };
        QList<qsizetype> offsets;
        for (qsizetype index = 0; index < bodies.size(); ++index) {
            offsets.append(pdf.size());
            pdf += QByteArray::number(index + 1) + " 0 obj\n" + bodies.at(index) + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        PdfRewrite::SentDocument limits;
        int pages = 0;
        QCOMPARE(limits.open(pdf, &pages), PdfRewrite::Verdict::fine);
        QCOMPARE(pages, 1);
        QCOMPARE(limits.pageSize(0), expected);
        QCOMPARE(limits.pageSize(1), QSizeF());
    }
};

QTEST_MAIN(PdfRewriteTest)
#include "tst_pdfrewrite.moc"
