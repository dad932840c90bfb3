// A document is sent and shown as a viewer draws it: the re-written document drawn by poppler
// matches the person's document drawn by poppler (annotations and filled fields drawn, hidden
// ones and layers off by default not, page groups and crop boxes kept), nothing comes along that
// drawing the pages does not use, and the helper's preview shows the same.
#define POINTERHOLDER_TRANSITION 4
#include "support/PictureBombs.h"
#include "support/SentPdfScan.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "tools/pdf-render/PdfPages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;

namespace {

enum class Kind {
    freeText,
    filledField,
    fieldWithoutAppearance,
    tickedBox,
    hiddenAnnotation,
    annotationForPrintOnly,
    link,
    layerOff,
    annotationInLayerOff,
    pageGroup,
    cropBox,
    trimBox,
};

QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

// The form of each row's annotation: 180 x 40 points, at the spot (40, 60) of the page.
const QByteArray AnnotationBox = "/Type/XObject/Subtype/Form/BBox[0 0 180 40]";
const QByteArray RedBlock = stream(AnnotationBox, "1 0 0 rg 0 0 180 40 re f");

// One 300 x 200 point page with a small blue mark in a corner, and what `kind` adds; `revealed`
// takes away what hides the row's ink (a flag, a layer off), to show that it has some.
QByteArray document(Kind kind, bool revealed)
{
    QByteArray catalog;
    QByteArray page;
    QByteArray resources;
    QByteArray drawing = "0 0 0.6 rg 10 180 60 8 re f\n";
    QList<QByteArray> more;
    const QByteArray font = "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>";
    const QByteArray layers = revealed ? "/OCProperties<</OCGs[6 0 R]/D<<>>>>"
                                       : "/OCProperties<</OCGs[6 0 R]/D<</BaseState/ON/OFF[6 0 R]>>>>";
    switch (kind) {
    case Kind::trimBox:
        // A page whose trim box leaves out its annotation: drawn all the same.
        page = "/TrimBox[150 120 300 200]";
        [[fallthrough]];
    case Kind::freeText:
        page += "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/FreeText/Rect[40 60 220 100]/F 4/Contents(Alice Example)"
                 "/DA(/Helv 16 Tf 0 g)/AP<</N 7 0 R>>>>",
            stream(AnnotationBox + "/Resources<</Font<</Helv 5 0 R>>>>",
                "BT /Helv 16 Tf 0 0 0.5 rg 6 14 Td (Alice Example) Tj ET") };
        break;
    case Kind::filledField:
        catalog = "/AcroForm 8 0 R";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Tx/T(first)/V(Alice)/DA(/Helv 16 Tf 0 g)/Rect[40 60 220 100]"
                 "/F 4/P 3 0 R/AP<</N 7 0 R>>>>",
            stream(AnnotationBox + "/Resources<</Font<</Helv 5 0 R>>>>",
                "/Tx BMC q BT /Helv 16 Tf 0 g 4 12 Td (Alice) Tj ET Q EMC"),
            "<</Fields[6 0 R]/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>" };
        break;
    case Kind::fieldWithoutAppearance:
        // The viewer makes the field's appearance from its value, with the form's font.
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Tx/T(city)/V(Springfield)/DA(/Helv 16 Tf 0 g)"
                 "/Rect[40 60 220 100]/F 4/P 3 0 R>>",
            "<</Fields[6 0 R]/NeedAppearances true/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>" };
        break;
    case Kind::tickedBox:
        catalog = "/AcroForm 9 0 R";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Btn/T(agree)/V/Yes/AS/Yes/Rect[40 60 80 100]/F 4/P 3 0 R"
                 "/AP<</N<</Yes 7 0 R/Off 8 0 R>>>>>>",
            stream("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", "0 g 4 w 6 20 m 16 8 l 34 34 l S"),
            stream("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", ""), "<</Fields[6 0 R]>>" };
        break;
    case Kind::hiddenAnnotation:
    case Kind::annotationForPrintOnly: {
        // Hidden; or printed but not shown on screen.
        const QByteArray flags = revealed ? "4" : kind == Kind::hiddenAnnotation ? "2" : "36";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Square/Rect[40 60 220 100]/F " + flags + "/AP<</N 7 0 R>>>>", RedBlock };
        break;
    }
    case Kind::link:
        catalog = "/OpenAction<</S/JavaScript/JS(app.alert\\(1\\))>>";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Link/Rect[40 60 220 100]/Border[0 0 0]"
                 "/A<</S/URI/URI(https://example.invalid/pay)>>>>" };
        break;
    case Kind::layerOff:
        catalog = layers;
        resources = "/Properties<</L0 6 0 R>>";
        drawing += "/OC /L0 BDC 1 0 0 rg 40 60 180 40 re f EMC\n";
        more = { "<</Type/OCG/Name(Draft)/Usage<</Print<</PrintState/ON>>>>>>" };
        break;
    case Kind::annotationInLayerOff:
        catalog = layers;
        page = "/Annots[7 0 R]";
        more = { "<</Type/OCG/Name(Notes)>>",
            "<</Type/Annot/Subtype/Square/Rect[40 60 220 100]/F 4/OC 6 0 R/AP<</N 8 0 R>>>>", RedBlock };
        break;
    case Kind::pageGroup:
        // A page group over a dark picture (black where its mask hides it).
        page = "/Group<</S/Transparency/CS/DeviceRGB/I true/K true>>";
        resources = "/XObject<</Im 6 0 R>>/ExtGState<</Half<</ca 0.5/BM/Screen>>>>";
        drawing += "q 180 0 0 40 40 60 cm /Im Do Q /Half gs 0 0 1 rg 60 70 60 20 re f\n";
        more = { stream(
                     "/Type/XObject/Subtype/Image/Width 4/Height 2/ColorSpace/DeviceRGB/BitsPerComponent 8/SMask 7 0 R",
                     QByteArray(4 * 2 * 3, '\x10')),
            stream("/Type/XObject/Subtype/Image/Width 4/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8",
                QByteArray::fromHex("00ff00ffff00ff00")) };
        break;
    case Kind::cropBox:
        page = "/CropBox[30 30 270 170]";
        drawing += "0 g 0 0 300 25 re f 1 0 0 rg 40 60 180 40 re f\n";
        break;
    }
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R" + catalog + ">>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]" + page + "/Contents 4 0 R/Resources<</Font<</Helv 5 0 R>>"
            + resources + ">>>>",
        stream({}, drawing), font };
    bodies += more;
    return PictureBombs::pdfFromObjects(bodies);
}

