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
    // An appearance that is one stream while the annotation's state names one of several.
    signatureWithAState,
    noteWithAState,
    // Fields whose form asks the viewer for new appearances.
    passwordField,
    fieldsSharingAnAppearance,
    multilineField,
    centredField,
    combField,
    fontMissingFromTheForm,
    checkBoxWithoutABox, // its own on-appearance has no box
    // A field with a value and no appearance, in a form that asks for none.
    valueWithoutAppearance,
    // Annotations without appearances of their own.
    madeFreeText,
    madeHighlight,
    madeUnderline,
    madeSquiggly,
    madeStrikeOut,
    madeInk,
    madeLine,
    madePolygon,
    madeSquare,
    madeCircle,
    madeNoteIcon,
    appearanceWithoutResources, // it draws with the page's font
    nonFiniteRectangle, // then a stamp
    multiplyHighlight, // over words
    noRotateNoteOnATurnedTree, // the turn inherited from the page tree
    pageNamingHelperForms, // the page's drawing names forms as the helper once named its own
    encryptedWithoutOpenPassword, // AES-256, a free text
    // Off by default, on for viewing by its usage (a watermark): shown as a viewer that follows
    // the View event shows it, and as the document with the layer on draws it.
    viewingLayer, // the page's own drawing
    viewingLayerStamp, // a stamp in that layer
    // What a page inherits from the page tree, a media box away from the origin, a base state of
    // off, an annotation flagged invisible with an appearance (drawn by the viewer).
    inheritedCropBox,
    inheritedRotation,
    mediaBoxAwayFromTheOrigin,
    layerOffByBaseState,
    invisibleFlag,
};

QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

// The form of each row's annotation: 180 x 40 points, at the spot (40, 60) of the page.
const QByteArray AnnotationBox = "/Type/XObject/Subtype/Form/BBox[0 0 180 40]";
const QByteArray RedBlock = stream(AnnotationBox, "1 0 0 rg 0 0 180 40 re f");
// Words in the annotation's box, a free text's or a signature's.
const QByteArray SignedWords = stream(
    AnnotationBox + "/Resources<</Font<</Helv 5 0 R>>>>", "BT /Helv 16 Tf 0 0 0.5 rg 6 14 Td (Signed Alice) Tj ET");
// A form that asks its viewer for new appearances, its fields' font Helvetica.
QByteArray formAskingAppearances(const QByteArray &fields)
{
    return "<</Fields[" + fields + "]/NeedAppearances true/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>";
}
// A text field's widget over the row's spot, with `value` and `more` keys.
QByteArray textField(const QByteArray &value, const QByteArray &more, const QByteArray &appearance = "/Helv 14 Tf 0 g")
{
    return "<</Type/Annot/Subtype/Widget/FT/Tx/T(field)/V(" + value + ")/DA(" + appearance
        + ")/Rect[40 60 220 100]/F 4/P 3 0 R" + more + ">>";
}
// The quadrilateral of the row's spot, as markup annotations give the words they mark.
const QByteArray SpotQuad = "/Rect[40 60 220 100]/QuadPoints[40 100 220 100 40 60 220 60]";

