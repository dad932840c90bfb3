// Documents made to attack what is sent of a PDF: each is refused when it is picked, or sent
// within its bound with the verdict its pick had, the helper never crashing; and what is sent
// holds nothing that drawing its pages does not use (no action, script, embedded file, form,
// annotation, /P or /Parent graph, nor a number a viewer cannot read).
#define POINTERHOLDER_TRANSITION 4
#include "support/PictureBombs.h"
#include "support/SentPdfScan.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "tools/pdf-render/DocumentMeasure.h"
#include "tools/pdf-render/PdfPages.h"

#include <qpdf/QPDF.hh>

#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;
using Verdict = PdfRewrite::Verdict;

namespace {
namespace HostilePdfs {

QByteArray streamObject(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

QByteArray reference(int number)
{
    return QByteArray::number(number) + " 0 R";
}

// A stream that unpacks past what a page may draw.
QByteArray bomb()
{
    const QByteArray compressed = PictureBombs::deflatedSpaces(PdfRewrite::MaxDecodedBytes + (1 << 20));
    return "<</Length " + QByteArray::number(compressed.size()) + "/Filter/FlateDecode>>stream\n" + compressed
        + "\nendstream";
}

// The objects of one 300 x 200 page (object 3) drawing a word in Helvetica (object 5) and then
// `drawing`, with a stamp (object 6) whose appearance is object 7; each named part is added to
// the dictionary of that object, `page` to the page's resources. More objects follow from 8 on.
struct Stamped
{
    QByteArray catalog;
    QByteArray page;
    QByteArray font;
    QByteArray stamp;
    QByteArray appearance;
    QByteArray drawing;

    QList<QByteArray> objects() const
    {
        return { "<</Type/Catalog/Pages 2 0 R" + catalog + ">>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Resources<</Font<</F 5 0 R>>" + page
                + ">>/Annots[6 0 R]>>",
            streamObject({}, "BT /F 16 Tf 20 150 Td (Statement) Tj ET\n" + drawing),
            "<</Type/Font/Subtype/Type1/BaseFont/Helvetica" + font + ">>",
            "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>" + stamp + ">>",
            streamObject("/Type/XObject/Subtype/Form/BBox[0 0 180 40]/Resources<</Font<</F 5 0 R>>>>" + appearance,
                "BT /F 16 Tf 6 14 Td (Approved) Tj ET") };
    }
};

// What acts, put on a dictionary: a script, an action on opening, an embedded file (object `file`).
QByteArray actingKeys(int file)
{
    return "/JS(app.alert\\(1\\))/AA<</O<</S/JavaScript/JS(app.alert\\(2\\))>>>>/EF<</F " + reference(file) + ">>";
}

const QByteArray EmbeddedFile = streamObject("/Type/EmbeddedFile", SentPdfScan::EmbeddedBytes);

constexpr int ChainDepth = 60000;

// The stamp's appearance with a /P that leads down a chain of `ChainDepth` dictionaries.
QByteArray appearanceOwnerDeep()
{
    Stamped stamped;
    stamped.appearance = "/P 8 0 R";
    QList<QByteArray> objects = stamped.objects();
    for (int link = 0; link < ChainDepth; ++link)
        objects.append("<</Deeper " + reference(9 + link) + ">>");
    objects.append("<</End true>>");
    return PictureBombs::pdfPackingObjects(objects, 8);
}

// A layer (object 8) whose visibility (object 9) is `ChainDepth` negations deep, for the stamp and
// for a part of the page's own drawing.
QByteArray visibilityDeep()
{
    Stamped stamped;
    stamped.catalog = "/OCProperties<</OCGs[8 0 R]/D<<>>>>";
    stamped.stamp = "/OC 9 0 R";
    stamped.page = "/Properties<</L 9 0 R>>";
    stamped.drawing = "/OC /L BDC 1 0 0 rg 20 20 100 20 re f EMC\n";
    QList<QByteArray> objects = stamped.objects();
    objects += { "<</Type/OCG/Name(Layer)>>", "<</Type/OCMD/OCGs 8 0 R/VE 10 0 R>>" };
    for (int link = 1; link < ChainDepth; ++link)
        objects.append("[/Not " + reference(10 + link) + "]");
    objects.append("[/Not 8 0 R]");
    return PictureBombs::pdfPackingObjects(objects, 8);
}

// `pages` pages of `fields` text fields each, filled in, without appearances, in a form that asks
// the viewer for new ones; the form's fonts are Helvetica and `moreFonts` others. The fields of a
// page take `spots` places of a grid, one over the other beyond.
QByteArray form(int pages, int fields, int moreFonts, int spots)
{
    // 1 the catalog, 2 the page tree, 3 the form, 4 its Helvetica, 5 the pages' drawing, then the
    // other fonts, then each page followed by its fields.
    const int firstPage = 6 + moreFonts;
    const auto pageNumber = [&](int page) { return firstPage + page * (fields + 1); };
    QByteArray kids;
    QByteArray all;
    QByteArray fonts = "/Helv 4 0 R";
    for (int page = 0; page < pages; ++page) {
        kids += reference(pageNumber(page)) + ' ';
        for (int field = 0; field < fields; ++field)
            all += reference(pageNumber(page) + 1 + field) + ' ';
    }
    for (int font = 0; font < moreFonts; ++font)
        fonts += "/F" + QByteArray::number(font) + ' ' + reference(6 + font);
    QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R/AcroForm 3 0 R>>",
        "<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>",
        "<</Fields[" + all + "]/NeedAppearances true/DR<</Font<<" + fonts + ">>>>/DA(/Helv 0 Tf 0 g)>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>", streamObject({}, "0 0 1 rg 20 760 200 10 re f") };
    for (int font = 0; font < moreFonts; ++font)
        objects.append("<</Type/Font/Subtype/Type1/BaseFont/Helvetica-Bold/Name/F" + QByteArray::number(font) + ">>");
    for (int page = 0; page < pages; ++page) {
        QByteArray widgets;
        for (int field = 0; field < fields; ++field)
            widgets += reference(pageNumber(page) + 1 + field) + ' ';
        objects.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 5 0 R/Annots[" + widgets + "]>>");
        for (int field = 0; field < fields; ++field) {
            const int column = field % spots % 5;
            const int row = field % spots / 5 % 50;
            objects.append("<</Type/Annot/Subtype/Widget/FT/Tx/Rect[" + QByteArray::number(20 + column * 118) + ' '
                + QByteArray::number(20 + row * 14) + ' ' + QByteArray::number(130 + column * 118) + ' '
                + QByteArray::number(32 + row * 14) + "]/T(f" + QByteArray::number(page) + '_'
                + QByteArray::number(field) + ")/V(Value " + QByteArray::number(field) + ")>>");
        }
    }
    return PictureBombs::pdfPackingObjects(objects, 6);
}

// The stamped page in a document of `count` layers (from object 9, listed by object 8), the first
// off by default.
QByteArray layers(int count)
{
    Stamped stamped;
    stamped.catalog = "/OCProperties<</OCGs 8 0 R/D<</OFF[9 0 R]>>>>";
    QList<QByteArray> objects = stamped.objects();
    QByteArray groups = "[";
    for (int layer = 0; layer < count; ++layer)
        groups += reference(9 + layer) + ' ';
    objects.append(groups + ']');
    for (int layer = 0; layer < count; ++layer)
        objects.append("<</Type/OCG/Name(L)>>");
    return PictureBombs::pdfPackingObjects(objects, 8);
}

// The stamp's appearance naming its owner (/P): a dictionary with a script to run on opening and a
// stream past what a page may draw, neither of which the page draws; the catalog has a script too.
QByteArray ownerWithBombAndScript()
{
    Stamped stamped;
    stamped.catalog = "/OpenAction<</S/JavaScript/JS(app.alert\\(3\\))>>";
    stamped.appearance = "/P 8 0 R";
    return PictureBombs::pdfFromObjects(stamped.objects()
        + QList<QByteArray> { "<</OpenAction<</S/JavaScript/JS(app.alert\\(1\\))>>/Data 9 0 R>>", bomb() });
}

// What acts on the stamp's appearance, or on the page's font.
QByteArray actingOn(bool appearance)
{
    Stamped stamped;
    (appearance ? stamped.appearance : stamped.font) = actingKeys(8) + "/P 3 0 R";
    return PictureBombs::pdfFromObjects(stamped.objects() + QList { EmbeddedFile });
}

// A stamp whose rectangle is past any number a viewer holds, then the stamp.
QByteArray nonFiniteRectangle()
{
    QList<QByteArray> objects = Stamped().objects();
    objects[2].replace("/Annots[6 0 R]", "/Annots[8 0 R 6 0 R]");
    objects.append("<</Type/Annot/Subtype/Stamp/Rect[40 60 " + QByteArray(400, '9') + ".0 100]/F 4/AP<</N 7 0 R>>>>");
    return PictureBombs::pdfFromObjects(objects);
}

// Twice the depths that crashed the readers, which recursed once a level.
constexpr int DeepFieldLevels = 120000;
constexpr int DeepPageTreeLevels = 80000;
// Deep enough to crash poppler's reading of a link's actions.
constexpr int DeepActionLevels = 49000;

// The stamped page with one more annotation (object 8), then `chain` from object 9 on.
QByteArray stampedWith(const QByteArray &annotation, const QList<QByteArray> &chain)
{
    QList<QByteArray> objects = Stamped().objects();
    objects[2].replace("/Annots[6 0 R]", "/Annots[6 0 R 8 0 R]");
    objects.append(annotation);
    return PictureBombs::pdfPackingObjects(objects + chain, 8);
}

// The stamp after a null object (object 8) and a number in the page's annotations.
QByteArray annotationsNoDictionaries()
{
    QList<QByteArray> objects = Stamped().objects();
    objects[2].replace("/Annots[6 0 R]", "/Annots[8 0 R 5 6 0 R]");
    return PictureBombs::pdfFromObjects(objects + QList<QByteArray> { "null" });
}

// `levels` objects from object 9 on, each `body` naming the next, the last `last`.
QList<QByteArray> chainOf(int levels, const QByteArray &body, const QByteArray &last)
{
    QList<QByteArray> chain;
    for (int level = 1; level < levels; ++level)
        chain.append(QByteArray(body).replace("%", reference(9 + level)));
    chain.append(last);
    return chain;
}

// A text field's widget on the page whose /Parent leads up `levels` fields.
QByteArray fieldParentsDeep(int levels)
{
    return stampedWith("<</Type/Annot/Subtype/Widget/Rect[40 120 220 140]/V(Typed)/Parent 9 0 R>>",
        chainOf(levels, "<</Parent %>>", "<</FT/Tx/T(top)>>"));
}

// A link on the page whose action has `levels` actions after it.
QByteArray actionsDeep(int levels)
{
    return stampedWith("<</Type/Annot/Subtype/Link/Rect[40 120 220 140]/A 9 0 R>>",
        chainOf(levels, "<</S/URI/URI(https://example.org/)/Next %>>", "<</S/URI/URI(https://example.org/)>>"));
}

// A form whose one field (object 9) has kids `levels` deep, the last a text field's widget on the
// page (object 8).
QByteArray fieldKidsDeep(int levels)
{
    QList<QByteArray> objects = Stamped().objects();
    objects[0].replace("/Pages 2 0 R", "/Pages 2 0 R/AcroForm<</Fields[9 0 R]>>");
    objects[2].replace("/Annots[6 0 R]", "/Annots[6 0 R 8 0 R]");
    objects.append(
        "<</Type/Annot/Subtype/Widget/FT/Tx/Rect[40 120 220 140]/V(Typed)/Parent " + reference(8 + levels) + ">>");
    objects.append("<</T(f)/Kids[10 0 R]>>");
    for (int level = 1; level < levels; ++level) {
        const int number = 9 + level;
        objects.append("<</T(f)/Parent " + reference(number - 1) + "/Kids["
            + reference(level + 1 < levels ? number + 1 : 8) + "]>>");
    }
    return PictureBombs::pdfPackingObjects(objects, 8);
}

// A group of radio buttons (object 9) whose one widget is on the page (object 8) and whose other
// kids go `levels` deep: the viewer reads the whole group to know whether the button is chosen.
QByteArray buttonGroupDeep(int levels)
{
    QList<QByteArray> objects = Stamped().objects();
    objects[0].replace("/Pages 2 0 R", "/Pages 2 0 R/AcroForm<</Fields[9 0 R]>>");
    objects[2].replace("/Annots[6 0 R]", "/Annots[6 0 R 8 0 R]");
    objects.append("<</Type/Annot/Subtype/Widget/Rect[240 120 260 140]/AS/Off/Parent 9 0 R>>");
    objects.append(levels > 1 ? "<</FT/Btn/Ff 49152/T(choice)/V/Off/Kids[8 0 R 10 0 R]>>"
                              : "<</FT/Btn/Ff 49152/T(choice)/V/Off/Kids[8 0 R]>>");
    for (int level = 1; level < levels; ++level) {
        const int number = 9 + level;
        objects.append("<</T(b)/Parent " + reference(number - 1)
            + (level + 1 < levels ? "/Kids[" + reference(number + 1) + "]>>" : QByteArray(">>")));
    }
    return PictureBombs::pdfPackingObjects(objects, 8);
}

// The stamped page under a page tree `levels` deep.
QByteArray pageTreeDeep(int levels)
{
    QList<QByteArray> objects = Stamped().objects();
    objects[1] = "<</Type/Pages/Count 1/Kids[8 0 R]>>";
    objects[2].replace("/Parent 2 0 R", "/Parent " + reference(7 + levels));
    for (int level = 0; level < levels; ++level) {
        objects.append("<</Type/Pages/Count 1/Parent " + reference(level == 0 ? 2 : 7 + level) + "/Kids["
            + reference(level + 1 < levels ? 9 + level : 3) + "]>>");
    }
    return PictureBombs::pdfPackingObjects(objects, 8);
}

} // namespace HostilePdfs
} // namespace

class PdfHostileTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PdfHelper::stopAll(); }

    void judgedOnceAndSentClean_data()
    {
        using namespace HostilePdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<Verdict>("verdict");
        // Words of the page that the sent file must draw.
        QTest::addColumn<QByteArray>("words");
        // Each answer's CPU budget in the helper (0: the kit's). A document whose first page takes
        // the helper about the kit's budget on a loaded machine is judged under more: its verdict
        // here is the engine's, not the machine's.
        QTest::addColumn<int>("cpuSeconds");
        // Whether the refusal is the document's measure alone, as the engine in the test's own
        // process gives it too, rather than the end of the helper's CPU budget.
        QTest::addColumn<bool>("measuredRefusal");
        QTest::newRow("an appearance whose owner holds a bomb and a script")
            << ownerWithBombAndScript() << Verdict::fine << QByteArray("Approved") << 0 << false;
        QTest::newRow("a script, actions and a file on an appearance")
            << actingOn(true) << Verdict::fine << QByteArray("Approved") << 0 << false;
        QTest::newRow("a script, actions and a file on the page's font")
            << actingOn(false) << Verdict::fine << QByteArray("Statement") << 0 << false;
        QTest::newRow("an appearance's owner 60,000 deep")
            << appearanceOwnerDeep() << Verdict::fine << QByteArray("Approved") << 0 << false;
        // The viewer gives up on the expression, hides the stamp and draws the page.
        QTest::newRow("a layer of the page and the stamp 60,000 deep")
            << visibilityDeep() << Verdict::fine << QByteArray("Statement") << 12 << false;
        // What is sent of a form whose viewer makes its fields' appearances is some ten times its
        // size: these are near their bound, as the forms that once passed the pick and not the
        // submission were.
        QTest::newRow("100 pages of 50 fields, appearances asked for")
            << form(100, 50, 0, 250) << Verdict::fine << QByteArray("Value 49") << 0 << false;
        QTest::newRow("5,000 fields on one page")
            << form(1, 5000, 0, 1) << Verdict::fine << QByteArray("Value 4999") << 12 << false;
        // The viewer reads all the form's fonts for each field it draws: refused when it is
        // opened, however long the helper may work on it.
        QTest::newRow("a form of 20,000 fonts")
            << form(1, 20, 20000, 250) << Verdict::tooLarge << QByteArray() << 12 << true;
        QTest::newRow("300,000 layers") << layers(300000) << Verdict::tooLarge << QByteArray() << 0 << true;
        // What the readers walk by recursion: past the bound (the field's parents and the page
        // tree at twice the depth that crashed them) refused, at it drawn and sent.
        const struct
        {
            const char *what;
            QByteArray (*deep)(int);
            int past;
        } walks[] = { { "a field's parents", fieldParentsDeep, DeepFieldLevels },
            { "a link's actions", actionsDeep, DeepActionLevels }, { "a page tree", pageTreeDeep, DeepPageTreeLevels },
            { "a form's kids", fieldKidsDeep, 2 * PdfRewrite::MaxReaderDepth } };
        for (const auto &walk : walks) {
            QTest::addRow("%s %d deep", walk.what, walk.past)
                << walk.deep(walk.past) << Verdict::tooLarge << QByteArray() << 0 << true;
            QTest::addRow("%s at the bound", walk.what)
                << walk.deep(PdfRewrite::MaxReaderDepth - 1) << Verdict::fine << QByteArray("Statement") << 0 << false;
        }
        // Read whole for its button, the group's other kids count as deep as the button's own.
        QTest::addRow("a group of buttons' other kids %d deep", 2 * PdfRewrite::MaxReaderDepth)
            << buttonGroupDeep(2 * PdfRewrite::MaxReaderDepth) << Verdict::tooLarge << QByteArray() << 0 << true;
        QTest::newRow("a stamp after annotations that are no dictionaries")
            << annotationsNoDictionaries() << Verdict::fine << QByteArray("Approved") << 0 << false;
        QTest::newRow("a stamp after a rectangle past any number")
            << nonFiniteRectangle() << Verdict::fine << QByteArray("Approved") << 0 << false;
    }

    void judgedOnceAndSentClean()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(Verdict, verdict);
        QFETCH(QByteArray, words);
        QFETCH(int, cpuSeconds);
        QFETCH(bool, measuredRefusal);
        const PdfHelper::Limits kits = PdfHelper::limits();
        const auto restore = qScopeGuard([&] { PdfHelper::setLimits(kits); });
        if (cpuSeconds > 0) {
            PdfHelper::Limits more = kits;
            more.cpuMilliseconds = cpuSeconds * 1000;
            PdfHelper::setLimits(more);
        }
        // At the pick, every page asked for: what the submission will do, judged. A helper that
        // crashes ends undecided, which no row expects.
        const PdfHelper::Checked picked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, verdict);
        // The submission: the same verdict (the kit takes no document over its bound).
        const PdfHelper::Rewritten sent = PdfHelper::rewrite(pdf);
        QVERIFY(sent.decided);
        QCOMPARE(sent.verdict, verdict);
        QCOMPARE(sent.pdf.has_value(), verdict == Verdict::fine);
        if (measuredRefusal)
            QCOMPARE(PdfRewrite::checkLimits(pdf), verdict);
        if (!sent.pdf)
            return;
        const QStringList unused = SentPdfScan::unusedParts(*sent.pdf);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.mid(0, 10).join(QStringLiteral(", "))));
        // What the page draws comes along.
        QVERIFY(SentPdfScan::holdsText(*sent.pdf, words));
    }
};

QTEST_MAIN(PdfHostileTest)
#include "tst_pdfhostile.moc"