// The spot of the row's ink on the page (points, from the page's top left corner as shown).
QRect spotOf(Kind kind)
{
    const QRect spot(40, 100, kind == Kind::tickedBox ? 40 : 180, 40);
    return kind == Kind::cropBox ? spot.translated(-30, -30) : spot;
}

// Pixels with ink (not near white) in `spot` of a picture of a pixel a point, less its rim.
int inkIn(const QImage &picture, const QRect &spot)
{
    int ink = 0;
    const QRect inside = spot.adjusted(2, 2, -2, -2) & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) }) < 160)
                ++ink;
        }
    }
    return ink;
}

// Pixels of one picture that have no pixel of about their colour in the other within `reach`
// pixels, both ways. Anti-aliased edges may differ by a few steps between two drawings of the
// same shapes; text set by another program may sit a pixel or two apart.
int pixelsApart(const QImage &one, const QImage &other, int reach)
{
    if (one.size() != other.size())
        return std::numeric_limits<int>::max();
    const auto close = [](QRgb a, QRgb b) {
        return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) })
            <= 48;
    };
    const auto unmatched = [&](const QImage &from, const QImage &in) {
        int count = 0;
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                bool matched = false;
                for (int dy = -reach; dy <= reach && !matched; ++dy) {
                    for (int dx = -reach; dx <= reach && !matched; ++dx)
                        matched = in.valid(x + dx, y + dy) && close(from.pixel(x, y), in.pixel(x + dx, y + dy));
                }
                count += matched ? 0 : 1;
            }
        }
        return count;
    };
    return unmatched(one, other) + unmatched(other, one);
}

