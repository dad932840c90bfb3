#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "tools/pdf-render/PdfPages.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

using namespace NimbraPro;

namespace {
// An A4 PDF whose first page is red in the upper half; later pages are blank.
QString writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(0, 0, page.width(), page.height() / 2, Qt::red);
    for (int index = 1; index < pages; ++index) {
        writer.newPage();
        painter.drawText(20, 20, QString::number(index + 1));
    }
    painter.end();
    return path;
}

// What is asked of a picked file after its pick.
enum class Ask { previewRead, thumbnail, pageCount, everyPage, rewrite };

bool nearColour(QRgb actual, QColor expected, int tolerance = 40)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
        && qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}
} // namespace

class TestPdfTools : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;

private slots:
    void cleanup()
    {
        PrivateFileStore::shared().discard();
        PdfTools::clearThumbnailCache();
        PdfHelper::stopAll();
    }

    void pageCountAndKind()
    {
        const std::optional<QString> pdf
            = PrivateFileStore::shared().importFile(writePdf(m_outside.filePath("three.pdf"), 3));
        QVERIFY(pdf);
        QVERIFY(PdfTools::isPdf(*pdf));
        QCOMPARE(PdfTools::pageCount(*pdf), 3);

        const std::optional<QString> fake = PrivateFileStore::shared().importData("%PDF-1.4 but nothing else", "pdf");
        QVERIFY(fake);
        QVERIFY(!PdfTools::isPdf(*fake));
        QCOMPARE(PdfTools::pageCount(*fake), -1);
        QVERIFY(PdfTools::firstPageThumbnail(*fake, QSize(100, 100)).isNull());
    }

    // The page tree declares 400 pages over one, which the person's viewer cannot show: the file
    // is refused everywhere, so no page count the readers do not share is ever laid out.
    void refusesAFileTheReadersCountDifferently()
    {
        QFile file(QStringLiteral(
            NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs/pdf-pagecount-declared-400-over-1.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int checkedPages = 0;
        PdfRewrite::checkLimits(bytes, &checkedPages);
        QCOMPARE(PdfTools::checkBytes(bytes).verdict, PdfRewrite::Verdict::unreadable);
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, "pdf");
        QVERIFY(path);
        QCOMPARE(PdfTools::checkStoreFile(*path).verdict, PdfRewrite::Verdict::unreadable);
        QCOMPARE(PdfTools::pageCount(*path), -1);
        QVERIFY(PdfTools::firstPageThumbnail(*path, QSize(60, 80)).isNull());

        // A document both read alike still opens.
        const std::optional<QString> three
            = PrivateFileStore::shared().importFile(writePdf(m_outside.filePath("three.pdf"), 3));
        QVERIFY(three);
        QCOMPARE(PdfTools::checkStoreFile(*three).verdict, PdfRewrite::Verdict::fine);
        QCOMPARE(PdfTools::pageCount(*three), 3);
        qInfo("limits' reader: %d pages", checkedPages);
    }

    // A person's pick is digested once: every later ask of the same file (the preview's reading,
    // the thumbnail, the page count, a questionnaire's measure of every page, the submission's
    // re-writing) takes the pick's bytes with their digest, and gets the pick's verdict.
    void aPickIsDigestedOnce_data()
    {
        QTest::addColumn<int>("ask");
        QTest::newRow("the preview's reading") << int(Ask::previewRead);
        QTest::newRow("the thumbnail") << int(Ask::thumbnail);
        QTest::newRow("the page count") << int(Ask::pageCount);
        QTest::newRow("every page measured") << int(Ask::everyPage);
        QTest::newRow("the submission's re-writing") << int(Ask::rewrite);
    }

    void aPickIsDigestedOnce()
    {
        QFETCH(int, ask);
        QFile written(writePdf(m_outside.filePath("picked.pdf"), 3));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        const std::optional<QString> path = PrivateFileStore::shared().importData(bytes, "pdf");
        QVERIFY(path);
        std::atomic<int> digested = 0;
        PdfHelper::setDigestFunction([&digested, bytes](const QByteArray &digesting) {
            if (digesting == bytes)
                ++digested;
            return Crypto::sha256(digesting);
        });
        const auto restore = qScopeGuard([] { PdfHelper::setDigestFunction({}); });

        const PdfHelper::Checked picked = PdfTools::checkStoreFile(*path, {}, QSize(200, 0));
        QCOMPARE(picked.verdict, PdfRewrite::Verdict::fine);
        QCOMPARE(picked.digest, Crypto::sha256(bytes));
        QCOMPARE(digested.load(), 1);
        switch (Ask(ask)) {
        case Ask::previewRead: {
            const std::optional<PdfHelper::Document> document = PdfTools::readStoreDocument(*path);
            QVERIFY(document);
            QCOMPARE(document->bytes(), bytes);
            QCOMPARE(document->digest(), picked.digest);
            QVERIFY(PdfHelper::preparedFirstPage(*document));
            break;
        }
        case Ask::thumbnail:
            QVERIFY(!PdfTools::firstPageThumbnail(*path, QSize(60, 60)).isNull());
            break;
        case Ask::pageCount:
            QCOMPARE(PdfTools::pageCount(*path), 3);
            break;
        case Ask::everyPage: {
            const std::optional<PdfHelper::Document> document = PdfTools::readStoreDocument(*path);
            QVERIFY(document);
            QCOMPARE(PdfTools::checkDocument(*document, {}, PdfHelper::Extent::everyPage).verdict,
                PdfRewrite::Verdict::fine);
            break;
        }
        case Ask::rewrite: {
            const std::optional<PdfHelper::Document> document = PdfTools::keptStoreDocument(*path);
            QVERIFY(document);
            QVERIFY(PdfHelper::rewrite(*document).pdf);
            break;
        }
        }
        QCOMPARE(digested.load(), 1);
        // The verification's teardown forgets what was kept: a new verification digests anew.
        PdfHelper::stopAll();
        PdfTools::forgetPreparedFile();
        QVERIFY(!PdfTools::keptStoreDocument(*path));
        QCOMPARE(PdfTools::checkStoreFile(*path).verdict, PdfRewrite::Verdict::fine);
        QCOMPARE(digested.load(), 2);
    }

    void refusesFilesOutsideTheStore()
    {
        const QString outside = writePdf(m_outside.filePath("outside.pdf"), 1);
        QVERIFY(!PdfTools::isPdf(outside));
        QCOMPARE(PdfTools::pageCount(outside), -1);
        QVERIFY(PdfTools::firstPageThumbnail(outside, QSize(100, 100)).isNull());
        QCOMPARE(PdfTools::checkStoreFile(outside).verdict, PdfRewrite::Verdict::unreadable);
    }

    void thumbnailOfTheFirstPage()
    {
        const std::optional<QString> pdf
            = PrivateFileStore::shared().importFile(writePdf(m_outside.filePath("two.pdf"), 2));
        QVERIFY(pdf);
        const QImage thumbnail = PdfTools::firstPageThumbnail(*pdf, QSize(120, 120));
        QVERIFY(!thumbnail.isNull());
        // A4 is taller than wide: fitted to the box's height.
        QCOMPARE(thumbnail.height(), 120);
        QVERIFY(qAbs(thumbnail.width() - qRound(120 * 595.0 / 842.0)) <= 1);
        QVERIFY(nearColour(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 4), Qt::red));
        QVERIFY(nearColour(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() * 3 / 4), Qt::white));
    }

    void thumbnailIsCachedPerFile()
    {
        PrivateFileStore &store = PrivateFileStore::shared();
        const std::optional<QString> first = store.importFile(writePdf(m_outside.filePath("a.pdf"), 1));
        QVERIFY(first);
        const QImage thumbnail = PdfTools::firstPageThumbnail(*first, QSize(60, 60));
        QVERIFY(!thumbnail.isNull());
        // Same file and size: the cached picture, not a new drawing.
        QCOMPARE(PdfTools::firstPageThumbnail(*first, QSize(60, 60)).cacheKey(), thumbnail.cacheKey());
        // Another file has its own.
        const std::optional<QString> second = store.importFile(writePdf(m_outside.filePath("b.pdf"), 1));
        QVERIFY(second);
        QVERIFY(PdfTools::firstPageThumbnail(*second, QSize(60, 60)).cacheKey() != thumbnail.cacheKey());
    }

    // A thumbnail asked for before the teardown and drawn after it is handed back but not kept:
    // the file is of the verification that ended.
    void thumbnailAskedBeforeTheTeardownIsNotKept()
    {
        const std::optional<QString> pdf
            = PrivateFileStore::shared().importFile(writePdf(m_outside.filePath("asked.pdf"), 1));
        QVERIFY(pdf);
        ThumbnailCache &cache = ThumbnailCache::shared();
        const quint64 asked = cache.clears();
        // The teardown's steps that concern it.
        PdfHelper::stopAll();
        cache.clear();
        QVERIFY(!PdfTools::firstPageThumbnail(*pdf, QSize(60, 60), {}, asked).isNull());
        QCOMPARE(cache.count(), 0);
        QVERIFY(!PdfTools::firstPageThumbnail(*pdf, QSize(60, 60)).isNull());
        QCOMPARE(cache.count(), 1);
    }
};

QTEST_MAIN(TestPdfTools)
#include "tst_pdftools.moc"
