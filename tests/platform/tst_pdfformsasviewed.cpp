// Where a form's own parts decide what a viewer shows (the radio button its group's value chooses,
// a link's border, an appearance's matrix however large, the placement poppler gives an
// appearance), the re-written document drawn by poppler matches the person's document drawn by
// poppler, page by page; where the form holds a value poppler draws no mark for and other viewers
// show (a check box's, a list box's), it matches the form drawn as its value says. The helper's
// preview shows the same, and the submission sends what the pick showed.
#define POINTERHOLDER_TRANSITION 4
#include "support/PictureBombs.h"
#include "support/SentPdfScan.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "tools/pdf-render/PdfPages.h"

#include <qpdf/QPDF.hh>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;

namespace FormsAsViewed {

enum class Case {
    // A radio group whose value chooses one of its buttons, in a form that asks for new
    // appearances: the chosen one, the one not chosen, a group under a group of buttons that
    // holds the value, a group on two pages chosen on the second, and a group the form's list of
    // fields does not reach (the viewer reads its buttons alone: none chosen).
    chosenRadio,
    radioNotChosen,
    chosenRadioUnderAGroup,
    chosenRadioOnTheSecondPage,
    radioGroupNotListed,
    // Links: a border the viewer strokes, and a hidden link's that it does not.
    linkBorder,
    hiddenLinkBorder,
    // A stamp whose appearance clips again, under a matrix of its own, right after its box.
    appearanceClippingEarly,
    // A field's widget turned with its page by /MK /R, its appearance turned back by its matrix,
    // on pages turned a quarter and three quarters.
    turnedWidget,
    turnedWidgetThreeQuarters,
    // Its appearance's box a fraction off the rectangle, which the viewer fits to it by scales no
    // short decimal is: an edge of the box falls on a pixel's edge.
    turnedWidgetScaledToItsRectangle,
    // Stamps whose appearance's matrix is past any page: scaled up, scaled up and turned over,
    // moved away.
    stampScaledPastAnyPage,
    stampScaledAndTurnedPastAnyPage,
    stampMovedPastAnyPage,
    // A check box whose value names an on state it has no appearance for (other viewers tick it):
    // its own, with an appearance for Off only; inherited from its field, with no appearance in a
    // form that asks for new ones. Boxes drawn as poppler draws them: one whose value is Off, one
    // with its on state's appearance.
    checkBoxValueWithoutItsAppearance,
    checkBoxInheritedValueNeedingAppearances,
    checkBoxValueOff,
    checkBoxWithItsOnAppearance,
    // A list box whose selected indexes name one option and its value another (other viewers
    // select the value's): with no appearance; of a field above it, by its export value, in a
    // form that asks for new ones. Boxes drawn as poppler draws them: one with its own
    // appearance, one whose value names no option.
    listBoxIndexesAgainstItsValue,
    listBoxInheritedIndexesAgainstItsValueNeedingAppearances,
    listBoxWithItsOwnAppearance,
    listBoxValueNamingNoOption,
};

QByteArray streamOf(const QByteArray &dictionary, const QByteArray &data)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(data.size()) + ">>stream\n" + data + "\nendstream";
}

// A radio button (a widget of the group `parent`) at x, its on state `state`, shown as `shown`.
QByteArray radioButton(int parent, int x, const QByteArray &state, const QByteArray &shown, int page = 3)
{
    return "<</Type/Annot/Subtype/Widget/Parent " + QByteArray::number(parent) + " 0 R/Rect[" + QByteArray::number(x)
        + " 60 " + QByteArray::number(x + 40) + " 100]/F 4/P " + QByteArray::number(page)
        + " 0 R/MK<</CA(l)/BC[0 0 0]>>/DA(/ZaDb 0 Tf 0 g)/AS/" + shown + "/AP<</N<</" + state
        + " 9 0 R/Off 10 0 R>>>>>>";
}

// The appearances the document has for the buttons (the form asks for new ones all the same).
const QByteArray RadioOn = streamOf("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", "0 g 10 10 20 20 re f");
const QByteArray RadioOff = streamOf("/Type/XObject/Subtype/Form/BBox[0 0 40 40]", "");

