// A page measured as it is drawn and sent: every stream unpacked to its last filter, what the
// page's drawing reaches and nothing it leads to, what the viewer makes over it; a page drawn and
// sent as the viewer draws it (a damaged picture, a turn); the document's own bounds at their edges.
#define POINTERHOLDER_TRANSITION 4
#include "support/PictureBombs.h"
#include "support/SentPdfScan.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfOneShotHelper.h"
#include "tools/pdf-render/DocumentMeasure.h"
#include "tools/pdf-render/PdfPages.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QScopeGuard>
#include <QTest>

using namespace NimbraPro;
using Verdict = PdfRewrite::Verdict;

namespace {
namespace MeasurePdfs {

QByteArray measuredStream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

// One 300 x 200 page (object 3) whose contents are object 4, with `resources`; more objects from 5.
QList<QByteArray> onePage(const QByteArray &contents, const QByteArray &resources = {})
{
    return { "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Resources<<" + resources + ">>>>", contents };
}

const QByteArray Words = "BT /F 16 Tf 20 150 Td (Statement) Tj ET\n";
const QByteArray Helvetica = "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>";

// `runs` runs of 128 spaces, as RunLengthDecode packs them: two bytes each.
QByteArray spaceRuns(int runs)
{
    QByteArray packed;
    packed.reserve(qsizetype(runs) * 2 + 1);
    for (int run = 0; run < runs; ++run)
        packed.append("\x81 ", 2);
    return packed + char(128);
}

// What RunLengthDecode packs `data` into, literally.
QByteArray literalRuns(const QByteArray &data)
{
    QByteArray packed;
    for (qsizetype at = 0; at < data.size(); at += 128) {
        const QByteArray part = data.mid(at, 128);
        packed += char(part.size() - 1) + part;
    }
    return packed + char(128);
}

// Runs that unpack to 12 MiB of spaces.
constexpr int BombRuns = 96 << 10;
// What a page draws up to 8 MiB short of the limit: a stream of 12 MiB more is over it.
constexpr qint64 NearTheLimit = PdfRewrite::MaxDecodedBytes - (8 << 20);

// A page whose words are drawn by a content stream of `dictionary` and `data` (object 4), after
// `spaces` spaces of a stream of its own when there are any; `more` objects from 6 on.
QByteArray wordsDrawnBy(
    const QByteArray &dictionary, const QByteArray &data, qint64 spaces = 0, const QList<QByteArray> &more = {})
{
    QList<QByteArray> objects = onePage(measuredStream(dictionary, data), "/Font<</F 5 0 R>>/XObject<</Im 6 0 R>>")
        + QList { Helvetica } + more;
    if (spaces > 0) {
        if (objects.size() < 6)
            objects.append("null"); // the picture's place
        objects.append(measuredStream("/Filter/FlateDecode", PictureBombs::deflatedSpaces(spaces)));
        objects[2].replace("/Contents 4 0 R", "/Contents[" + QByteArray::number(objects.size()) + " 0 R 4 0 R]");
    }
    return PictureBombs::pdfFromObjects(objects);
}

// A 10 x 10 picture of `dictionary` and `data` (object 6), drawn under the words.
QByteArray pictureUnderWords(const QByteArray &dictionary, const QByteArray &data, qint64 spaces = 0)
{
    return wordsDrawnBy({}, "q 100 0 0 100 150 20 cm /Im Do Q\n" + Words, spaces,
        { measuredStream(
            "/Type/XObject/Subtype/Image/Width 10/Height 10/ColorSpace/DeviceRGB/BitsPerComponent 8" + dictionary,
            data) });
}

// Two 300 x 200 pages drawing spaces, 12 MiB the first, 8 MiB short of the limit the second;
// the first's annotation (object 7) has `annotation` added, and the first page `resources`.
// Objects from 8 follow.
QByteArray twoPages(const QByteArray &annotation, const QByteArray &resources = {}, const QList<QByteArray> &more = {})
{
    return PictureBombs::pdfFromObjects(
        QList<QByteArray> { "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 2/Kids[3 0 R 4 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 5 0 R/Resources<<" + resources
                + ">>/Annots[7 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 6 0 R>>",
            measuredStream("/Filter/FlateDecode", PictureBombs::deflatedSpaces(12 << 20)),
            measuredStream("/Filter/FlateDecode", PictureBombs::deflatedSpaces(NearTheLimit)),
            "<</Type/Annot/Subtype/Link/Rect[20 20 120 60]/Border[0 0 1]" + annotation + ">>" }
        + more);
}

// A page drawing spaces that unpack to `spaces` bytes, with two text fields whose values (a
// string of `valueBytes`) the viewer lays out anew, as its form asks.
QByteArray fieldsOverDrawing(qint64 spaces, int valueBytes)
{
    const QByteArray deflated = PictureBombs::deflatedSpaces(spaces);
    QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[6 0 R 7 0 R]/NeedAppearances true"
                                "/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Annots[6 0 R 7 0 R]>>",
        measuredStream("/Filter/FlateDecode", deflated), Helvetica };
    for (int field = 0; field < 2; ++field)
        objects.append("<</Type/Annot/Subtype/Widget/FT/Tx/T(f" + QByteArray::number(field)
            + ")/V 8 0 R/DA(/Helv 12 Tf 0 g)"
              "/Rect[20 "
            + QByteArray::number(20 + field * 40) + " 280 " + QByteArray::number(50 + field * 40) + "]/F 4/P 3 0 R>>");
    objects.append('(' + QByteArray(valueBytes, 'W') + ')');
    return PictureBombs::pdfPackingObjects(objects, 6);
}

// A page tree that says it has `declared` pages and lists `listed`, with enough objects besides
// for a reader to take the count it declares.
QByteArray declaring(int declared, int listed)
{
    QByteArray kids;
    for (int page = 0; page < listed; ++page)
        kids += QByteArray::number(3 + page) + " 0 R ";
    QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count " + QByteArray::number(declared) + "/Kids[" + kids + "]>>" };
    for (int page = 0; page < listed; ++page)
        objects.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]>>");
    while (objects.size() < declared + 2)
        objects.append("null");
    return PictureBombs::pdfPackingObjects(objects, 3 + listed);
}