// `pdf` encrypted with AES-256, with a password for its owner and none to open it.
QByteArray encryptedWithoutOpenPassword(const QByteArray &pdf)
{
    QPDF document;
    document.processMemoryFile("plain", pdf.constData(), size_t(pdf.size()));
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setR6EncryptionParameters("", "owner secret", true, false, false, false, false, false, qpdf_r3p_none, true);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

// One 300 x 200 point page with a small blue mark in a corner, and what `kind` adds; `revealed`
// takes away what hides the row's ink (a flag, a layer off), to show that it has some.
QByteArray document(Kind kind, bool revealed)
{
    QByteArray catalog;
    QByteArray tree;
    QByteArray media = "/MediaBox[0 0 300 200]";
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
    case Kind::signatureWithAState:
        catalog = "/AcroForm 8 0 R";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Sig/T(signature)/Rect[40 60 220 100]/F 4/P 3 0 R/AS/N"
                 "/AP<</N 7 0 R>>>>",
            SignedWords, "<</Fields[6 0 R]/SigFlags 3>>" };
        break;
    case Kind::noteWithAState:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/FreeText/Rect[40 60 220 100]/F 4/Contents(Signed Alice)/DA(/Helv 16 Tf 0 g)"
                 "/AS/On/AP<</N 7 0 R>>>>",
            SignedWords };
        break;
    case Kind::passwordField:
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        more = { textField("Hunter42", "/Ff 8192"), formAskingAppearances("6 0 R") };
        break;
    case Kind::fieldsSharingAnAppearance:
        // The shared appearance shows the second field's value; each field shows its own.
        catalog = "/AcroForm 9 0 R";
        page = "/Annots[6 0 R 7 0 R]";
        more = { textField("Alice", "/AP<</N 8 0 R>>"),
            "<</Type/Annot/Subtype/Widget/FT/Tx/T(second)/V(Bob)/DA(/Helv 14 Tf 0 g)/Rect[40 120 220 160]/F 4"
            "/P 3 0 R/AP<</N 8 0 R>>>>",
            stream(AnnotationBox + "/Resources<</Font<</Helv 5 0 R>>>>",
                "/Tx BMC q BT /Helv 14 Tf 0 g 4 12 Td (Bob) Tj ET Q EMC"),
            formAskingAppearances("6 0 R 7 0 R") };
        break;
    case Kind::multilineField:
    case Kind::centredField:
    case Kind::combField:
    case Kind::fontMissingFromTheForm: {
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        const QByteArray field = kind == Kind::multilineField ? textField("First line\\rSecond line", "/Ff 4096")
            : kind == Kind::centredField                      ? textField("Mid", "/Q 1")
            : kind == Kind::combField                         ? textField("123456", "/Ff 16777216/MaxLen 6")
                                                              : textField("Springfield", {}, "/Cour 14 Tf 0 g");
        more = { field, formAskingAppearances("6 0 R") };
        break;
    }
    case Kind::checkBoxWithoutABox:
        catalog = "/AcroForm 9 0 R";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Btn/T(agree)/V/Yes/AS/Yes/Rect[40 60 80 100]/F 4/P 3 0 R"
                 "/DA(/ZaDb 0 Tf 0 g)/MK<</CA(4)>>/AP<</N<</Yes 7 0 R/Off 8 0 R>>>>>>",
            stream("/Type/XObject/Subtype/Form", "0 g 4 w 6 20 m 16 8 l 34 34 l S"),
            stream("/Type/XObject/Subtype/Form", ""), "<</Fields[6 0 R]/NeedAppearances true>>" };
        break;
    case Kind::valueWithoutAppearance:
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        more = { textField("Springfield", {}), "<</Fields[6 0 R]/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>" };
        break;
    case Kind::madeFreeText:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/FreeText/Rect[40 60 220 100]/F 4/Contents(Free words here)"
                 "/DA(/Helv 14 Tf 0 0 1 rg)>>" };
        break;
    case Kind::madeHighlight:
    case Kind::madeUnderline:
    case Kind::madeSquiggly:
    case Kind::madeStrikeOut: {
        const char *subtype = kind == Kind::madeHighlight ? "Highlight"
            : kind == Kind::madeUnderline                 ? "Underline"
            : kind == Kind::madeSquiggly                  ? "Squiggly"
                                                          : "StrikeOut";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/" + QByteArray(subtype) + SpotQuad + "/F 4/C[1 0 0]>>" };
        break;
    }
    case Kind::madeInk:
    case Kind::madeLine:
    case Kind::madePolygon:
    case Kind::madeSquare:
    case Kind::madeCircle: {
        const QByteArray shape = kind == Kind::madeInk ? "Ink/InkList[[45 65 100 95 150 65 215 95]]"
            : kind == Kind::madeLine                   ? "Line/L[45 65 215 95]"
            : kind == Kind::madePolygon                ? "Polygon/Vertices[45 65 215 65 130 95]"
            : kind == Kind::madeSquare                 ? "Square"
                                                       : "Circle";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/" + shape + "/Rect[40 60 220 100]/F 4/C[1 0 0]/BS<</W 3>>>>" };
        break;
    }
    case Kind::madeNoteIcon:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Text/Rect[40 60 64 84]/F 4/C[1 1 0]/Name/Comment/Contents(a note)>>" };
        break;
    case Kind::appearanceWithoutResources:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>",
            stream(AnnotationBox, "BT /Helv 16 Tf 0 0 0.5 rg 6 14 Td (Page font) Tj ET") };
        break;
    case Kind::nonFiniteRectangle: {
        // A width of 400 digits, past what a double holds.
        const QByteArray huge = QByteArray(400, '9') + ".0";
        page = "/Annots[6 0 R 8 0 R]";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 " + huge + " 100]/F 4/AP<</N 7 0 R>>>>",
            stream(AnnotationBox, "0 1 0 rg 0 0 180 40 re f"),
            "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 9 0 R>>>>",
            stream(AnnotationBox + "/Resources<</Font<</Helv 5 0 R>>>>",
                "BT /Helv 16 Tf 1 0 0 rg 6 14 Td (SIGNED) Tj ET") };
        break;
    }
    case Kind::multiplyHighlight:
        // Its appearance an isolated group, which the viewer does not make of an appearance.
        page = "/Annots[6 0 R]";
        drawing += "BT /Helv 16 Tf 0 g 44 70 Td (Words under it) Tj ET\n";
        more = { "<</Type/Annot/Subtype/Highlight" + SpotQuad + "/F 4/C[1 1 0]/AP<</N 7 0 R>>>>",
            stream(AnnotationBox + "/Group<</S/Transparency/I true>>/Resources<</ExtGState<</M<</BM/Multiply>>>>>>",
                "/M gs 1 1 0 rg 0 0 180 40 re f") };
        break;
    case Kind::noRotateNoteOnATurnedTree:
        tree = "/Rotate 90";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 20/AP<</N 7 0 R>>>>", SignedWords };
        break;
    case Kind::pageNamingHelperForms:
        // Names its resources lack: the viewer draws nothing for them.
        page = "/Annots[6 0 R]";
        drawing += "q 1 0 0 1 100 120 cm /Fxo1 Do Q q 0.5 0 0 0.5 150 0 cm /Fx0 Do Q\n";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>", SignedWords };
        break;
    case Kind::encryptedWithoutOpenPassword:
        return encryptedWithoutOpenPassword(document(Kind::freeText, revealed));
    case Kind::viewingLayer:
        catalog = revealed ? "/OCProperties<</OCGs[6 0 R]/D<<>>>>"
                           : "/OCProperties<</OCGs[6 0 R]/D<</OFF[6 0 R]"
                             "/AS[<</Event/View/OCGs[6 0 R]/Category[/View]>>]>>>>";
        resources = "/Properties<</W 6 0 R>>";
        drawing += "/OC /W BDC 1 0 0 rg 40 60 180 40 re f EMC\n";
        more = { "<</Type/OCG/Name(Watermark)/Usage<</View<</ViewState/ON>>>>>>" };
        break;
    case Kind::viewingLayerStamp:
        catalog = revealed ? "/OCProperties<</OCGs[6 0 R]/D<<>>>>"
                           : "/OCProperties<</OCGs[6 0 R]/D<</OFF[6 0 R]"
                             "/AS[<</Event/View/OCGs[6 0 R]/Category[/View]>>]>>>>";
        page = "/Annots[7 0 R]";
        more = { "<</Type/OCG/Name(Watermark)/Usage<</View<</ViewState/ON>>>>>>",
            "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/OC 6 0 R/AP<</N 8 0 R>>>>", RedBlock };
        break;
    case Kind::inheritedCropBox:
        tree = "/CropBox[30 30 270 170]";
        page = "/Annots[6 0 R]";
        drawing += "0 g 0 0 300 25 re f\n";
        more = { "<</Type/Annot/Subtype/Square/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>", RedBlock };
        break;
    case Kind::inheritedRotation:
        tree = "/Rotate 90";
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Square/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>", RedBlock };
        break;
    case Kind::mediaBoxAwayFromTheOrigin:
        media = "/MediaBox[2000 3000 2300 3200]";
        page = "/Annots[6 0 R]";
        drawing = "q 1 0 0 1 2000 3000 cm 0 0 0.6 rg 10 180 60 8 re f 0 1 0 rg 230 20 60 30 re f Q\n";
        more = { "<</Type/Annot/Subtype/Square/Rect[2040 3060 2220 3100]/F 4/AP<</N 7 0 R>>>>", RedBlock };
        break;
    case Kind::layerOffByBaseState:
        catalog = revealed ? "/OCProperties<</OCGs[6 0 R 7 0 R]/D<<>>>>"
                           : "/OCProperties<</OCGs[6 0 R 7 0 R]/D<</BaseState/OFF/ON[7 0 R]>>>>";
        resources = "/Properties<</L0 6 0 R/L1 7 0 R>>";
        drawing += "/OC /L0 BDC 1 0 0 rg 40 60 180 40 re f EMC /OC /L1 BDC 0 0 1 rg 240 120 40 40 re f EMC\n";
        more = { "<</Type/OCG/Name(Off)>>", "<</Type/OCG/Name(On)>>" };
        break;
    case Kind::invisibleFlag:
        // Invisible and printed: the viewer has a handler for a square, and draws its appearance.
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Square/Rect[40 60 220 100]/F 5/AP<</N 7 0 R>>>>", RedBlock };
        break;
    }
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R" + catalog + ">>",
        "<</Type/Pages/Count 1/Kids[3 0 R]" + tree + ">>",
        "<</Type/Page/Parent 2 0 R" + media + page + "/Contents 4 0 R/Resources<</Font<</Helv 5 0 R>>" + resources
            + ">>>>",
        stream({}, drawing), font };
    bodies += more;
    return PictureBombs::pdfFromObjects(bodies);
}