// A check box at 40 60 80 100 with a black border, its field holding `value`, its state `state`,
// its caption `caption` (none when empty), its appearances 7 for Off and, when `ownOn`, 9 for Yes.
QByteArray checkBox(const QByteArray &value, const QByteArray &state, const QByteArray &caption, bool ownOn = false)
{
    const QByteArray captioned = caption.isEmpty() ? QByteArray() : "/CA(" + caption + ")";
    return "<</Type/Annot/Subtype/Widget/FT/Btn/T(agree)/V/" + value + "/AS/" + state
        + "/Rect[40 60 80 100]/F 4/P 3 0 R/BS<</W 1>>/MK<</BC[0 0 0]" + captioned + ">>/DA(/ZaDb 0 Tf 0 g)/AP<</N<<"
        + (ownOn ? "/Yes 9 0 R" : "") + "/Off 7 0 R>>>>>>";
}

// A list box's options and choice as a field holds them (Alpha, Beta and Gamma; export values a,
// b and c when `exported`), its indexes naming the first and its value `value`.
QByteArray listChoice(const QByteArray &indexes, const QByteArray &value, bool exported = false)
{
    const QByteArray options = exported ? "[[(a)(Alpha)][(b)(Beta)][(c)(Gamma)]]" : "[(Alpha)(Beta)(Gamma)]";
    return "/FT/Ch/T(pick)/Opt" + options + "/I[" + indexes + "]/V" + value;
}

// A list box's widget at 40 60 220 140, its rows 13.2 points high from the top.
const QByteArray ListBoxWidget = "/Type/Annot/Subtype/Widget/Rect[40 60 220 140]/F 4/P 3 0 R/DA(/Helv 12 Tf 0 g)";
const QByteArray ListForm = "/DR<</Font<</Helv 5 0 R>>>>";

