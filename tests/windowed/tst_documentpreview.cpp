/*
 * Stores a small PDF, opens its preview in a real window and tells from the colour in the middle
 * of a screenshot which page is on show, first at the top and then after scrolling to the end.
 * Time moves through step(), which stepUntil calls while it waits and X11 input calls when idle.
 * The callback therefore has to be installed after the fixture exists and removed before the
 * fixture goes.
 */
#include "core/RoutingFixture.h"
#include "windowed/WindowedTest.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScrollIndicator.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/PdfView.h"
#include "support/PictureBombs.h"
#include "support/X11Session.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QtMath>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// One colour for each page, so the length of this list is also the number of pages drawn. The
// test's page count of 3 and its last index of 2 depend on it.
const QList<QColor> PreviewPageColours { QColor(200, 30, 30), QColor(30, 150, 60), QColor(40, 60, 200) };

// Three A4 pages, each filled with its colour but for a white margin.
QString previewDocumentInStore()
{
    const QByteArray pdf
        = PictureBombs::a4Pdf(int(PreviewPageColours.size()), [](QPainter &painter, int page, const QRect &area) {
              // The page number is used as an index, counted from 0.
              painter.fillRect(area.adjusted(30, 30, -30, -30), PreviewPageColours.at(page));
          });
    // Returns the path of the stored file, or an empty string when the import fails.
    return PrivateFileStore::shared().importData(pdf, QStringLiteral("pdf")).value_or(QString());
}

bool previewColourNear(QRgb actual, const QColor &expected)
{
    // The tolerance allows for small shifts in drawing. Read back as (205, 25, 40), the first page
    // is off by 5, 5 and 10 and matches, while the second page differs from it by 170 in red
    // alone. The white margin matches none of the three.
    return qAbs(qRed(actual) - expected.red()) < 40 && qAbs(qGreen(actual) - expected.green()) < 40
        && qAbs(qBlue(actual) - expected.blue()) < 40;
}

} // namespace

// A document's preview on a desktop: the pages the PDF helper draws come behind a spinner, each
// as wide as the view, and a person scrolls through them with the mouse wheel, in either
// direction of the language.
class DocumentPreviewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RoutingFixture> fixture;

    void step() { fixture->advance(0.05); }

    // The colour the display shows in the middle of the view.
    QRgb shownColour(PdfView *view, const QString &name)
    {
        const QString file = X11Input::picture(view, name);
        const QImage window(file);
        // 0 stands for a missing picture. It is black, too far from each page colour to match, so
        // the check that follows fails.
        if (window.isNull())
            return 0;
        const QPoint centre = view->mapTo(view->window(), view->rect().center());
        // The picture may have more pixels than the window has units. With a window 800 wide and a
        // picture 1600 wide, the point (300, 200) is read at (600, 400).
        return window.pixel(centre * window.width() / view->window()->width());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        isConsentGiven = true;
    }

    void cleanup()
    {
        // The callback steps the fixture, so it is removed first. The language, the stored file
        // and the PDF helper are not owned by the fixture and need their own clearing.
        X11Input::setIdle(nullptr);
        fixture.reset();
        selectedLanguage.reset();
        PrivateFileStore::shared().discard();
        PdfHelper::stopAll();
    }

    void pagesScrollByTheWheel_data() { addDirectionRows(); }

    void pagesScrollByTheWheel()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        RoutingFixture::setServices({ RoutingFixture::service(ServiceType::address) }, 0);
        auto proof = std::make_shared<SelectedProofModel>();
        proof->takenFromCamera = false;
        proof->selectedMode = VerificationModeType::any;
        // The proof is marked as not taken with the camera and points at the stored file, as for a
        // document that was picked.
        proof->selectedUrl = QUrl::fromLocalFile(previewDocumentInStore());
        QVERIFY(showActive(fixture->navigation->window()));
        auto *screen = qobject_cast<ProofPreviewViewController *>(
            ProofPreviewBuilder::build(fixture->navigation, proof, nullptr, std::nullopt, QString()));
        fixture->navigation->pushViewController(screen, false);
        X11Input::setIdle([this] { step(); });
        const QPointer<PdfView> view = screen->pdfView();
        QVERIFY(view);
        // Checked before the first step, while the pages cannot have arrived yet.
        QVERIFY(view->spinner()->isAnimating());

        // Opening and drawing are separate phases, and both must be over before the page count and
        // the pictures can be read.
        QVERIFY(stepUntil([&] { return view && !view->isOpening() && !view->isDrawing(); }, [this] { step(); }));
        QCOMPARE(view->pageCount(), 3);
        QVERIFY(!view->spinner()->isVisible());
        // As wide as the view, at the display's pixels.
        QCOMPARE(view->pagePicture(0).width(), qCeil(view->pageRect(0).width() * view->devicePixelRatioF()));
        QVERIFY(ScrollIndicator::of(view)->isVisible());
        QVERIFY(previewColourNear(
            shownColour(view, QStringLiteral("document-preview-%1").arg(direction)), PreviewPageColours.at(0)));

        // The wheel brings the last page into view, which the helper then draws.
        for (int turn = 0; turn < 20 && view->verticalScrollBar()->value() < view->verticalScrollBar()->maximum();
             ++turn)
            QVERIFY2(X11Input::wheel(view, 3), qPrintable(X11Input::lastError()));
        // The loop ends at the bottom or after 20 turns, and this tells the two apart.
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        // The last page may still be in the helper's hands, and a screenshot taken now could miss
        // its colour.
        QVERIFY(stepUntil([&] { return view && !view->isDrawing(); }, [this] { step(); }));
        QVERIFY(previewColourNear(
            shownColour(view, QStringLiteral("document-preview-%1-end").arg(direction)), PreviewPageColours.at(2)));
    }
};

NIMBRA_WINDOWED_TEST_MAIN(DocumentPreviewTest)
#include "tst_documentpreview.moc"