// The spot of the row's ink on the page (points, from the page's top left corner as shown).
QRect spotOf(Kind kind)
{
    switch (kind) {
    case Kind::tickedBox:
    case Kind::checkBoxWithoutABox:
        return QRect(40, 100, 40, 40);
    case Kind::madeNoteIcon:
        return QRect(40, 116, 24, 24);
    // The line under the words, at the foot of their box.
    case Kind::madeUnderline:
        return QRect(40, 110, 180, 34);
    case Kind::cropBox:
    case Kind::inheritedCropBox:
        return QRect(10, 70, 180, 40);
    // A quarter turn: the page's left edge is its top as shown.
    case Kind::inheritedRotation:
        return QRect(60, 40, 40, 180);
    // Upright where the turn puts its top left corner.
    case Kind::noRotateNoteOnATurnedTree:
        return QRect(100, 40, 100, 40);
    default:
        return QRect(40, 100, 180, 40);
    }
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
    QString m_pdftotext;
    int m_drawings = 0;

    QString written(const QByteArray &pdf)
    {
        QFile file(m_folder.filePath(QStringLiteral("drawing-%1.pdf").arg(++m_drawings)));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        return file.fileName();
    }

    // The first page as poppler draws it for a viewer (its crop box), a pixel a point.
    QImage poppler(const QByteArray &pdf)
    {
        const QString file = written(pdf);
        QProcess process;
        process.start(m_pdftoppm,
            { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-cropbox"), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), file, file });
        if (file.isEmpty() || !process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return QImage(file + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    // The words poppler reads on the pages, as a service that reads the sent file does; null
    // when it could not.
    QString popplerText(const QByteArray &pdf)
    {
        const QString file = written(pdf);
        QProcess process;
        process.start(m_pdftotext, { QStringLiteral("-q"), file, QStringLiteral("-") });
        if (file.isEmpty() || !process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).simplified();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        QVERIFY2(!m_pdftoppm.isEmpty(), "pdftoppm is missing (poppler-utils): run scripts/install-deps");
        m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        QVERIFY2(!m_pdftotext.isEmpty(), "pdftotext is missing (poppler-utils): run scripts/install-deps");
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
        // A layer turned on for viewing is drawn as the document with it on by default draws.
        const bool viewed = kind == Kind::viewingLayer || kind == Kind::viewingLayerStamp;
        const QImage before = poppler(viewed ? document(kind, true) : original);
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

    // What else documents ask of their viewer, drawn as it draws it: an appearance whatever the
    // annotation's state names, the appearances it makes (for fields, with their flags, and for
    // annotations that have none), odd numbers and turns, names the helper once used, a document
    // encrypted without a password to open it, layers and what the page tree passes down.
    void harderCasesDrawnAsTheViewerDrawsThem_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("reach");
        QTest::newRow("a signature whose state names one of several, its appearance one")
            << Kind::signatureWithAState << true << 0;
        QTest::newRow("a note whose state names one of several, its appearance one")
            << Kind::noteWithAState << true << 0;
        QTest::newRow("a password field, masked") << Kind::passwordField << true << 0;
        QTest::newRow("two fields sharing one appearance, each with its value")
            << Kind::fieldsSharingAnAppearance << true << 0;
        QTest::newRow("a multiline field") << Kind::multilineField << true << 0;
        QTest::newRow("a centred field") << Kind::centredField << true << 0;
        QTest::newRow("a comb field") << Kind::combField << true << 0;
        QTest::newRow("a field whose font the form lacks") << Kind::fontMissingFromTheForm << true << 0;
        QTest::newRow("a check box whose on-appearance has no box") << Kind::checkBoxWithoutABox << true << 0;
        QTest::newRow("a value without appearance, none asked for") << Kind::valueWithoutAppearance << true << 0;
        QTest::newRow("free text without appearance") << Kind::madeFreeText << true << 0;
        QTest::newRow("a highlight without appearance") << Kind::madeHighlight << true << 0;
        QTest::newRow("an underline without appearance") << Kind::madeUnderline << true << 0;
        QTest::newRow("a squiggle without appearance") << Kind::madeSquiggly << true << 0;
        QTest::newRow("a strike-out without appearance") << Kind::madeStrikeOut << true << 0;
        QTest::newRow("ink without appearance") << Kind::madeInk << true << 0;
        QTest::newRow("a line without appearance") << Kind::madeLine << true << 0;
        QTest::newRow("a polygon without appearance") << Kind::madePolygon << true << 0;
        QTest::newRow("a square without appearance") << Kind::madeSquare << true << 0;
        QTest::newRow("a circle without appearance") << Kind::madeCircle << true << 0;
        QTest::newRow("a note icon without appearance") << Kind::madeNoteIcon << true << 0;
        QTest::newRow("an appearance drawing with the page's font") << Kind::appearanceWithoutResources << true << 0;
        QTest::newRow("a stamp after a rectangle past any number") << Kind::nonFiniteRectangle << true << 0;
        QTest::newRow("a highlight multiplying over words") << Kind::multiplyHighlight << true << 0;
        // Words turned twice, by the page and back, are set a little apart.
        QTest::newRow("a note that does not turn, on a page turned by its tree")
            << Kind::noRotateNoteOnATurnedTree << true << 1;
        QTest::newRow("a page drawing forms named as the helper named its own")
            << Kind::pageNamingHelperForms << true << 0;
        QTest::newRow("AES-256 without a password to open") << Kind::encryptedWithoutOpenPassword << true << 0;
        QTest::newRow("a layer off by default, on for viewing") << Kind::viewingLayer << true << 0;
        QTest::newRow("a stamp in a layer off by default, on for viewing") << Kind::viewingLayerStamp << true << 0;
        QTest::newRow("a crop box inherited") << Kind::inheritedCropBox << true << 0;
        QTest::newRow("a turn inherited") << Kind::inheritedRotation << true << 0;
        QTest::newRow("a media box away from the origin") << Kind::mediaBoxAwayFromTheOrigin << true << 0;
        QTest::newRow("a layer off by the base state") << Kind::layerOffByBaseState << false << 0;
        QTest::newRow("an annotation flagged invisible") << Kind::invisibleFlag << true << 0;
    }

    void harderCasesDrawnAsTheViewerDrawsThem() { drawnAsTheViewerDrawsIt(); }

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

    // A password field's value is never sent: not in the words of the sent page, nor in any string
    // or stream of the sent file. The page reads as the viewer shows it, masked.
    void passwordValueNeverSent()
    {
        const QByteArray value = "Hunter42";
        const QByteArray original = document(Kind::passwordField, false);
        QVERIFY(original.contains(value));
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(original);
        QVERIFY(rewritten.decided);
        QVERIFY(rewritten.pdf);
        QVERIFY(!SentPdfScan::holdsText(*rewritten.pdf, value));
        const QString words = popplerText(*rewritten.pdf);
        QVERIFY(!words.isNull());
        QVERIFY2(!words.contains(QString::fromLatin1(value)), qPrintable(words));
        QCOMPARE(words, popplerText(original));
    }

    // A document encrypted with AES-256 that opens without a password is picked and sent by the
    // helper, as poppler draws it.
    void encryptedWithoutOpenPasswordIsSent()
    {
        const QByteArray original = document(Kind::encryptedWithoutOpenPassword, false);
        const PdfHelper::Checked picked = PdfHelper::check(original, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::fine);
        const PdfHelper::Rewritten rewritten = PdfHelper::rewrite(original);
        QVERIFY(rewritten.decided);
        QVERIFY(rewritten.pdf);
        const QImage before = poppler(original);
        QVERIFY(inkIn(before, spotOf(Kind::freeText)) > 30);
        QCOMPARE(poppler(*rewritten.pdf), before);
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