// A 300 x 200 point page (two for a group on two pages) with a small blue mark, and the case's
// parts: objects 1 the catalog, 2 the page tree, 3 the page, 4 its drawing, 5 Helvetica, 6 on.
// `asViewed` makes a form that holds a value poppler does not draw into the same form holding it
// where poppler draws it, so poppler's drawing of it is what other viewers show.
QByteArray document(Case kind, bool asViewed = false)
{
    QByteArray catalog;
    QByteArray page;
    QList<QByteArray> more;
    QByteArray pages = "3 0 R";
    switch (kind) {
    case Case::chosenRadio:
    case Case::radioNotChosen:
    case Case::radioGroupNotListed: {
        // The button on the right is B; the value names it, or the one on the left.
        const QByteArray value = kind == Case::radioNotChosen ? "A" : "B";
        const QByteArray listed = kind == Case::radioGroupNotListed ? "" : "6 0 R";
        catalog = "/AcroForm 11 0 R";
        page = "/Annots[7 0 R 8 0 R]";
        more = { "<</FT/Btn/Ff 49152/T(choice)/V/" + value + "/Kids[7 0 R 8 0 R]>>",
            radioButton(6, 40, "A", value == "A" ? "A" : "Off"), radioButton(6, 180, "B", value == "B" ? "B" : "Off"),
            RadioOn, RadioOff, "<</Fields[" + listed + "]/NeedAppearances true>>" };
        break;
    }
    case Case::chosenRadioUnderAGroup:
        // The value is on the buttons' group's group; the group between holds none.
        catalog = "/AcroForm 11 0 R";
        page = "/Annots[7 0 R 8 0 R]";
        more = { "<</FT/Btn/Ff 49152/T(outer)/V/B/Kids[12 0 R]>>", radioButton(12, 40, "A", "Off"),
            radioButton(12, 180, "B", "B"), RadioOn, RadioOff, "<</Fields[6 0 R]/NeedAppearances true>>",
            "<</Parent 6 0 R/T(inner)/Kids[7 0 R 8 0 R]>>" };
        break;
    case Case::chosenRadioOnTheSecondPage:
        // A button on each page; the second page's is chosen.
        catalog = "/AcroForm 11 0 R";
        page = "/Annots[7 0 R]";
        pages = "3 0 R 12 0 R";
        more = { "<</FT/Btn/Ff 49152/T(choice)/V/B/Kids[7 0 R 8 0 R]>>", radioButton(6, 40, "A", "Off"),
            radioButton(6, 180, "B", "B", 12), RadioOn, RadioOff, "<</Fields[6 0 R]/NeedAppearances true>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Annots[8 0 R]>>" };
        break;
    case Case::linkBorder:
    case Case::hiddenLinkBorder:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Link/Rect[40 60 220 100]/Border[0 0 3]/C[1 0 0]/F "
            + QByteArray(kind == Case::hiddenLinkBorder ? "2" : "4") + ">>" };
        break;
    case Case::appearanceClippingEarly:
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>",
            streamOf("/Type/XObject/Subtype/Form/BBox[0 0 180 40]",
                "0.5 0 0 0.5 0 0 cm 0 0 360 80 re W n 1 0 0 rg 0 0 200 80 re f") };
        break;
    case Case::turnedWidget:
    case Case::turnedWidgetThreeQuarters: {
        const bool quarter = kind == Case::turnedWidget;
        catalog = "/AcroForm 8 0 R";
        page = quarter ? "/Rotate 90/Annots[6 0 R]" : "/Rotate 270/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Alice)/Rect[40 60 220 100]/F 4/P 3 0 R"
                 "/MK<</R "
                + QByteArray(quarter ? "90" : "270") + ">>/AP<</N 7 0 R>>>>",
            streamOf("/Type/XObject/Subtype/Form/BBox[0 0 40 180]/Matrix["
                    + QByteArray(quarter ? "0 1 -1 0 40 0" : "0 -1 1 0 0 180") + "]/Resources<</Font<</Helv 5 0 R>>>>",
                "0 0 1 rg 0.5 0.5 39 179 re f 1 g 2 2 36 176 re f BT /Helv 14 Tf 0 g 1 0 0 1 12 6 Tm (Alice) Tj ET"),
            "<</Fields[6 0 R]>>" };
        break;
    }
    case Case::turnedWidgetScaledToItsRectangle:
        catalog = "/AcroForm 8 0 R";
        page = "/Rotate 90/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Alice)/Rect[40 60 220 100]/F 4/P 3 0 R"
                 "/MK<</R 90>>/AP<</N 7 0 R>>>>",
            streamOf("/Type/XObject/Subtype/Form/BBox[0.25 -0.5 40.5 180.75]/Matrix[0 -1 1 0 0 0]"
                     "/Resources<</Font<</Helv 5 0 R>>>>",
                "0 0 1 rg 0.5 0.5 39 179 re f 1 g 2 2 36 176 re f BT /Helv 14 Tf 0 g 1 0 0 1 12 6 Tm (Alice) Tj ET"),
            "<</Fields[6 0 R]>>" };
        break;
    case Case::checkBoxValueWithoutItsAppearance:
    case Case::checkBoxValueOff:
    case Case::checkBoxWithItsOnAppearance: {
        // Viewed, the first box is on by its state, its default caption given.
        const bool on = kind != Case::checkBoxValueOff;
        const bool drawnOn = asViewed && kind == Case::checkBoxValueWithoutItsAppearance;
        catalog = "/AcroForm 8 0 R";
        page = "/Annots[6 0 R]";
        more = { checkBox(on ? "Yes" : "Off", drawnOn ? "Yes" : "Off", drawnOn ? "4" : "",
                     kind == Case::checkBoxWithItsOnAppearance),
            RadioOff, "<</Fields[6 0 R]>>", RadioOn };
        break;
    }
    case Case::checkBoxInheritedValueNeedingAppearances:
        catalog = "/AcroForm 8 0 R";
        page = "/Annots[7 0 R]";
        more = { "<</FT/Btn/T(agree)/V/Yes/Kids[7 0 R]>>",
            "<</Type/Annot/Subtype/Widget/Parent 6 0 R/Rect[40 60 80 100]/F 4/P 3 0 R/MK<</CA(8)>>"
            "/DA(/ZaDb 0 Tf 0 g)"
                + QByteArray(asViewed ? "/AS/Yes" : "") + ">>",
            "<</Fields[6 0 R]/NeedAppearances true>>" };
        break;
    case Case::listBoxIndexesAgainstItsValue:
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        more = { "<<" + ListBoxWidget + listChoice(asViewed ? "1" : "0", "(Beta)") + ">>",
            "<<" + ListForm + "/Fields[6 0 R]>>" };
        break;
    case Case::listBoxInheritedIndexesAgainstItsValueNeedingAppearances:
        // Several may be chosen; the widget's own appearance is made anew.
        catalog = "/AcroForm 8 0 R";
        page = "/Annots[7 0 R]";
        more = { "<<" + listChoice(asViewed ? "1" : "0", "[(b)]", true) + "/Ff 2097152/Kids[7 0 R]>>",
            "<<" + ListBoxWidget + "/Parent 6 0 R/AP<</N 9 0 R>>>>",
            "<<" + ListForm + "/Fields[6 0 R]/NeedAppearances true>>", RadioOff };
        break;
    case Case::listBoxWithItsOwnAppearance:
    case Case::listBoxValueNamingNoOption: {
        const bool own = kind == Case::listBoxWithItsOwnAppearance;
        catalog = "/AcroForm 7 0 R";
        page = "/Annots[6 0 R]";
        more = { "<<" + ListBoxWidget + listChoice("0", own ? "(Beta)" : "(Delta)") + (own ? "/AP<</N 8 0 R>>" : "")
                + ">>",
            "<<" + ListForm + "/Fields[6 0 R]>>" };
        if (own)
            more.append(RadioOff);
        break;
    }
    case Case::stampScaledPastAnyPage:
    case Case::stampScaledAndTurnedPastAnyPage:
    case Case::stampMovedPastAnyPage: {
        // Plain digits, as a viewer reads numbers: 10^30 and 10^38.
        const QByteArray huge = '1' + QByteArray(30, '0');
        const QByteArray far = '1' + QByteArray(38, '0');
        const QByteArray matrix = kind == Case::stampScaledPastAnyPage ? huge + " 0 0 " + huge + " 0 0"
            : kind == Case::stampScaledAndTurnedPastAnyPage            ? '-' + huge + " 0 0 -" + huge + " 0 0"
                                                                       : "1 0 0 1 " + far + ' ' + far;
        page = "/Annots[6 0 R]";
        more = { "<</Type/Annot/Subtype/Stamp/Rect[40 60 220 100]/F 4/AP<</N 7 0 R>>>>",
            streamOf("/Type/XObject/Subtype/Form/BBox[0 0 180 40]/Matrix[" + matrix + "]",
                "1 0 0 rg 0 0 180 40 re f 0 0 1 rg 0 0 60 20 re f") };
        break;
    }
    }
    QList<QByteArray> bodies { "<</Type/Catalog/Pages 2 0 R" + catalog + ">>",
        "<</Type/Pages/Count " + QByteArray::number(pages.count('R')) + "/Kids[" + pages + "]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]" + page
            + "/Contents 4 0 R/Resources<</Font<</Helv 5 0 R>>>>>>",
        streamOf({}, "0 0 0.6 rg 10 180 60 8 re f\n"),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>" };
    bodies += more;
    return PictureBombs::pdfFromObjects(bodies);
}

