// Each object of a page as sent is written with only what a renderer reads of its kind: what acts,
// what only printers or other programs read and what only describes stays behind wherever it
// hangs (a font the viewer's appearance names, an appearance's own keys, a property list, a
// picture), while every kind of object the page draws with keeps what drawing it needs (the sent
// page drawn by poppler as the document is). What the viewer made is told by poppler's own mark,
// not by a number, and the drawings it made are written with numbers every reader reads alike,
// or the document is refused.
#define POINTERHOLDER_TRANSITION 4
#include "support/PictureBombs.h"
#include "support/SentPdfScan.h"

#include "tools/pdf-render/PdfPages.h"
#include "tools/pdf-render/ViewerAnnotations.h"

#include <qpdf/QPDF.hh>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;
using Verdict = PdfRewrite::Verdict;

namespace {
namespace SentObjectsPdfs {

QByteArray streamOf(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

QByteArray deflatedStreamOf(const QByteArray &dictionary, const QByteArray &data)
{
    return streamOf(dictionary + "/Filter/FlateDecode", PictureBombs::deflated(data));
}

const QByteArray Catalog = "<</Type/Catalog/Pages 2 0 R>>";
const QByteArray Pages = "<</Type/Pages/Count 1/Kids[3 0 R]>>";

// A form that asks its viewer for new appearances, of one text field (object 4) filled with
// "Value" on a 200 x 200 page (object 3), its font /Helv object `font`; `field` is added to the
// field, `form` to the form (object 5).
QList<QByteArray> filledForm(int font, const QByteArray &field = {}, const QByteArray &form = {})
{
    return { "<</Type/Catalog/Pages 2 0 R/AcroForm 5 0 R>>", Pages,
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>",
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/Rect[20 80 180 110]/F 4/V(Value)/DA(/Helv 12 Tf 0 g)" + field
            + ">>",
        "<</Fields[4 0 R]/NeedAppearances true/DR<</Font<</Helv " + QByteArray::number(font) + " 0 R>>>>" + form
            + ">>" };
}

const QByteArray Helvetica = "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding";

// The actions a row hangs somewhere drawing never reaches.
QByteArray action(int kind)
{
    switch (kind) {
    case 0:
        return "<</S/Launch/F(calc.exe)>>";
    case 1:
        return "<</S/GoToR/F(other.pdf)/D[0/Fit]>>";
    case 2:
        return "<</S/SubmitForm/F<</FS/URL/F(https://example.invalid/collect)>>/Flags 4>>";
    case 3:
        return "<</S/URI/URI(https://example.invalid/)>>";
    default:
        return "<</S/JavaScript/JS(app.alert\\(1\\))>>";
    }
}

// `action` under a key no drawing reads, of the font the viewer's appearance names through the
// form's resources.
QByteArray actionOnTheFormsFont(const QByteArray &action)
{
    return PictureBombs::pdfFromObjects(filledForm(6) + QList { Helvetica + "/Foo " + action + ">>" });
}

// `action` under a key no drawing reads, of the form's font, written in the form's resources:
// the viewer's appearance holds it as its own.
QByteArray actionOnTheFormsOwnFont(const QByteArray &action)
{
    QList<QByteArray> objects = filledForm(6);
    objects[4].replace("/Helv 6 0 R", "/Helv" + Helvetica + "/Foo " + action + ">>");
    return PictureBombs::pdfFromObjects(objects + QList { Helvetica + ">>" });
}

// A stamp whose appearance is turned and moved by its matrix, drawing a word and a bar.
QByteArray turnedAppearance()
{
    return PictureBombs::pdfFromObjects(
        { Catalog, Pages, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>",
            "<</Type/Annot/Subtype/Stamp/Rect[60 20 100 180]/F 4/AP<</N 5 0 R>>>>",
            streamOf("/Type/XObject/Subtype/Form/BBox[0 0 160 40]/Matrix[0 1 -1 0 40 0]/Resources<</Font<</F 6 0 R>>>>",
                "0 0 1 rg 0 0 30 10 re f BT /F 16 Tf 6 14 Td (Approved) Tj ET"),
            Helvetica + ">>" });
}

// A stamp whose own appearance holds `action` under a key no drawing reads, and its owner's page.
QByteArray actionOnAnAppearance(const QByteArray &action)
{
    return PictureBombs::pdfFromObjects(
        { Catalog, Pages, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>",
            "<</Type/Annot/Subtype/Stamp/Rect[20 60 180 100]/F 4/AP<</N 5 0 R>>>>",
            streamOf(
                "/Type/XObject/Subtype/Form/BBox[0 0 160 40]/Resources<</Font<</F 6 0 R>>>>/Parent 3 0 R/Foo " + action,
                "BT /F 16 Tf 6 14 Td (Approved) Tj ET"),
            Helvetica + ">>" });
}

// The page's drawing marks its words with a property list that is `action`, untyped.
QByteArray actionAsAPropertyList(const QByteArray &action)
{
    return PictureBombs::pdfFromObjects({ Catalog, Pages,
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<</F 5 0 R>>"
        "/Properties<</MC0 "
            + action + ">>>>>>",
        streamOf({}, "/Span /MC0 BDC BT /F 16 Tf 20 150 Td (Statement) Tj ET EMC"), Helvetica + ">>" });
}

// A page that draws the word "Statement" and its XObject /X, object 6 (`xobject`), with more
// objects from 7 on.
QByteArray drawingAnXObject(const QByteArray &xobject, const QList<QByteArray> &more = {})
{
    return PictureBombs::pdfFromObjects(QList<QByteArray> { Catalog, Pages,
                                            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
                                            "/Resources<</Font<</F 5 0 R>>/XObject<</X 6 0 R>>>>>>",
                                            streamOf({},
                                                "BT /F 16 Tf 20 150 Td (Statement) Tj ET q 100 0 0 100 "
                                                "50 20 cm /X Do Q"),
                                            Helvetica + ">>", xobject }
        + more);
}

const QByteArray Picture = "/Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceRGB/BitsPerComponent 8";
const QByteArray PictureData("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12);

// The font of the filled form with an untyped stream of an embedded file's bytes under a key.
QByteArray embeddedBytesOnTheFormsFont()
{
    return PictureBombs::pdfFromObjects(
        filledForm(6) + QList { Helvetica + "/Foo 7 0 R>>", deflatedStreamOf({}, SentPdfScan::EmbeddedBytes) });
}

// One page drawing with every kind of object a page draws with: fonts (an encoding's
// differences, a Type 3 font, a Type 0 font and its CID font), a form with its matrix, group and
// layer, pictures (decoded, with a soft mask, a stencil, a colour key), colour spaces (ICC,
// Indexed, Separation, DeviceN with its colourants, CalRGB, Lab), functions of each type,
// patterns (tiling and shading), a shading, a graphics state with a luminosity soft mask and a
// transfer function, a membership of layers with a visibility expression. `extra` is written
// into every dictionary.
QByteArray everyKind(const QByteArray &extra)
{
    const QByteArray drawing = "BT /F1 14 Tf 10 180 Td (Statement\\351) Tj /F3 12 Tf 150 0 Td (AA) Tj ET\n"
                               "BT /F0 12 Tf 10 160 Td <00010002> Tj ET\n"
                               "q 40 0 0 40 10 110 cm /Im1 Do Q q 40 0 0 40 55 110 cm 1 0 0 rg /Im2 Do Q\n"
                               "q 40 0 0 40 100 110 cm /Im3 Do Q\n"
                               "q /Fm1 Do Q q /Fm2 Do Q\n"
                               "/CS2 cs 1 sc 10 60 20 20 re f /CS3 cs 0.8 sc 35 60 20 20 re f\n"
                               "/CS4 cs 0.5 0.9 sc 60 60 20 20 re f /CS1 cs 0.2 0.4 0.9 sc 85 60 20 20 re f\n"
                               "/CS5 cs 0.3 0.7 0.2 sc 110 60 20 20 re f /CS6 cs 60 40 -30 sc 135 60 20 20 re f\n"
                               "/Pattern cs /P1 scn 10 10 40 40 re f /P2 scn 55 10 40 40 re f\n"
                               "q 100 10 40 40 re W n /Sh1 sh Q\n"
                               "q /GS1 gs 0 0 1 rg 145 10 50 50 re f Q\n"
                               "/OC /OC1 BDC 0 1 0 rg 160 120 30 30 re f EMC\n";
    const QByteArray function2 = "<<%H/FunctionType 2/Domain[0 1]/C0[1 1 1]/C1[0 0 1]/N 1>>";
    QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[30 0 R 31 0 R]/D<</OFF[31 0 R]>>>>>>",
        Pages,
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<<%H"
        "/Font<</F1 5 0 R/F3 6 0 R/F0 7 0 R>>"
        "/XObject<</Im1 10 0 R/Im2 12 0 R/Im3 13 0 R/Fm1 14 0 R/Fm2 15 0 R>>"
        "/ColorSpace<</CS1 16 0 R/CS2[/Indexed/DeviceRGB 1<ff000000ff00>]/CS3[/Separation/Spot/DeviceRGB 17 0 R]"
        "/CS4 18 0 R/CS5[/CalRGB<<%H/WhitePoint[0.9505 1 1.089]/Gamma[1.8 1.8 1.8]>>]"
        "/CS6[/Lab<<%H/WhitePoint[0.9505 1 1.089]/Range[-100 100 -100 100]>>]>>"
        "/Pattern<</P1 20 0 R/P2 21 0 R>>/Shading<</Sh1 23 0 R>>/ExtGState<</GS1 25 0 R>>"
        "/Properties<</OC1 32 0 R>>>>>>",
        streamOf({}, drawing),
        // 5: a simple font, its differences
        "<<%H/Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding<<%H/Type/Encoding/BaseEncoding/WinAnsiEncoding"
        "/Differences[233/Eacute]>>>>",
        // 6: a Type 3 font of one square glyph
        "<<%H/Type/Font/Subtype/Type3/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 0.001 0 0]"
        "/CharProcs<</square 8 0 R>>/Encoding<<%H/Type/Encoding/Differences[65/square]>>/FirstChar 65"
        "/LastChar 65/Widths[1200]/Resources<<%H>>>>",
        // 7: a Type 0 font and its CID font (9)
        "<<%H/Type/Font/Subtype/Type0/BaseFont/Helvetica/Encoding/Identity-H/DescendantFonts[9 0 R]>>",
        streamOf("%H", "1000 0 0 0 1000 1000 d1 0 0 800 800 re f"),
        "<<%H/Type/Font/Subtype/CIDFontType2/BaseFont/Helvetica/CIDSystemInfo<<%H/Registry(Adobe)"
        "/Ordering(Identity)/Supplement 0>>/FontDescriptor 26 0 R/DW 1000/W[0[400 700 300]]/CIDToGIDMap/Identity>>",
        // 10: a picture decoded the other way, with a soft mask (11)
        streamOf("%H" + Picture + "/Decode[1 0 1 0 1 0]/Interpolate false/SMask 11 0 R", PictureData),
        streamOf("%H/Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8",
            QByteArray("\xff\x40\x40\xff", 4)),
        // 12: a stencil; 13: a picture with a colour key
        streamOf(
            "%H/Type/XObject/Subtype/Image/Width 8/Height 2/ImageMask true/Decode[1 0]", QByteArray("\x0f\xf0", 2)),
        streamOf("%H" + Picture + "/Mask[0 0 0 255 0 0]", PictureData),
        // 14: a form drawn twice its size, in a group; 15: a form in a layer off
        streamOf("%H/Type/XObject/Subtype/Form/BBox[0 0 20 20]/Matrix[2 0 0 2 20 0]"
                 "/Group<<%H/S/Transparency/CS/DeviceRGB/I true>>/Resources<<%H>>",
            "0.5 0 0.5 rg 0 0 10 10 re f"),
        streamOf("%H/Type/XObject/Subtype/Form/BBox[0 0 200 200]/OC 31 0 R", "0 0 0 rg 60 110 40 40 re f"),
        // 16: ICC based, with its alternate
        "[/ICCBased 19 0 R]", function2,
        // 18: DeviceN, its tint a PostScript function (27), its colourants
        "[/DeviceN[/Cy/Ma]/DeviceCMYK 27 0 R<<%H/Subtype/NChannel/Colorants<</Cy[/Separation/Cy/DeviceCMYK 28 0 R]>>"
        "/Process<<%H/ColorSpace/DeviceCMYK/Components[/Cyan/Magenta/Yellow/Black]>>>>]",
        streamOf("%H/N 3/Alternate/DeviceRGB", "not a profile"),
        // 20: a tiling pattern; 21: a shading pattern, its shading (22) stitched (24)
        streamOf("%H/Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 10 10]/XStep 10/YStep 10"
                 "/Resources<<%H>>/Matrix[1 0 0 1 3 3]",
            "1 0 0 rg 0 0 5 5 re f"),
        "<<%H/Type/Pattern/PatternType 2/Shading 22 0 R/Matrix[1 0 0 1 0 0]>>",
        "<<%H/ShadingType 2/ColorSpace/DeviceRGB/Coords[55 0 95 0]/Function 24 0 R/Extend[true true]>>",
        // 23: a radial shading of a sampled function (29)
        "<<%H/ShadingType 3/ColorSpace/DeviceRGB/Coords[120 30 0 120 30 20]/Function 29 0 R/Extend[false true]>>",
        "<<%H/FunctionType 3/Domain[0 1]/Functions[17 0 R<<%H/FunctionType 2/Domain[0 1]/C0[0 1 0]/C1[1 0 0]/N 1>>]"
        "/Bounds[0.5]/Encode[0 1 0 1]>>",
        // 25: half transparent, multiplied, a luminosity mask of a form (33) turned by its transfer
        "<<%H/Type/ExtGState/CA 0.6/ca 0.6/BM/Multiply/LW 3/SMask<<%H/Type/Mask/S/Luminosity/G 33 0 R"
        "/TR<<%H/FunctionType 2/Domain[0 1]/C0[1]/C1[0]/N 1>>>>>>",
        "<<%H/Type/FontDescriptor/FontName/Helvetica/Flags 32/FontBBox[-166 -225 1000 931]/ItalicAngle 0"
        "/Ascent 718/Descent -207/CapHeight 718/StemV 88>>",
        streamOf("%H/FunctionType 4/Domain[0 1 0 1]/Range[0 1 0 1 0 1 0 1]", "{ 0 0 }"),
        "<<%H/FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[0 1 1 0]/N 1>>",
        streamOf("%H/FunctionType 0/Domain[0 1]/Range[0 1 0 1 0 1]/Size[2]/BitsPerSample 8",
            QByteArray("\xff\xff\x00\x00\x00\xff", 6)),
        // 30, 31: layers, the second off; 32: a membership shown when the first is off
        "<<%H/Type/OCG/Name(On)>>", "<<%H/Type/OCG/Name(Off)>>", "<<%H/Type/OCMD/OCGs[30 0 R]/VE[/Not 30 0 R]>>",
        streamOf("%H/Type/XObject/Subtype/Form/BBox[0 0 200 200]/Group<<%H/S/Transparency/CS/DeviceRGB>>",
            "1 1 1 rg 145 10 25 50 re f 0.3 g 170 10 25 50 re f") };
    for (QByteArray &object : objects)
        object.replace("%H", extra);
    return PictureBombs::pdfFromObjects(objects);
}

// What no drawing reads, put on every dictionary: an action, untyped and typed, the dictionary's
// owner, what only printers and other programs read, what only describes.
const QByteArray EverywhereUnread = "/Foo<</S/Launch/F(calc.exe)>>/Bar<</Type/Action/S/URI/URI(https://x.invalid/)>>"
                                    "/Parent 3 0 R/OPI<</2.0<</Type/OPI/Version 2.0/F(hires.tif)>>>>/PS 1 0 R"
                                    "/PieceInfo<</App<</Private(x)>>>>/StructParent 4/Measure<</Subtype/RL>>"
                                    "/PtData<</Subtype/Cloud>>/Alt(words)/AF[]";

// A filled form whose cross-reference table lists the first `listed` objects only: the form's
// font (object 6) comes after them, with an action and an embedded file's bytes (object 7). A
// viewer rebuilds the table when it needs the font; so does qpdf, or it finds no font.
QByteArray shortCrossReference()
{
    const QList<QByteArray> objects = filledForm(6)
        + QList { Helvetica + "/Foo<</S/Launch/F(calc.exe)>>/Bar 7 0 R>>",
              deflatedStreamOf({}, SentPdfScan::EmbeddedBytes) };
    constexpr int listed = 5;
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects.at(index) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(listed + 1) + "\n0000000000 65535 f \n";
    for (int index = 0; index < listed; ++index)
        pdf += QByteArray::number(offsets.at(index)).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<</Size " + QByteArray::number(listed + 1) + "/Root 1 0 R>>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
}

// Whether `object` holds a reference to `number`, and whether it holds a key named `key`.
void walkMade(const PdfRewrite::MadeObject &object, int number, const std::string &key, bool *referenced, bool *keyed)
{
    using Kind = PdfRewrite::MadeObject::Kind;
    if (object.kind == Kind::reference && object.number == number)
        *referenced = true;
    for (const PdfRewrite::MadeObject &item : object.items)
        walkMade(item, number, key, referenced, keyed);
    for (const auto &[name, value] : object.entries) {
        *keyed = *keyed || name == key;
        walkMade(value, number, key, referenced, keyed);
    }
}

} // namespace SentObjectsPdfs
} // namespace

class PdfSentObjectsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_pdftoppm;
    int m_files = 0;