// A page of `count` layers (objects 5 on), listed by the catalog.
QByteArray layered(int count)
{
    QByteArray groups;
    for (int layer = 0; layer < count; ++layer)
        groups += QByteArray::number(5 + layer) + " 0 R ";
    QList<QByteArray> objects = onePage(measuredStream({}, "0 0 1 rg 20 20 100 100 re f"));
    objects[0] = "<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[" + groups + "]/D<<>>>>>>";
    for (int layer = 0; layer < count; ++layer)
        objects.append("<</Type/OCG/Name(L" + QByteArray::number(layer) + ")>>");
    return PictureBombs::pdfPackingObjects(objects, 5);
}

// A 595 x 842 page with `page` added, in a tree with `tree` added.
QByteArray turned(const QByteArray &page, const QByteArray &tree)
{
    return PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]" + tree + ">>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F 5 0 R>>>>" + page + ">>",
        measuredStream({}, Words), Helvetica });
}

// A page whose drawing draws a form `uses` times, which draws another as often, `depth` forms
// deep, the last a stroke across the page: uses^depth strokes from a few hundred bytes.
QByteArray strokesDrawnByForms(int uses, int depth)
{
    QByteArray drawForm;
    for (int use = 0; use < uses; ++use)
        drawForm += "/N Do\n";
    QList<QByteArray> objects = onePage(measuredStream({}, drawForm), "/XObject<</N 5 0 R>>");
    for (int form = 0; form < depth; ++form) {
        const bool last = form + 1 == depth;
        objects.append(measuredStream("/Type/XObject/Subtype/Form/BBox[0 0 300 200]"
                + (last ? QByteArray() : "/Resources<</XObject<</N " + QByteArray::number(6 + form) + " 0 R>>>>"),
            last ? QByteArray("0 0 m 300 200 l S") : drawForm));
    }
    return PictureBombs::pdfFromObjects(objects);
}

} // namespace MeasurePdfs
} // namespace

class PdfMeasureTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PdfHelper::stopAll(); }

    // Every stream is measured as the readers unpack it, to its last filter: a chain qpdf leaves
    // whole at its general level (run lengths), a filter named as the viewer also reads it (/F),
    // what is deflated before a picture's own codec; here 12 MiB past a page 8 MiB short of the
    // limit. A filter no reader knows draws nothing.
    void streamsUnpackedToTheirLastFilter_data()
    {
        using namespace MeasurePdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<Verdict>("verdict");
        const QByteArray runBomb = PictureBombs::deflated(spaceRuns(BombRuns));
        QTest::newRow("deflated runs") << wordsDrawnBy("/Filter[/FlateDecode/RunLengthDecode]", runBomb, NearTheLimit)
                                       << Verdict::tooLarge;
        QTest::newRow("deflated runs, the filters under /F, abbreviated")
            << wordsDrawnBy("/F[/Fl/RL]", runBomb, NearTheLimit) << Verdict::tooLarge;
        QTest::newRow("deflated runs of the page's words") << wordsDrawnBy("/Filter[/FlateDecode/RunLengthDecode]",
            PictureBombs::deflated(literalRuns(Words))) << Verdict::fine;
        QTest::newRow("spaces past the limit behind a filter no reader knows") << wordsDrawnBy(
            "/Filter[/FlateDecode/NoSuchDecode]", PictureBombs::deflatedSpaces(PdfRewrite::MaxDecodedBytes + (1 << 20)))
                                                                               << Verdict::fine;
        QTest::newRow("a picture deflated before its JPEG codec") << pictureUnderWords(
            "/Filter[/FlateDecode/DCTDecode]", PictureBombs::deflatedSpaces(12 << 20), NearTheLimit)
                                                                  << Verdict::tooLarge;
        QTest::newRow("a JPEG picture") << pictureUnderWords(
            "/Filter/DCTDecode", PictureBombs::photoJpeg(QSize(10, 10)))
                                        << Verdict::fine;
        QTest::newRow("a deflated JPEG picture") << pictureUnderWords(
            "/Filter[/FlateDecode/DCTDecode]", PictureBombs::deflated(PictureBombs::photoJpeg(QSize(10, 10))))
                                                 << Verdict::fine;
        // A codec's pixels are bounded by a picture's size: a drawing has none.
        QTest::newRow("a page's drawing behind a JPEG codec")
            << wordsDrawnBy("/Filter/DCTDecode", PictureBombs::photoJpeg(QSize(10, 10))) << Verdict::tooLarge;
    }

    void streamsUnpackedToTheirLastFilter()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(Verdict, verdict);
        QCOMPARE(PdfRewrite::checkLimits(pdf), verdict);
    }

    // A page counts what drawing it reaches, its own resources included, and not what its links
    // and actions lead to: a first page of 12 MiB is within the limit, linked to a page 8 MiB
    // short of it or not.
    void pageMeasuredAsItIsSent_data()
    {
        using namespace MeasurePdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<Verdict>("verdict");
        const QByteArray nearTheLimit = PictureBombs::deflatedSpaces(NearTheLimit);
        QTest::newRow("a link to the next page") << twoPages("/Dest[4 0 R/Fit]") << Verdict::fine;
        QTest::newRow("a link going to the next page") << twoPages("/A<</S/GoTo/D[4 0 R/Fit]>>") << Verdict::fine;
        QTest::newRow("a link going to the next page as the mouse enters")
            << twoPages("/AA<</E<</S/GoTo/D[4 0 R/Fit]>>>>") << Verdict::fine;
        QTest::newRow("a link replying to a note of the next page") << twoPages("/IRT 8 0 R", {},
            { "<</Type/Annot/Subtype/Text/Rect[0 0 20 20]/P 4 0 R/AP<</N 9 0 R>>>>",
                measuredStream("/Type/XObject/Subtype/Form/BBox[0 0 20 20]/Filter/FlateDecode", nearTheLimit) })
                                                                    << Verdict::fine;
        QTest::newRow("a form of the page's resources") << twoPages({}, "/XObject<</X 8 0 R>>",
            { measuredStream("/Type/XObject/Subtype/Form/BBox[0 0 20 20]/Filter/FlateDecode", nearTheLimit) })
                                                        << Verdict::tooLarge;
        QTest::newRow("a font of the page's resources") << twoPages({}, "/Font<</F 8 0 R>>",
            { "<</Type/Font/Subtype/TrueType/BaseFont/Helvetica/FontDescriptor 9 0 R>>",
                "<</Type/FontDescriptor/FontName/Helvetica/Flags 32/FontBBox[0 0 1000 1000]/ItalicAngle 0"
                "/Ascent 800/Descent -200/CapHeight 700/StemV 80/FontFile2 10 0 R>>",
                measuredStream("/Filter/FlateDecode", nearTheLimit) })
                                                        << Verdict::tooLarge;
    }

    void pageMeasuredAsItIsSent()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(Verdict, verdict);
        // The first page, as the pick judges it.
        PdfRewrite::SentDocument document;
        QCOMPARE(document.open(pdf), Verdict::fine);
        QCOMPARE(document.checkPage(0), verdict);
    }

    // What the viewer makes over a page counts with the page's drawing: two fields whose values
    // it lays out, of 400 KB each, put a page of 512 KiB short of the limit over it.
    void madeAppearancesCount_data()
    {
        QTest::addColumn<int>("valueBytes");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("values of a word") << 8 << Verdict::fine;
        QTest::newRow("values of 400 KB") << 400000 << Verdict::tooLarge;
    }

    void madeAppearancesCount()
    {
        QFETCH(int, valueBytes);
        QFETCH(Verdict, verdict);
        QCOMPARE(PdfRewrite::checkLimits(
                     MeasurePdfs::fieldsOverDrawing(PdfRewrite::MaxDecodedBytes - (512 << 10), valueBytes)),
            verdict);
    }

    // A page whose one picture is damaged is sent as the viewer draws it: the rest of the page,
    // the picture as it is stored.
    void damagedPictureSentAsDrawn_data()
    {
        using namespace MeasurePdfs;
        QTest::addColumn<QByteArray>("pdf");
        const QByteArray pixels = PictureBombs::deflated(QByteArray(300, '\x80'));
        const QByteArray badHeader = QByteArray("\x00\x01", 2) + pixels.mid(2);
        QTest::newRow("deflated, a bad header") << pictureUnderWords("/Filter[/FlateDecode]", badHeader);
        QByteArray version2 = pictureUnderWords("/Filter[/FlateDecode]", badHeader);
        version2.replace(0, 8, "%PDF-2.0");
        QTest::newRow("deflated, a bad header, PDF 2.0") << version2;
        QTest::newRow("deflated, a bad header, the filter a name")
            << pictureUnderWords("/Filter/FlateDecode", badHeader);
        QTest::newRow("deflated, cut short")
            << pictureUnderWords("/Filter[/FlateDecode]", pixels.left(pixels.size() / 2));
        QTest::newRow("LZW, damaged") << pictureUnderWords("/Filter/LZWDecode", "\xff\xff\xff\xff" + pixels);
        QTest::newRow("ASCII85, damaged") << pictureUnderWords("/Filter/ASCII85Decode", "zz" + pixels);
    }

    void damagedPictureSentAsDrawn()
    {
        QFETCH(QByteArray, pdf);
        PdfRewrite::Verdict refusal = Verdict::fine;
        const std::optional<QByteArray> sent = PdfRewrite::rewritePages(pdf, nullptr, &refusal);
        QVERIFY2(sent, qPrintable(QString::number(int(refusal))));
        QVERIFY(SentPdfScan::holdsText(*sent, "Statement"));
        // The pick draws it too.
        const PdfHelper::Checked picked = PdfHelper::check(pdf, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, Verdict::fine);
    }

    // A page turns as the viewer turns it: by the nearest whole-number /Rotate up its tree, whole
    // turns taken off, and only by quarter turns. Its size and the page as sent turn alike.
    void turnedAsTheViewerTurns_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("sentTurn");
        QTest::newRow("a quarter turn") << QByteArray("/Rotate 90") << QByteArray() << QSizeF(842, 595) << 90;
        QTest::newRow("a quarter turn back") << QByteArray("/Rotate -90") << QByteArray() << QSizeF(842, 595) << 270;
        QTest::newRow("five quarter turns") << QByteArray("/Rotate 450") << QByteArray() << QSizeF(842, 595) << 90;
        QTest::newRow("half a turn and 45 degrees")
            << QByteArray("/Rotate 225") << QByteArray() << QSizeF(595, 842) << 0;
        QTest::newRow("135 degrees") << QByteArray("/Rotate 135") << QByteArray() << QSizeF(595, 842) << 0;
        QTest::newRow("a quarter turn of the tree")
            << QByteArray() << QByteArray("/Rotate 270") << QSizeF(842, 595) << 270;
        QTest::newRow("a turn no whole number over the tree's half turn")
            << QByteArray("/Rotate 90.0") << QByteArray("/Rotate 180") << QSizeF(595, 842) << 180;
    }

    void turnedAsTheViewerTurns()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, tree);
        QFETCH(QSizeF, size);
        QFETCH(int, sentTurn);
        const QByteArray pdf = MeasurePdfs::turned(page, tree);
        PdfRewrite::SentDocument document;
        QCOMPARE(document.open(pdf), Verdict::fine);
        QCOMPARE(document.pageSize(0), size);
        QByteArray sent;
        QCOMPARE(document.pageAsSent(0, &sent), Verdict::fine);
        QPDF written;
        written.processMemoryFile("sent", sent.constData(), size_t(sent.size()));
        QPDFObjectHandle rotate
            = QPDFPageDocumentHelper(written).getAllPages().front().getObjectHandle().getKey("/Rotate");
        const int turn = rotate.isInteger() ? int((rotate.getIntValue() % 360 + 360) % 360) : 0;
        QCOMPARE(turn, sentTurn);
        // The picture the helper draws of it has the page's shape.
        const QImage drawn = PdfHelper::drawPage(pdf, 0, QSize());
        QCOMPARE(drawn.size(), size.toSize());
    }

    // Pages read whole are the pages the tree declared, or the document is read otherwise by its
    // readers: unreadable, and no later page is looked for past those read.
    void pagesReadAreThePagesDeclared_data()
    {
        QTest::addColumn<int>("declared");
        QTest::addColumn<int>("listed");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("400 declared, 400 listed") << 400 << 400 << Verdict::fine;
        QTest::newRow("400 declared, one listed") << 400 << 1 << Verdict::unreadable;
        QTest::newRow("400 declared, 399 listed") << 400 << 399 << Verdict::unreadable;
    }

    void pagesReadAreThePagesDeclared()
    {
        QFETCH(int, declared);
        QFETCH(int, listed);
        QFETCH(Verdict, verdict);
        const QByteArray pdf = MeasurePdfs::declaring(declared, listed);
        PdfRewrite::SentDocument document;
        int pages = 0;
        QCOMPARE(document.open(pdf, &pages), Verdict::fine);
        QCOMPARE(pages, declared);
        QCOMPARE(document.readAllPages(), verdict);
        QCOMPARE(document.checkPage(declared - 1), verdict);
    }

    // A first page whose cost is all in its drawing is judged alike by the pick, which draws it,
    // and by a helper asked only to re-write the document, as a submission in another process
    // asks: each refuses it, or each sends it.
    void firstPageDrawingJudgedByEveryAsker_data()
    {
        using namespace MeasurePdfs;
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("a few strokes") << strokesDrawnByForms(4, 2) << Verdict::fine;
        QTest::newRow("2.5 million strokes") << strokesDrawnByForms(40, 4) << Verdict::tooLarge;
    }

    void firstPageDrawingJudgedByEveryAsker()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(Verdict, verdict);
        // An answer's budget the small page takes a tenth of, and the large one a hundredth.
        const PdfHelper::Limits kits = PdfHelper::limits();
        const auto restore = qScopeGuard([&] { PdfHelper::setLimits(kits); });
        PdfHelper::Limits tighter = kits;
        tighter.cpuMilliseconds = 500;
        PdfHelper::setLimits(tighter);
        const PdfHelper::Checked picked = PdfHelper::check(pdf);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, verdict);
        PdfHelper::stopAll(); // no verdict kept: a helper of its own judges it again

        PdfHelper::OneShotHelper rewriter { PdfHelper::CancelFlag() };
        const PdfHelper::OneShotHelper::Opening opening = rewriter.open(pdf);
        QCOMPARE(opening.verdict, Verdict::fine);
        const std::optional<QByteArray> sent = rewriter.rewrite(int(opening.pagePoints.size()));
        QCOMPARE(sent.has_value(), verdict == Verdict::fine);
        if (!sent) {
            QVERIFY(rewriter.earned());
            QCOMPARE(rewriter.verdict(), verdict);
        }
    }

    // The most layers a document may have, and one more.
    void layersAtTheirBound_data()
    {
        QTest::addColumn<int>("layers");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("4,096 layers") << PdfRewrite::MaxLayers << Verdict::fine;
        QTest::newRow("4,097 layers") << PdfRewrite::MaxLayers + 1 << Verdict::tooLarge;
    }

    void layersAtTheirBound()
    {
        QFETCH(int, layers);
        QFETCH(Verdict, verdict);
        QCOMPARE(PdfRewrite::MaxLayers, 4096);
        QCOMPARE(PdfRewrite::checkLimits(MeasurePdfs::layered(layers)), verdict);
    }
};

QTEST_MAIN(PdfMeasureTest)
#include "tst_pdfmeasure.moc"