// The spot of the case's ink (points, from the page's top left corner as shown).
QRect spotOf(Case kind)
{
    switch (kind) {
    case Case::chosenRadio:
    case Case::radioNotChosen:
    case Case::chosenRadioUnderAGroup:
    case Case::chosenRadioOnTheSecondPage:
    case Case::radioGroupNotListed:
        return QRect(180, 100, 40, 40);
    // Turned a quarter, the page's left edge is its top as shown; three quarters, its right edge.
    case Case::turnedWidget:
    case Case::turnedWidgetScaledToItsRectangle:
        return QRect(60, 40, 40, 180);
    case Case::turnedWidgetThreeQuarters:
        return QRect(100, 80, 40, 180);
    // Moved away, the viewer draws it at the page's corner.
    case Case::stampMovedPastAnyPage:
        return QRect(0, 160, 180, 40);
    // Within the box's border, where its tick is.
    case Case::checkBoxValueWithoutItsAppearance:
    case Case::checkBoxInheritedValueNeedingAppearances:
    case Case::checkBoxValueOff:
    case Case::checkBoxWithItsOnAppearance:
        return QRect(50, 110, 20, 20);
    // The right of the second row (Beta), past its words: ink only where it is selected.
    case Case::listBoxIndexesAgainstItsValue:
    case Case::listBoxInheritedIndexesAgainstItsValueNeedingAppearances:
    case Case::listBoxWithItsOwnAppearance:
    case Case::listBoxValueNamingNoOption:
        return QRect(140, 78, 70, 8);
    default:
        return QRect(38, 98, 184, 44);
    }
}