// `pdf`'s one page between two plain pages of its size, each with a mark and no annotation.
QByteArray amidPlainPages(const QByteArray &pdf)
{
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
    QPDFPageDocumentHelper pages(document);
    QPDFPageObjectHelper page = pages.getAllPages().front();
    for (const bool before : { true, false }) {
        QPDFObjectHandle plain
            = document.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>"));
        plain.replaceKey("/Contents", QPDFObjectHandle::newStream(&document, "0 0.5 0 rg 200 20 60 30 re f\n"));
        pages.addPageAt(QPDFPageObjectHelper(plain), before, page);
    }
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

} // namespace

class PdfAsViewedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_pdftoppm;
    int m_drawings = 0;

    // The first page as poppler draws it for a viewer (its crop box), a pixel a point.
    QImage poppler(const QByteArray &pdf)
    {
        const QString name = m_folder.filePath(QStringLiteral("drawing-%1").arg(++m_drawings));
        QFile file(name + QStringLiteral(".pdf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        file.close();
        QProcess process;
        process.start(m_pdftoppm,
            { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-cropbox"), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), file.fileName(), name });
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return QImage(name + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        QVERIFY2(!m_pdftoppm.isEmpty(), "pdftoppm is missing (poppler-utils): run scripts/install-deps");
    }

    void cleanup() { PdfHelper::stopAll(); }

    void drawnAsTheViewerDrawsIt_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("shown"); // whether a viewer shows ink at the row's spot
        // How far apart the same ink may be, in pixels: a field whose appearance the viewer
        // makes is made by poppler for the original and by qpdf for the re-written document,
        // the same text set a little apart.
        QTest::addColumn<int>("reach");
        QTest::newRow("free text") << Kind::freeText << true << 0;
        QTest::newRow("a filled text field") << Kind::filledField << true << 0;
        QTest::newRow("a field the viewer makes an appearance for") << Kind::fieldWithoutAppearance << true << 3;
        QTest::newRow("a ticked check box") << Kind::tickedBox << true << 0;
        QTest::newRow("a hidden annotation") << Kind::hiddenAnnotation << false << 0;
        QTest::newRow("an annotation printed only") << Kind::annotationForPrintOnly << false << 0;
        QTest::newRow("a link and a script") << Kind::link << false << 0;
        QTest::newRow("a layer off by default") << Kind::layerOff << false << 0;
        QTest::newRow("an annotation in a layer off by default") << Kind::annotationInLayerOff << false << 0;
        QTest::newRow("a page group over a dark picture") << Kind::pageGroup << true << 0;
        QTest::newRow("a crop box") << Kind::cropBox << true << 0;
        QTest::newRow("free text outside the trim box") << Kind::trimBox << true << 0;
    }

    void drawnAsTheViewerDrawsIt()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, shown);
        QFETCH(int, reach);
        const QByteArray original = document(kind, false);
        const QRect spot = spotOf(kind);
        const QImage before = poppler(original);
        QVERIFY(!before.isNull());
        QCOMPARE(inkIn(before, spot) > 30, shown);
        // Where the viewer shows nothing, there is something it hides.
        if (!shown && kind != Kind::link)
            QVERIFY(inkIn(poppler(document(kind, true)), spot) > 30);

        QString error;
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(original, &error);
        QVERIFY2(rewritten, qPrintable(error));
        const QImage after = poppler(*rewritten);
        QCOMPARE(after.size(), before.size());
        const int differing = pixelsApart(before, after, reach);
        QVERIFY2(differing == 0, qPrintable(QString::number(differing)));
        QCOMPARE(inkIn(after, spot) > 30, shown);
        const QStringList unused = SentPdfScan::unusedParts(*rewritten);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join(QStringLiteral(", "))));

        // The helper's preview, a pixel a point: the same page, with the same ink.
        const QImage preview = PdfHelper::drawPage(original, 0, QSize());
        QCOMPARE(preview.size(), before.size());
        QCOMPARE(inkIn(preview, spot) > 30, shown);
    }

    // Each page of a longer document is drawn as the helper's re-writing sends it, the page with
    // annotations (drawn from itself alone) and the plain ones around it (drawn as they are).
    void eachPageDrawnAsItIsSent_data() { drawnAsTheViewerDrawsIt_data(); }

    void eachPageDrawnAsItIsSent()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, shown);
        const QByteArray original = amidPlainPages(document(kind, false));
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(original);
        QVERIFY(rewritten.decided);
        QVERIFY(rewritten.pdf);
        for (int page = 0; page < 3; ++page) {
            const QImage preview = PdfHelper::drawPage(original, page, QSize());
            QVERIFY(!preview.isNull());
            QCOMPARE(preview, PdfHelper::drawPage(*rewritten.pdf, page, QSize()));
            QCOMPARE(inkIn(preview, spotOf(kind)) > 30, page == 1 && shown);
        }
    }

    // What else says how a viewer shows the page stays the page's: its transparency group (not
    // the group of the form that draws it, which composes differently) and its unit.
    void pageAttributesStayThePages()
    {
        QByteArray original = document(Kind::pageGroup, false);
        original.replace("/MediaBox[0 0 300 200]", "/MediaBox[0 0 300 200]/UserUnit 2.5");
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(original);
        QVERIFY(rewritten);
        QPDF result;
        result.processMemoryFile("result", rewritten->constData(), size_t(rewritten->size()));
        QPDFObjectHandle page = QPDFPageDocumentHelper(result).getAllPages().front().getObjectHandle();
        QPDFObjectHandle group = page.getKey("/Group");
        QVERIFY(group.getKey("/S").isNameAndEquals("/Transparency"));
        QVERIFY(group.getKey("/CS").isNameAndEquals("/DeviceRGB"));
        QVERIFY(group.getKey("/I").isBool() && group.getKey("/I").getBoolValue());
        QVERIFY(group.getKey("/K").isBool() && group.getKey("/K").getBoolValue());
        QCOMPARE(page.getKey("/UserUnit").getNumericValue(), 2.5);
        // The form that draws the page, the one XObject the page draws that is no picture.
        int forms = 0;
        QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
        for (const std::string &name : xobjects.getKeys()) {
            QPDFObjectHandle form = xobjects.getKey(name);
            if (!form.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
                continue;
            ++forms;
            QVERIFY(!form.getDict().hasKey("/Group"));
        }
        QCOMPARE(forms, 1);
    }

    // The layers come along as names and their default state, nothing else a catalog hangs there.
    void layersComeAsTheirDefaultStateOnly()
    {
        QByteArray original = document(Kind::layerOff, false);
        original.replace("/D<</BaseState/ON/OFF[6 0 R]>>",
            "/D<</BaseState/ON/OFF[6 0 R]/Order[6 0 R]/AS[<</Event/View/OCGs[6 0 R]/Category[/View]>>]>>/Extra 5 0 R");
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(original);
        QVERIFY(rewritten);
        QPDF result;
        result.processMemoryFile("result", rewritten->constData(), size_t(rewritten->size()));
        QPDFObjectHandle layers = result.getRoot().getKey("/OCProperties");
        const auto keys = [](QPDFObjectHandle dictionary) {
            QStringList names;
            for (const std::string &name : dictionary.getKeys())
                names.append(QString::fromStdString(name));
            return names.join(QLatin1Char(' '));
        };
        QCOMPARE(keys(layers), QStringLiteral("/D /OCGs"));
        QCOMPARE(keys(layers.getKey("/D")), QStringLiteral("/BaseState /OFF"));
        QPDFObjectHandle layer = layers.getKey("/OCGs").getArrayItem(0);
        QCOMPARE(keys(layer), QStringLiteral("/Name /Type"));
        QCOMPARE(layer.getKey("/Name").getUTF8Value(), std::string("Draft"));
        QCOMPARE(layers.getKey("/D").getKey("/OFF").getArrayItem(0).getObjGen(), layer.getObjGen());
    }
};

QTEST_MAIN(PdfAsViewedTest)
#include "tst_pdfasviewed.moc"