    // The page as poppler draws it, a pixel a point.
    QImage drawnByPoppler(const QByteArray &pdf)
    {
        QFile file(m_folder.filePath(QStringLiteral("sent-objects-%1.pdf").arg(++m_files)));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        file.close();
        QProcess process;
        process.start(m_pdftoppm,
            { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                file.fileName(), file.fileName() });
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return QImage(file.fileName() + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        QVERIFY2(!m_pdftoppm.isEmpty(), "pdftoppm is missing (poppler-utils): run scripts/install-deps");
    }

    void onlyWhatDrawingReads_data()
    {
        using namespace SentObjectsPdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QByteArray>("words"); // what the sent page still draws
        const char *actions[] = { "a launch", "a remote go-to", "a form submitted to a URL", "a URI", "a script" };
        for (int kind = 0; kind < 5; ++kind) {
            QTest::addRow("%s on the form's font a made appearance names", actions[kind])
                << actionOnTheFormsFont(action(kind)) << QByteArray("Value");
            QTest::addRow("%s on the form's font written in its resources", actions[kind])
                << actionOnTheFormsOwnFont(action(kind)) << QByteArray("Value");
            QTest::addRow("%s in an appearance's own keys", actions[kind])
                << actionOnAnAppearance(action(kind)) << QByteArray("Approved");
            QTest::addRow("%s as a property list, untyped", actions[kind])
                << actionAsAPropertyList(action(kind)) << QByteArray("Statement");
        }
        QTest::newRow("a picture's link to its high-resolution file")
            << drawingAnXObject(streamOf(Picture + "/OPI<</2.0<</Type/OPI/Version 2.0/F(hires.tif)>>>>", PictureData))
            << QByteArray("Statement");
        QTest::newRow("a PostScript XObject")
            << drawingAnXObject(streamOf("/Type/XObject/Subtype/PS", "%!PS\n(printed) print"))
            << QByteArray("Statement");
        QTest::newRow("a form's PostScript for printers") << drawingAnXObject(
            streamOf("/Type/XObject/Subtype/Form/BBox[0 0 1 1]/PS 7 0 R", "0 0 1 1 re f"),
            { streamOf({}, "%!PS\n(printed) print") }) << QByteArray("Statement");
        QTest::newRow("an embedded file's bytes under the form's font")
            << embeddedBytesOnTheFormsFont() << QByteArray("Value");
        QTest::newRow("an appearance turned by its matrix") << turnedAppearance() << QByteArray("Approved");
        QTest::newRow("every kind of object a page draws with") << everyKind({}) << QByteArray("Statement");
        QTest::newRow("every kind of object, each with what no drawing reads")
            << everyKind(EverywhereUnread) << QByteArray("Statement");
    }

    // Sent without what no drawing reads, and drawn as the document is.
    void onlyWhatDrawingReads()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QByteArray, words);
        QString error;
        const std::optional<QByteArray> sent = PdfRewrite::rewritePages(pdf, &error);
        QVERIFY2(sent, qPrintable(error));
        const QStringList unused = SentPdfScan::unusedParts(*sent);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.mid(0, 10).join(QStringLiteral(", "))));
        QVERIFY(SentPdfScan::holdsText(*sent, words));
        const QImage before = drawnByPoppler(pdf);
        const QImage after = drawnByPoppler(*sent);
        QVERIFY(!before.isNull());
        QCOMPARE(after.size(), before.size());
        int differing = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x)
                differing += before.pixel(x, y) != after.pixel(x, y);
        }
        QCOMPARE(differing, 0);
    }

    void madeDrawingNumbers_data()
    {
        using namespace SentObjectsPdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<Verdict>("verdict");
        const auto withFont = [](const QByteArray &appearance, const QByteArray &field = {}) {
            QList<QByteArray> objects = filledForm(6, field);
            objects[3].replace("/DA(/Helv 12 Tf 0 g)", "/DA(" + appearance + ")");
            return PictureBombs::pdfFromObjects(objects + QList { Helvetica + ">>" });
        };
        // What the viewer copies from the field's appearance string, or prints past its reach.
        QTest::newRow("a size that is no number") << withFont("/Helv nan Tf 0 g") << Verdict::unreadable;
        QTest::newRow("a colour past any number") << withFont("/Helv 12 Tf -inf g") << Verdict::unreadable;
        QTest::newRow("a size in exponent notation") << withFont("/Helv 1e999 Tf 0 g") << Verdict::unreadable;
        QTest::newRow("a size of 401 digits")
            << withFont("/Helv " + QByteArray(401, '9') + " Tf 0 g") << Verdict::unreadable;
        QTest::newRow("a size of 1e38") << withFont("/Helv 1" + QByteArray(38, '0') + " Tf 0 g") << Verdict::unreadable;
        const auto border = [&](int zeros) {
            return withFont("/Helv 12 Tf 0 g", "/MK<</BC[1 0 0]>>/BS<</W 1" + QByteArray(zeros, '0') + ">>");
        };
        QTest::newRow("a border width of 1e30") << border(30) << Verdict::fine;
        QTest::newRow("a border width of 1e37") << border(37) << Verdict::fine;
        QTest::newRow("a border width of 1e50") << border(50) << Verdict::unreadable;
        // The border the viewer strokes around a link, written by the helper.
        const auto link = [](int zeros) {
            return PictureBombs::pdfFromObjects(
                { Catalog, Pages, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>",
                    "<</Type/Annot/Subtype/Link/Rect[20 20 180 60]/C[0 0 1]/Border[0 0 1" + QByteArray(zeros, '0')
                        + "]>>" });
        };
        QTest::newRow("a link's border of width 1e50") << link(50) << Verdict::unreadable;
        QTest::newRow("a link's border of width 100") << link(2) << Verdict::fine;
        // A number of the document's own objects, copied.
        const auto formMoved = [](const QByteArray &offset) {
            return drawingAnXObject(
                streamOf("/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Matrix[1 0 0 1 0 " + offset + "]", "0 0 1 1 re f"));
        };
        QTest::newRow("a form moved past any reader's number")
            << formMoved("1" + QByteArray(50, '0') + ".5") << Verdict::unreadable;
        QTest::newRow("a form moved by 42 digits, a small number")
            << formMoved("0." + QByteArray(40, '0') + "1") << Verdict::fine;
        QTest::newRow("a colour of 41 digits, a small number")
            << withFont("/Helv 12 Tf 0." + QByteArray(40, '0') + "1 g") << Verdict::fine;
        QTest::newRow("plain numbers") << withFont("/Helv 12.5 Tf 0.25 0.5 0.75 rg") << Verdict::fine;
    }

    // A drawing the viewer made, or an object of the document, is sent with numbers every reader
    // reads alike, or refused.
    void madeDrawingNumbers()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(Verdict, verdict);
        Verdict refusal = Verdict::fine;
        const std::optional<QByteArray> sent = PdfRewrite::rewritePages(pdf, nullptr, &refusal);
        QCOMPARE(refusal, verdict);
        QCOMPARE(PdfRewrite::checkLimits(pdf), verdict);
        if (!sent)
            return;
        const QStringList unused = SentPdfScan::unusedParts(*sent);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.mid(0, 10).join(QStringLiteral(", "))));
        // A field's value still drawn.
        QCOMPARE(SentPdfScan::holdsText(*sent, "(Value)"), pdf.contains("/V(Value)"));
    }

    // After the viewer rebuilds a short cross-reference table, the objects it found are still the
    // document's: the appearance it made names the form's font, it does not hold a copy of it.
    void madeToldByTheViewersMark()
    {
        const QByteArray pdf = SentObjectsPdfs::shortCrossReference();
        PdfRewrite::ViewerAnnotations viewer;
        QVERIFY(viewer.open(pdf));
        const std::optional<std::vector<PdfRewrite::DrawnAnnotation>> drawn = viewer.annotations(3, 0);
        QVERIFY(drawn);
        QCOMPARE(drawn->size(), size_t(1));
        QVERIFY(drawn->front().made);
        bool referenced = false;
        bool keyed = false;
        SentObjectsPdfs::walkMade(*drawn->front().made, 6, "Foo", &referenced, &keyed);
        QVERIFY(referenced);
        QVERIFY(!keyed);

        QString error;
        const std::optional<QByteArray> sent = PdfRewrite::rewritePages(pdf, &error);
        QVERIFY2(sent, qPrintable(error));
        const QStringList unused = SentPdfScan::unusedParts(*sent);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.mid(0, 10).join(QStringLiteral(", "))));
        // A field's value still drawn.
        QCOMPARE(SentPdfScan::holdsText(*sent, "(Value)"), pdf.contains("/V(Value)"));
    }
};

QTEST_MAIN(PdfSentObjectsTest)
#include "tst_pdfsentobjects.moc"