int inkIn(const QImage &picture, const QRect &spot)
{
    int ink = 0;
    const QRect inside = spot & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) }) < 160)
                ++ink;
        }
    }
    return ink;
}

// Pixels of one picture whose colour the other's pixel does not have, about.
int pixelsApart(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return std::numeric_limits<int>::max();
    int apart = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            apart += std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b)) })
                    > 48
                ? 1
                : 0;
        }
    }
    return apart;
}

constexpr int FieldChainDepth = 30000;

// A one-page form whose page has a filled text field, and whose list of fields also holds a chain
// of `FieldChainDepth` fields one under the other, a widget on no page at its end: poppler reads
// such a chain in time that grows with the square of its depth.
QByteArray formWithADeepChainOfFields()
{
    QList<QByteArray> objects { "<</Type/Catalog/Pages 2 0 R/AcroForm 6 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R/Annots[7 0 R]>>",
        streamOf({}, "0 0 0.6 rg 10 180 60 8 re f\n"),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        "<</Fields[7 0 R 8 0 R]/NeedAppearances true/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 0 Tf 0 g)>>",
        "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/V(Alice)/DA(/Helv 14 Tf 0 g)/Rect[40 60 220 100]/F 4/P 3 0 R>>" };
    for (int link = 0; link < FieldChainDepth; ++link) {
        const QByteArray parent = link > 0 ? "/Parent " + QByteArray::number(7 + link) + " 0 R" : QByteArray();
        objects.append(
            "<</T(n" + QByteArray::number(link) + ")" + parent + "/Kids[" + QByteArray::number(9 + link) + " 0 R]>>");
    }
    objects.append("<</Type/Annot/Subtype/Widget/FT/Tx/Parent " + QByteArray::number(7 + FieldChainDepth)
        + " 0 R/Rect[0 0 10 10]>>");
    return PictureBombs::pdfPackingObjects(objects, 8);
}

} // namespace FormsAsViewed

using FormsAsViewed::Case;

class PdfFormsAsViewedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_pdftoppm;
    int m_drawings = 0;

    // Page `page` (from 1) as poppler draws it for a viewer, a pixel a point.
    QImage poppler(const QByteArray &pdf, int page)
    {
        const QString file = m_folder.filePath(QStringLiteral("drawing-%1.pdf").arg(++m_drawings));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
            return {};
        out.close();
        QProcess process;
        process.start(m_pdftoppm,
            { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-cropbox"), QStringLiteral("-f"),
                QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), file, file });
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return QImage(file + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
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
        QTest::addColumn<Case>("kind");
        QTest::addColumn<int>("page"); // the page compared, from 1
        QTest::addColumn<bool>("shown"); // whether a viewer shows ink at the case's spot
        QTest::newRow("a radio button its group's value chooses") << Case::chosenRadio << 1 << true;
        QTest::newRow("a radio button its group's value does not choose") << Case::radioNotChosen << 1 << false;
        QTest::newRow("a radio button chosen by the value of its group's group")
            << Case::chosenRadioUnderAGroup << 1 << true;
        QTest::newRow("a radio group on two pages, chosen on the second")
            << Case::chosenRadioOnTheSecondPage << 2 << true;
        QTest::newRow("a chosen radio group the form does not list") << Case::radioGroupNotListed << 1 << false;
        QTest::newRow("a link's border") << Case::linkBorder << 1 << true;
        QTest::newRow("a hidden link's border") << Case::hiddenLinkBorder << 1 << false;
        QTest::newRow("an appearance clipping again under a matrix of its own")
            << Case::appearanceClippingEarly << 1 << true;
        QTest::newRow("a widget turned with its page by a quarter") << Case::turnedWidget << 1 << true;
        QTest::newRow("a widget turned with its page by three quarters")
            << Case::turnedWidgetThreeQuarters << 1 << true;
        QTest::newRow("a turned widget whose box the viewer scales to its rectangle")
            << Case::turnedWidgetScaledToItsRectangle << 1 << true;
        QTest::newRow("a stamp scaled past any page") << Case::stampScaledPastAnyPage << 1 << true;
        QTest::newRow("a stamp scaled and turned over past any page")
            << Case::stampScaledAndTurnedPastAnyPage << 1 << true;
        QTest::newRow("a stamp moved past any page") << Case::stampMovedPastAnyPage << 1 << true;
        QTest::newRow("a check box whose value names an on state it has no appearance for")
            << Case::checkBoxValueWithoutItsAppearance << 1 << true;
        QTest::newRow("a check box with no appearance whose field's value names an on state")
            << Case::checkBoxInheritedValueNeedingAppearances << 1 << true;
        QTest::newRow("a check box whose value is Off") << Case::checkBoxValueOff << 1 << false;
        QTest::newRow("a check box off by its state, with its on state's appearance")
            << Case::checkBoxWithItsOnAppearance << 1 << false;
        QTest::newRow("a list box whose indexes and value disagree")
            << Case::listBoxIndexesAgainstItsValue << 1 << true;
        QTest::newRow("a list box whose field's indexes and export value disagree, made anew")
            << Case::listBoxInheritedIndexesAgainstItsValueNeedingAppearances << 1 << true;
        QTest::newRow("a list box whose indexes and value disagree, with its own appearance")
            << Case::listBoxWithItsOwnAppearance << 1 << false;
        QTest::newRow("a list box whose value names no option") << Case::listBoxValueNamingNoOption << 1 << false;
    }

    void drawnAsTheViewerDrawsIt()
    {
        QFETCH(Case, kind);
        QFETCH(int, page);
        QFETCH(bool, shown);
        const QByteArray original = FormsAsViewed::document(kind);
        const QRect spot = FormsAsViewed::spotOf(kind);
        const QImage before = poppler(original, page);
        QVERIFY(!before.isNull());
        // Where the form holds a value poppler draws no mark for, what other viewers show is
        // poppler's drawing of the form holding it where poppler draws it.
        const QByteArray viewedForm = FormsAsViewed::document(kind, true);
        const QImage viewed = viewedForm == original ? before : poppler(viewedForm, page);
        QCOMPARE(FormsAsViewed::inkIn(viewed, spot) > 30, shown);
        if (viewedForm != original)
            QVERIFY(FormsAsViewed::inkIn(before, spot) <= 30);

        QString error;
        const std::optional<QByteArray> rewritten = PdfRewrite::rewritePages(original, &error);
        QVERIFY2(rewritten, qPrintable(error));
        const QImage after = poppler(*rewritten, page);
        QCOMPARE(after.size(), viewed.size());
        const int differing = FormsAsViewed::pixelsApart(viewed, after);
        QVERIFY2(differing == 0, qPrintable(QString::number(differing)));
        const QStringList unused = SentPdfScan::unusedParts(*rewritten);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join(QStringLiteral(", "))));

        // The helper's preview, a pixel a point: the same page, with the same ink, as the
        // submission sends it.
        const QImage preview = PdfHelper::drawPage(original, page - 1, QSize());
        QCOMPARE(preview.size(), viewed.size());
        QCOMPARE(FormsAsViewed::inkIn(preview, spot) > 30, shown);
        const PdfHelper::Checked picked = PdfHelper::check(original, {}, {}, PdfHelper::Extent::everyPage);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::fine);
        const PdfHelper::Rewritten submitted = PdfHelper::rewrite(original);
        QVERIFY(submitted.decided);
        QVERIFY(submitted.pdf);
        QCOMPARE(PdfHelper::drawPage(*submitted.pdf, page - 1, QSize()), preview);
    }

    // A form's first page is drawn with its own fields, not every field of the form: the chain of
    // fields no page shows is never read, and the page is picked and drawn, its field filled in,
    // within the helper's bounds (poppler's own drawing of it, reading every field, takes a
    // minute).
    void firstPageReadsItsOwnFields()
    {
        const QByteArray original = FormsAsViewed::formWithADeepChainOfFields();
        const PdfHelper::Checked picked = PdfHelper::check(original);
        QVERIFY(picked.decided);
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::fine);
        const QImage page = PdfHelper::drawPage(original, 0, QSize());
        QCOMPARE(page.size(), QSize(300, 200));
        QVERIFY(FormsAsViewed::inkIn(page, QRect(40, 100, 180, 40)) > 30);
    }
};

QTEST_MAIN(PdfFormsAsViewedTest)
#include "tst_pdfformsasviewed.moc"
