// The preview's document view: every page one under the other as wide as the view, the
// pictures drawn by the kit's PDF helper, the phone's scroll indicator, pictures drawn anew
// when the view widens and only those near what is shown kept.
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScrollIndicator.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/PdfView.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace NimbraPro;

namespace {

const QList<QColor> PageColours { Qt::red, Qt::darkGreen, Qt::blue };

// A4 pages, each filled with the next of PageColours.
QString viewPdfInStore(int pages)
{
    const QByteArray pdf = PictureBombs::a4Pdf(pages, [](QPainter &painter, int page, const QRect &area) {
        painter.fillRect(area, PageColours.at(page % PageColours.size()));
    });
    return PrivateFileStore::shared().importData(pdf, QStringLiteral("pdf")).value_or(QString());
}

bool viewColourNear(QRgb actual, const QColor &expected)
{
    return qAbs(qRed(actual) - expected.red()) < 40 && qAbs(qGreen(actual) - expected.green()) < 40
        && qAbs(qBlue(actual) - expected.blue()) < 40;
}

bool drawn(PdfView &view)
{
    return Testing::waitUntil([&view] { return !view.isOpening() && !view.isDrawing(); }, 20000);
}

// A stand-in for the helper in `folder`: it says the document has one A4 page, writes `answers`,
// then runs `ending` (shell).
QString viewStandIn(const QTemporaryDir &folder, const QByteArray &answers, const QByteArray &ending)
{
    QFile output(folder.filePath(QStringLiteral("answers")));
    if (!output.open(QIODevice::WriteOnly))
        return {};
    output.write(HelperAnswers::answer(PdfHelperProtocol::Answer::opened, HelperAnswers::numbers({ 1, 59500, 84200 }))
        + answers);
    output.close();
    QFile script(folder.filePath(QStringLiteral("stand-in")));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\ncat '" + QFile::encodeName(output.fileName()) + "'\n" + ending + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script.fileName();
}

// The view at `size`, shown, with the store's file open and the pages in sight drawn.
bool openedAndDrawn(PdfView &view, const QString &path, const QSize &size)
{
    view.resize(size);
    view.show();
    return view.openFile(path) && drawn(view);
}

} // namespace

class PdfViewTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PrivateFileStore::shared().discard();
        PdfHelper::stopAll();
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 10000));
    }

    void pagesOneUnderTheOtherAsWideAsTheView()
    {
        const QString path = viewPdfInStore(3);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QVERIFY(view.openFile(path));
        QVERIFY(view.isOpening());
        QVERIFY(view.spinner()->isAnimating());
        QVERIFY(drawn(view));
        QVERIFY(!view.spinner()->isAnimating());
        QCOMPARE(view.pageCount(), 3);
        const QRect first = view.pageRect(0);
        QCOMPARE(first.width(), 300 - 2 * PdfView::Margin);
        QVERIFY(qAbs(first.height() - qRound(first.width() * 842.0 / 595.0)) <= 1);
        QCOMPARE(view.pageRect(1).top(), first.bottom() + 1 + PdfView::Spacing);
        QCOMPARE(view.pagePicture(0).width(), first.width());

        // What the view shows is the helper's picture of each page, in order.
        for (int page = 0; page < 3; ++page) {
            view.verticalScrollBar()->setValue(view.pageRect(page).top());
            QVERIFY(drawn(view));
            const QImage shown = view.viewport()->grab().toImage();
            QVERIFY2(viewColourNear(shown.pixel(150, 100), PageColours.at(page)), qPrintable(QString::number(page)));
        }
    }

    // Pages scroll under the phone's thin indicator, not beside a desktop scroll bar that
    // narrows them.
    void scrollsUnderTheThinIndicator()
    {
        PdfView view;
        QVERIFY(openedAndDrawn(view, viewPdfInStore(3), QSize(300, 400)));
        QVERIFY(view.verticalScrollBar()->maximum() > 0);
        QVERIFY(!view.verticalScrollBar()->isVisible());
        QCOMPARE(view.viewport()->width(), 300);
        ScrollIndicator *indicator = ScrollIndicator::of(&view);
        QVERIFY(indicator && indicator->isVisible());
        const int top = indicator->y();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QVERIFY(indicator->y() > top);
    }

    // A wider view shows the picture it has until the helper has drawn the page anew.
    void drawnAgainWhenWider()
    {
        PdfView view;
        QVERIFY(openedAndDrawn(view, viewPdfInStore(1), QSize(200, 300)));
        QCOMPARE(view.pagePicture(0).width(), 200 - 2 * PdfView::Margin);
        view.resize(420, 300);
        QVERIFY(!view.pagePicture(0).isNull()); // the old one, scaled, meanwhile
        QVERIFY(Testing::waitUntil([&] { return view.pagePicture(0).width() == 420 - 2 * PdfView::Margin; }, 20000));
        // Narrower again: the wider picture serves.
        view.resize(300, 300);
        QTest::qWait(100);
        QCOMPARE(view.pagePicture(0).width(), 420 - 2 * PdfView::Margin);
    }

    // A long document keeps only the pictures of the pages near what is shown.
    void keepsOnlyPicturesNearWhatIsShown()
    {
        PdfView view;
        QVERIFY(openedAndDrawn(view, viewPdfInStore(20), QSize(300, 400)));
        int most = 0;
        for (int page = 0; page < 20; page += 2) {
            view.verticalScrollBar()->setValue(view.pageRect(page).top());
            QVERIFY(drawn(view));
            most = qMax(most, view.heldPictureCount());
        }
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QVERIFY(drawn(view));
        QVERIFY(!view.pagePicture(19).isNull());
        QVERIFY(view.pagePicture(0).isNull());
        QVERIFY2(most <= 7, qPrintable(QString::number(most)));
    }

    // After a pick's check drew the first page for it, the view shows that page as soon as the
    // file is read, before its own helper has the document open.
    void firstPageFromThePicksCheck()
    {
        const QString path = viewPdfInStore(3);
        QCOMPARE(PdfTools::checkStoreFile(path, {}, QSize(300, 0)).verdict, PdfRewrite::Verdict::fine);
        const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(path);
        QVERIFY(bytes);
        const std::optional<PdfHelper::FirstPage> prepared = PdfHelper::preparedFirstPage(*bytes);
        QVERIFY(prepared);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QSignalSpy shown(&view, &PdfView::pageShown);
        QVERIFY(view.openFile(path));
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.constFirst().constFirst().toInt(), 0);
        QCOMPARE(view.pagePicture(0).cacheKey(), prepared->picture.cacheKey());
        QCOMPARE(view.pageCount(), 3);
        QVERIFY(drawn(view));
        QVERIFY(!view.failure());
    }

    // A page the pick's check did not read is laid out as the first until its size comes, then
    // as it is: a landscape page among portrait ones.
    void laterPageLaidOutOnceItsSizeIsRead()
    {
        const QByteArray pdf = PictureBombs::pdfFromObjects(
            { "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]>>",
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]/Contents 6 0 R>>",
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 150]/Contents 6 0 R>>",
                "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]/Contents 6 0 R>>",
                "<</Length 24>>stream\n0 0 1 rg 0 0 90 90 re f\nendstream" });
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, QStringLiteral("pdf"));
        QVERIFY(path);
        QCOMPARE(PdfTools::checkStoreFile(*path, {}, QSize(300, 0)).verdict, PdfRewrite::Verdict::fine);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QSignalSpy shown(&view, &PdfView::pageShown);
        QVERIFY(view.openFile(*path));
        QVERIFY(shown.wait(10000));
        QCOMPARE(view.pageCount(), 3);
        const QRect first = view.pageRect(0);
        QVERIFY(first.height() > first.width());
        QVERIFY(Testing::waitUntil([&view] { return view.pageRect(1).height() < view.pageRect(1).width(); }, 10000));
        QCOMPARE(view.pageRect(1).height(), qRound(view.pageRect(1).width() * 0.5));
        QCOMPARE(view.pageRect(2).top(), view.pageRect(1).bottom() + 1 + PdfView::Spacing);
        QVERIFY(drawn(view));
        QVERIFY(!view.failure());
    }

    // A page drawn for another width (here the pick's check, at the widest the kit draws) is
    // shown smoothed to its place's pixels: a copy fitted once, not the picture scaled at each
    // paint.
    void pageDrawnForAnotherWidthShownFitted()
    {
        const QByteArray pdf = PictureBombs::a4Pdf(1, [](QPainter &painter, int, const QRect &area) {
            painter.fillRect(area, Qt::white);
            for (int x = area.left(); x <= area.right(); x += 2)
                painter.fillRect(QRect(x, area.top(), 1, area.height()), Qt::black);
        });
        const QString path = PrivateFileStore::shared().importData(pdf, QStringLiteral("pdf")).value_or(QString());
        QCOMPARE(PdfTools::checkStoreFile(path, {}, QSize(300, 0)).verdict, PdfRewrite::Verdict::fine);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QSignalSpy shown(&view, &PdfView::pageShown);
        QVERIFY(view.openFile(path));
        QVERIFY(!shown.isEmpty() || shown.wait(10000));
        const QImage picture = view.pagePicture(0);
        const QRect place = view.pageRect(0);
        QCOMPARE(picture.width(), PdfHelper::PageWidth);
        QCOMPARE(place.width(), 300 - 2 * PdfView::Margin);
        QVERIFY(Testing::waitUntil([&] { return view.isPageFitted(0); }, 10000));
        const QImage grabbed = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = picture.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB32);
        const QRect inView = place.intersected(view.viewport()->rect());
        QCOMPARE(grabbed.copy(inView), expected.copy(inView.translated(-place.topLeft())));
        // Smoothed: the stripes blend to grey, where a nearest-pixel scaling keeps black and white.
        const QRgb middle = grabbed.pixel(place.center().x(), 100);
        QVERIFY2(qGray(middle) > 40 && qGray(middle) < 215, qPrintable(QString::number(qGray(middle))));

        QVERIFY(drawn(view));
    }

    void refusedDocumentLeavesTheViewEmpty()
    {
        const std::optional<QString> path
            = PrivateFileStore::shared().importData(PictureBombs::pdfBrokenXref(), QStringLiteral("pdf"));
        QVERIFY(path);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QSignalSpy failed(&view, &PdfView::failed);
        QVERIFY(view.openFile(*path));
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.constFirst().constFirst().value<PdfRewrite::Verdict>(), PdfRewrite::Verdict::unreadable);
        QCOMPARE(view.failure(), std::optional(PdfRewrite::Verdict::unreadable));
        QCOMPARE(view.pageCount(), 0);
        QVERIFY(!view.spinner()->isAnimating());
        // The next document works.
        QVERIFY(view.openFile(viewPdfInStore(1)));
        QVERIFY(drawn(view));
        QCOMPARE(view.pageCount(), 1);
        QVERIFY(!view.failure());
    }

    // A page the helper cannot draw shows a notice in its place; the pages around it are drawn,
    // and the document is not refused for it.
    void pageThatCannotBeDrawnFailsAlone()
    {
        // Page 2 lists 200 times a stream that unpacks to 2 MiB of nothing: over the limits of what
        // one page may unpack, which only its drawing meets.
        const QByteArray packed = qCompress(QByteArray(2 << 20, ' '), 9).mid(4);
        QByteArray listed;
        for (int index = 0; index < 200; ++index)
            listed += "6 0 R ";
        const QByteArray pdf = PictureBombs::pdfFromObjects({ "<</Type/Catalog/Pages 2 0 R>>",
            "<</Type/Pages/Count 3/Kids[3 0 R 4 0 R 5 0 R]>>", "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 200]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 200]/Contents[" + listed + "]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 200]>>",
            "<</Length " + QByteArray::number(packed.size()) + "/Filter/FlateDecode>>stream\n" + packed
                + "\nendstream" });
        const std::optional<QString> path = PrivateFileStore::shared().importData(pdf, QStringLiteral("pdf"));
        QVERIFY(path);
        QCOMPARE(PdfTools::checkStoreFile(*path).verdict, PdfRewrite::Verdict::fine);
        PdfView view;
        QVERIFY(openedAndDrawn(view, *path, QSize(300, 400)));
        QCOMPARE(view.pageCount(), 3);
        QVERIFY(!view.failure());
        QCOMPARE(view.pageFailure(1), std::optional(PdfRewrite::Verdict::tooLarge));
        QVERIFY(view.pagePicture(1).isNull());
        QVERIFY(!view.pagePicture(0).isNull());
        QVERIFY(!view.pagePicture(2).isNull());
        QVERIFY(!view.spinner()->isAnimating());
        QCOMPARE(PdfHelper::knownVerdict(pdf)->verdict, PdfRewrite::Verdict::fine);
        const QImage shown = view.viewport()->grab().toImage();
        // The notice is drawn on the failed page's white.
        const QRect notice = view.pageRect(1).translated(0, -view.verticalScrollBar()->value());
        bool lettering = false;
        for (int x = notice.left(); x < notice.right() && !lettering; ++x)
            lettering = shown.pixelColor(x, notice.center().y()) != QColor(Qt::white);
        QVERIFY(lettering);
    }

    // A view nobody sees (its screen hidden, as under a screen pushed over it) gives its
    // helper's place back and keeps what it shows; shown again, its pages come as they are
    // wanted, the ones it holds not drawn again. Hiding it is no failure, whenever it comes.
    void hiddenViewGivesItsHelperBack_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("pages drawn") << false;
        QTest::newRow("while the file is read") << true;
    }

    void hiddenViewGivesItsHelperBack()
    {
        QFETCH(bool, whileOpening);
        const QString path = viewPdfInStore(3);
        QWidget screen;
        screen.resize(300, 400);
        auto *view = new PdfView(&screen);
        view->resize(300, 400);
        screen.show();
        QSignalSpy failed(view, &PdfView::failed);
        QVERIFY(view->openFile(path));
        if (!whileOpening) {
            QVERIFY(drawn(*view));
            QCOMPARE(PdfHelper::Process::Slots::inUse(), 1);
        }
        const qint64 firstPage = view->pagePicture(0).cacheKey();
        screen.hide();
        QVERIFY(Testing::waitUntil(
            [] { return PdfHelper::Process::Slots::inUse() == 0 && PdfHelper::runningCount() == 0; }, 10000));
        // The file read meanwhile waits for the view to show.
        QTest::qWait(200);
        QCOMPARE(PdfHelper::runningCount(), 0);
        if (!whileOpening) {
            QCOMPARE(view->pageCount(), 3);
            QCOMPARE(view->pagePicture(0).cacheKey(), firstPage);
        }

        screen.show();
        QVERIFY(drawn(*view));
        QCOMPARE(view->pageCount(), 3);
        const qint64 shownFirst = view->pagePicture(0).cacheKey();
        QVERIFY(shownFirst != 0);
        if (!whileOpening)
            QCOMPARE(shownFirst, firstPage);
        QVERIFY(view->pagePicture(2).isNull());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QVERIFY(drawn(*view));
        QVERIFY(!view->pagePicture(2).isNull());
        QCOMPARE(view->pagePicture(0).cacheKey(), shownFirst);
        QVERIFY(failed.isEmpty());
        QVERIFY(!view->failure());
        QVERIFY(!view->pageFailure(0) && !view->pageFailure(1) && !view->pageFailure(2));
    }

    // The page with the helper when the view is hidden is not failed but asked again once it
    // shows.
    void pageBeingDrawnWhenHiddenIsAskedAgain()
    {
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        const std::optional<QString> path = PrivateFileStore::shared().importData(
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf")),
            QStringLiteral("pdf"));
        QVERIFY(path);
        PdfView view;
        view.resize(300, 400);
        view.show();
        QSignalSpy failed(&view, &PdfView::failed);
        QVERIFY(view.openFile(*path));
        QVERIFY(Testing::waitUntil([&] { return !view.isOpening(); }, 20000));
        QVERIFY(view.isDrawing());
        view.hide();
        QVERIFY(Testing::waitUntil([] { return PdfHelper::Process::Slots::inUse() == 0; }, 10000));
        QVERIFY(!view.pageFailure(0));
        view.show();
        QVERIFY(view.isDrawing());
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
        QVERIFY(failed.isEmpty());
        QVERIFY(!view.failure());
    }

    // Opening the document again for a view shown again is no verdict on it: a helper that
    // fails then fails the pages wanted, each with its notice, never the document.
    void helperFailingWhenShownAgainFailsOnlyPages()
    {
        PdfView view;
        QVERIFY(openedAndDrawn(view, viewPdfInStore(3), QSize(300, 400)));
        QSignalSpy failed(&view, &PdfView::failed);
        const qint64 firstPage = view.pagePicture(0).cacheKey();
        view.hide();
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 10000));
        PdfHelper::setProgram(QStringLiteral("/nonexistent/nimbra-pdf-render"));
        view.show();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QVERIFY(Testing::waitUntil([&] { return view.pageFailure(2).has_value(); }, 10000));
        QVERIFY(failed.isEmpty());
        QVERIFY(!view.failure());
        QCOMPARE(view.pageCount(), 3);
        QCOMPARE(view.pagePicture(0).cacheKey(), firstPage);
    }

    // A view's helper that ends while it draws the first page: ended from outside (a person's
    // kill, the system short of memory) or by a crash that is none of its bounds (which is
    // logged), the page could not be drawn now, which is no refusal; ended by its own bounds, the
    // page is the document's and too large. A picture of another shape than its page's is none of
    // the document's either.
    void helperEndingWhileDrawing_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<PdfRewrite::Verdict>("verdict");
        QTest::newRow("killed from outside")
            << QByteArray() << QByteArray("kill -KILL $$") << PdfRewrite::Verdict::unreadable;
        QTest::newRow("terminated") << QByteArray() << QByteArray("kill -TERM $$") << PdfRewrite::Verdict::unreadable;
        QTest::newRow("its CPU budget") << QByteArray() << QByteArray("kill -XCPU $$") << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("a crash") << QByteArray() << QByteArray("kill -SEGV $$") << PdfRewrite::Verdict::unreadable;
        const QByteArray tall(100 * 1000 * 4, '\xff');
        QTest::newRow("a picture taller than its page")
            << HelperAnswers::answer(PdfHelperProtocol::Answer::page, HelperAnswers::numbers({ 0, 100, 1000 }) + tall)
            << QByteArray("exec sleep 60") << PdfRewrite::Verdict::unreadable;
    }

    void helperEndingWhileDrawing()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QByteArray, ending);
        QFETCH(PdfRewrite::Verdict, verdict);
        QTemporaryDir folder;
        PdfHelper::setProgram(viewStandIn(folder, answers, ending));
        if (ending.contains("SEGV"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("crashed on a document")));
        PdfView view;
        QSignalSpy failed(&view, &PdfView::failed);
        view.resize(300, 400);
        view.show();
        QVERIFY(view.openFile(viewPdfInStore(1)));
        QVERIFY(Testing::waitUntil([&view] { return view.pageFailure(0).has_value(); }, 20000));
        QCOMPARE(view.pageFailure(0), std::optional(verdict));
        QVERIFY(view.pagePicture(0).isNull());
        QCOMPARE(view.pageCount(), 1);
        QVERIFY(failed.isEmpty());
        QVERIFY(!view.failure());
    }

    void outsideTheStoreNothingStarts()
    {
        QTemporaryDir outside;
        QFile file(outside.filePath("outside.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PictureBombs::smallPdf());
        file.close();
        PdfView view;
        QVERIFY(!view.openFile(file.fileName()));
        QVERIFY(!view.isOpening());
        QCOMPARE(PdfHelper::runningCount(), 0);
    }
};

QTEST_MAIN(PdfViewTest)
#include "tst_pdfview.moc"
