// Attachments of a file question: the count, per-file and total limits at their edges, the
// image preparation, picking through the sheet into the private store, and thumbnails that
// never open a file the kit did not import.
#include "QuestionnaireSceneFixture.h"
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/HeifImage.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/PickedFilesCollectionViewCell.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/BusyOverlay.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::AttachmentRules;

namespace {

// Turns a data row's short word into the answer a question may hold: "none" gives no answer,
// "text" one plain string, and a number a list of that many names, so "2" gives f0 and f1. "0"
// gives an empty list, which is not the same as no answer; the last row of countLimits_data
// depends on that difference. Any other word also becomes an empty list, because toInt() returns 0
// for it.
std::optional<Answer> heldAnswer(const QString &held)
{
    if (held == "none")
        return std::nullopt;
    if (held == "text")
        return Answer::string("file:///a.pdf");
    QStringList files;
    for (int index = 0; index < held.toInt(); ++index)
        files << QString("f%1").arg(index);
    return Answer::stringArray(files);
}

// Paints a blue picture with a yellow upper left quarter at exactly the asked pixel size. The
// expected sizes in the tests are worked out from that width and height, so they must not be
// scaled here.
QImage photo(int width, int height)
{
    // A new QImage holds uninitialised pixels, so the first fill has to cover the whole rectangle
    // before the quarter is painted over it.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(30, 120, 200));
    painter.fillRect(QRect(0, 0, width / 2, height / 2), Qt::yellow);
    return image;
}

QByteArray pngBytes(const QImage &image)
{
    return ImageTools::pngData(image);
}

// A questionnaire page of one file question that takes five files, its attachment picker on a
// screen of its own, the document picker's files set by the test.
struct FileQuestionPage
{
    // Puts the page into the state a tap on the upload button leaves behind, without going through
    // the sheet. By the time this body runs, the member initialisers have already put the fake
    // file picker in place.
    FileQuestionPage()
    {
        fixture.load(
            "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
            "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file', 'upload_max_file': 5}]}]}]}}");
        fixture.advance(0.3);
        auto *screen = new ViewController;
        fixture.navigation->pushViewController(screen, false);
        // The picker gets plain pointers to the screen and to the fixture's view model, so both
        // have to outlive it.
        picker = std::make_unique<QuestionAttachmentPicker>(screen, fixture.viewModel.get());
        // A test that calls openDocumentPicker() or openGallery() directly skips uploadTapped(),
        // so the question, its row and its limit are set by hand. The limit has to agree with
        // upload_max_file in the JSON above.
        picker->uploadSelectedQuestion = fixture.viewModel->questionsList()->first();
        picker->uploadIndexPath = IndexPath { 0, 0 };
        picker->questionMaxFiles = 5;
    }

    // Member order matters here. Destruction runs from the bottom up: the picker goes first, then
    // the installation that points at the fake file picker, then the fake itself, and last the
    // fixture whose view model the picker points to. Moving the fixture or the fake below its
    // users would leave them with dangling pointers.
    QuestionnaireSceneFixture fixture;
    FakeFilePicker files;
    ScopedInstall<FilePicker> install { &files };
    std::unique_ptr<QuestionAttachmentPicker> picker;
};

// Builds a small one-page A6 document in memory, the good PDF that the tests place among refused
// ones. A test that needs the same bytes twice should keep the result in a variable and not call
// this again, since a PDF written by Qt carries its time of creation.
QByteArray attachmentPdfBytes()
{
    QByteArray bytes;
    // The buffer writes straight into the byte array and does not own it, so the array is declared
    // first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 400, 400), Qt::black);
    // Ending the painter makes the writer finish the document with its cross-reference table and
    // trailer. Returning the bytes before that would hand out an unfinished PDF.
    painter.end();
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// _data at its end. The tests share process-wide state: the private store, the thumbnail cache and
// the PDF helper's program, limits and processes. The cleanup slot puts that state back between
// rows, so a test may change it but should not count on what an earlier one left.
class AttachmentsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;

    // Writes a file into a temporary directory that is not part of the private store and returns
    // its full path. The directory lives as long as the test object and is shared by all tests, so
    // writing a name again replaces the earlier content. The file is closed when the function
    // returns, which brings all bytes to disk before a caller hands the path to a picker.
    QString writeOutside(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_outside.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // A document of that size: a real PDF, as the picker's documents are.
    QString writeSized(const QString &name, qint64 size)
    {
        // The extension test is case-sensitive: a name ending in .pdf gets a document padded to
        // the size, any other name gets that many x characters.
        return writeOutside(name, name.endsWith(".pdf") ? PictureBombs::pdfOfSize(size) : QByteArray(size, 'x'));
    }

private slots:
    // Qt Test calls this after every test function and every data row, also when a check has
    // failed. A failed QCOMPARE or QVERIFY returns from the test at once and skips the resets at
    // its end, so these are the ones that count.
    void cleanup()
    {
        // Empty arguments bring back the usual helper program and limits;
        // uncheckedDocumentNotAdded relies on the same calls in mid-test to get a working helper
        // again.
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
        PrivateFileStore::shared().discard();
        ThumbnailCache::shared().clear();
    }

    // The rows fix two different comparisons. The gallery refuses an existing answer that already
    // holds the limit or more: 3 held of 3 is refused, 2 of 3 is not. The documents compare what
    // would be held after the pick: 2 held and 1 picked make 3 and pass, 2 and 2 make 4 and are
    // refused.
    void countLimits_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<qint64>("maxFiles");
        QTest::addColumn<int>("picked");
        QTest::addColumn<bool>("galleryRefused");
        QTest::addColumn<bool>("documentsRefused");
        // clang-format off
        QTest::newRow("no limit, no answer")      << "none" << qint64(0) << 1 << false << true;
        // A limit of 0 is not unlimited for documents: 0 held and 1 picked already exceed it. The
        // gallery lets the first picture through because there is no answer yet, and refuses once
        // one is held.
        QTest::newRow("no limit, one held")       << "text" << qint64(0) << 1 << true  << true;
        QTest::newRow("limit 3, two held, one")   << "2"    << qint64(3) << 1 << false << false;
        QTest::newRow("limit 3, two held, two")   << "2"    << qint64(3) << 2 << false << true;
        QTest::newRow("limit 3, three held")      << "3"    << qint64(3) << 0 << true  << false;
        QTest::newRow("limit 5, five at once")    << "none" << qint64(5) << 5 << false << false;
        QTest::newRow("limit 5, six at once")     << "none" << qint64(5) << 6 << false << true;
        QTest::newRow("a text counts as one")     << "text" << qint64(2) << 1 << false << false;
        QTest::newRow("a text and two")           << "text" << qint64(2) << 2 << false << true;
        // An empty list is still an answer, so the gallery compares 0 held with a limit of 0 and
        // refuses, while for documents 0 and 0 do not exceed 0.
        QTest::newRow("empty list holds nothing") << "0"    << qint64(0) << 0 << true  << false;
        // clang-format on
    }

    void countLimits()
    {
        QFETCH(QString, held);
        QFETCH(qint64, maxFiles);
        QFETCH(int, picked);
        QFETCH(bool, galleryRefused);
        QFETCH(bool, documentsRefused);
        QCOMPARE(AttachmentRules::galleryCountRefused(heldAnswer(held), maxFiles), galleryRefused);
        QCOMPARE(AttachmentRules::documentCountRefused(heldAnswer(held), maxFiles, picked), documentsRefused);
        // The sentence is compared as a whole, wording included, because documentPick and
        // galleryPick expect the same text in the alert.
        QCOMPARE(countLimitText(maxFiles),
            "You have exceeds maximum file picking limit, which is " + QString::number(maxFiles));
    }

    // The total is counted in whole megabytes and refused from 96 on, while a single file is
    // refused from 5242880 bytes (5 × 1024 × 1024) on. The two rules are independent, so a row can
    // be refused by one and pass the other.
    void sizeLimits_data()
    {
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<QList<qint64>>("picked");
        QTest::addColumn<bool>("totalRefused");
        QTest::addColumn<bool>("firstRefused");
        // clang-format off
        QTest::newRow("just under 5 MB")        << qint64(0)         << QList<qint64> { 5242879 }         << false << false;
        QTest::newRow("5 MB exactly")           << qint64(0)         << QList<qint64> { 5242880 }         << false << true;
        // The picked 943718 bytes are less than one megabyte and add 0 to the 95 already counted,
        // so the pick passes although the plain byte sum, 101502156, is above 96 megabytes.
        QTest::newRow("95.9 MB and 0.9 MB")     << qint64(100558438) << QList<qint64> { 943718 }          << false << false;
        // 1048576 bytes are exactly one megabyte: 95 and 1 make 96, and the total is refused.
        QTest::newRow("95.9 MB and 1.0 MB")     << qint64(100558438) << QList<qint64> { 1048576 }         << true  << false;
        // Each file is 47 whole megabytes, 94 together, so the total passes; the first file alone
        // is still far over the limit for one file.
        QTest::newRow("whole megabytes per file") << qint64(0)       << QList<qint64> { 49283072, 49283072 } << false << true;
        // Two files of 48 megabytes make exactly 96, the first total that is refused.
        QTest::newRow("96 whole megabytes")     << qint64(0)         << QList<qint64> { 50331648, 50331648 } << true << true;
        // clang-format on
    }

    void sizeLimits()
    {
        QFETCH(qint64, counted);
        QFETCH(QList<qint64>, picked);
        QFETCH(bool, totalRefused);
        QFETCH(bool, firstRefused);
        QCOMPARE(AttachmentRules::totalRefused(counted, picked), totalRefused);
        // The limit for one file looks at the picked size alone; what was counted before has no
        // part in it.
        QCOMPARE(perFileRefused(picked.first()), firstRefused);
    }

    // The kind follows from the extension regardless of case, as the JPG row shows, and a file
    // without an extension counts as a document. The column is an int because Qt Test can store
    // that without the enum being registered as a meta type.
    void fileKinds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("kind");
        // clang-format off
        QTest::newRow("pdf")  << "pdf"  << int(PickedFileKind::document);
        QTest::newRow("JPG")  << "JPG"  << int(PickedFileKind::image);
        QTest::newRow("heic") << "heic" << int(PickedFileKind::image);
        QTest::newRow("png")  << "png"  << int(PickedFileKind::image);
        QTest::newRow("mp4")  << "mp4"  << int(PickedFileKind::video);
        QTest::newRow("none") << ""     << int(PickedFileKind::document);
        // clang-format on
    }

    void fileKinds()
    {
        QFETCH(QString, extension);
        QFETCH(int, kind);
        QCOMPARE(int(pickedFileKind(extension)), kind);
    }

    // Fit to the view at three pixels a point, 15 pixels off each edge, JPEG under the PNG
    // label, Base64 in lines of 64 with CR LF; the counted length is the Base64 text's.
    void imagePreparation()
    {
        // The flag chooses the pair of JPEG qualities: the first is for the encoding of the scaled
        // picture, the second for the encoding after its edges are cut.
        QCOMPARE(qualitiesFor(true).first, 0.1);
        QCOMPARE(qualitiesFor(true).second, 0.3);
        QCOMPARE(qualitiesFor(false).first, 0.09);
        QCOMPARE(qualitiesFor(false).second, 0.09);

        // Starts as failed, so the later comparison with none proves that a successful call resets
        // it.
        PreparationFailure failure = PreparationFailure::failed;
        const std::optional<PreparedImage> prepared
            = prepareImage(photo(600, 400), QSizeF(390, 844), qualitiesFor(true), true, &failure);
        QVERIFY(prepared);
        QCOMPARE(failure, PreparationFailure::none);
        QVERIFY(prepared->dataUrl.startsWith("data:image/png;base64,"));
        // 22 is the length of "data:image/png;base64,". The same number is taken off wherever a
        // test compares a counted size with a stored answer.
        const QByteArray base64 = prepared->dataUrl.mid(22);
        QCOMPARE(prepared->countedBytes, base64.size());
        // The first line holds characters 0 to 63, so the break sits at 64 and 65.
        QCOMPARE(base64.mid(64, 2), QByteArray("\r\n"));
        QVERIFY(!base64.endsWith("\r\n"));
        // Breaks are removed from a copy, since replace() changes the array it is called on and
        // the original is constant. FF D8 is the marker every JPEG begins with, which shows the
        // content is JPEG whatever the label says.
        const QByteArray jpeg = QByteArray::fromBase64(QByteArray(base64).replace("\r\n", ""));
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        // 600 × 400 fits 390 × 260 points: 1170 × 780 pixels, less 30 each way.
        QCOMPARE(ImageTools::imageFromData(jpeg).size(), QSize(1140, 750));
        // The thumbnail shows the prepared picture at the size it is shown.
        QCOMPARE(PickedFileThumbnail::thumbnail(QString::fromLatin1(prepared->dataUrl), QSize(225, 225)).size(),
            QSize(225, 148));
    }

    // The JPEG sent is, byte for byte, the second encoding of the first encoding's pixels less
    // 15 on each edge, as the steps give it done one by one with Qt's own copies.
    void preparedPictureIsTheInnerPartOfItsFirstEncoding_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bottomInset");
        QTest::newRow("landscape, 0.1 then 0.3") << QSize(600, 400) << true;
        QTest::newRow("portrait, 0.09 twice") << QSize(301, 997) << false;
        QTest::newRow("odd width, 0.1 then 0.3") << QSize(1001, 333) << true;
    }
    void preparedPictureIsTheInnerPartOfItsFirstEncoding()
    {
        QFETCH(QSize, size);
        QFETCH(bool, bottomInset);
        const QSizeF view(390, 844);
        QImage picture = photo(size.width(), size.height());
        {
            // Detail in every block, so a cut a pixel off changes the bytes.
            QPainter painter(&picture);
            // Stripes two pixels wide at every seventh pixel, each with a colour of its own, leave
            // no flat area in which a shifted cut would encode to the same bytes.
            for (int x = 0; x < size.width(); x += 7)
                painter.fillRect(QRect(x, 0, 2, size.height()), QColor(x % 256, 40, 255 - x % 256));
        }
        const JpegQualities qualities = qualitiesFor(bottomInset);
        const std::optional<PreparedImage> prepared = prepareImage(picture, view, qualities, false);
        QVERIFY(prepared);

        // The smaller ratio makes the whole picture fit the view; the factor 3 then turns points
        // into pixels. Rounding comes last, once for each side, and has to match the code under
        // test, or the two encodings differ in size.
        const double factor = std::min(view.height() / size.height(), view.width() / size.width());
        const QSize pixels(qRound(size.width() * factor * 3), qRound(size.height() * factor * 3));
        QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
        // The pixels are cleared first because a new QImage is uninitialised, and smooth drawing
        // may blend with what lies beneath.
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), pixels), picture);
        }
        // The cut is made from the decoded JPEG and not from the drawing: the losses of the first
        // encoding are part of the second one's input, so cutting before encoding would give other
        // bytes.
        const QImage decoded = QImage::fromData(ImageTools::jpegData(drawn, qualities.first), "JPEG");
        const QImage cut = decoded.copy(decoded.rect().adjusted(15, 15, -15, -15));
        const QByteArray expected = ImageTools::jpegData(cut, qualities.second);
        const QByteArray sent = QByteArray::fromBase64(prepared->dataUrl.mid(22).replace("\r\n", ""));
        // Sizes are compared first so that a mismatch reports two numbers; the byte comparison
        // then goes through QVERIFY, which prints no image data.
        QCOMPARE(sent.size(), expected.size());
        QVERIFY(sent == expected);
    }

    // However the service writes a picture answer (its prefix once in front, again inside, or
    // not at all; line breaks anywhere), the thumbnail is the picture.
    void pictureAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        const QString prefix = QStringLiteral("data:image/png;base64,");
        const QString text = QString::fromLatin1(PictureBombs::photoJpeg(QSize(600, 400)).toBase64());
        QTest::newRow("prefix in front") << prefix + text;
        QTest::newRow("no prefix") << text;
        // 1001 is not a multiple of four, so the second prefix falls inside a Base64 group.
        // Decoding works only if the prefix is taken out before the groups are read.
        QTest::newRow("prefix again inside") << prefix + text.left(1001) + prefix + text.mid(1001);
        // The pieces are 76 and 999 characters long, so the remainder starts at 1075 and no
        // character is lost or doubled; here too the second break falls inside a group.
        QTest::newRow("line breaks") << prefix + text.left(76) + QStringLiteral("\r\n") + text.mid(76, 999)
                + QStringLiteral("\r\n") + text.mid(1075) + QStringLiteral("\r\n");
    }
    void pictureAnswers()
    {
        QFETCH(QString, answer);
        // Starting from an empty cache, the size checked below comes from decoding this row's
        // text.
        ThumbnailCache::shared().clear();
        // 600 × 400 fitted into 225 × 225 is 225 × 150. A text decoded wrongly would give a null
        // image, whose size differs.
        QCOMPARE(PickedFileThumbnail::thumbnail(answer, QSize(225, 225)).size(), QSize(225, 150));
    }

    void undecodableImageFails()
    {
        // Set to none beforehand, so the check below proves that the failing call itself reports
        // the reason. The undecodable bytes reach prepareImage as whatever decodeImage returns for
        // them, without a check in between.
        PreparationFailure failure = PreparationFailure::none;
        QVERIFY(!prepareImage(decodeImage("not a picture"), QSizeF(390, 844), qualitiesFor(false), true, &failure));
        QCOMPARE(failure, PreparationFailure::failed);
    }

    // An answer naming a file the kit did not import is never opened: the service's system
    // file and a readable PDF outside the store give no thumbnail; the same PDF imported does.
    void thumbnailsOnlyFromTheStore()
    {
        PdfTools::clearThumbnailCache();
        // A PDF that can be drawn, so an empty thumbnail for it must come from where the file lies
        // and not from its content. The final check on the imported copy confirms this.
        const QString outside = writeOutside("outside.pdf", attachmentPdfBytes());
        QVERIFY(PickedFileThumbnail::thumbnail("file:///etc/passwd", QSize(225, 225)).isNull());
        QVERIFY(PickedFileThumbnail::thumbnail(QUrl::fromLocalFile(outside).toString(), QSize(225, 225)).isNull());
        // The same file once more as a bare path without a scheme, so the rule does not hang on
        // how the answer spells the location.
        QVERIFY(PickedFileThumbnail::thumbnail(outside, QSize(225, 225)).isNull());
        const std::optional<QString> copy = PrivateFileStore::shared().importFile(outside);
        QVERIFY(copy);
        QVERIFY(!PickedFileThumbnail::thumbnail(QUrl::fromLocalFile(*copy).toString(), QSize(225, 225)).isNull());

        // The same rule seen through the cell, which loads in the background: isLoading() has to
        // turn false before the image is read, or the empty image would merely mean that the work
        // is not done. Reusing one cell also shows that a refused answer does not keep the next
        // one from showing.
        PickedFilesCollectionViewCell cell;
        cell.configure("file:///etc/passwd", { 0, 0 }, nullptr, QuestionModel(), nullptr);
        QVERIFY(Testing::waitUntil([&] { return !cell.isLoading(); }));
        QVERIFY(cell.shownImage().isNull());
        cell.configure(QUrl::fromLocalFile(*copy).toString(), { 0, 0 }, nullptr, QuestionModel(), nullptr);
        QVERIFY(Testing::waitUntil([&] { return !cell.isLoading(); }));
        QVERIFY(!cell.shownImage().isNull());
    }

    // Long picture answers wait their turn behind their spinners: a cell let go or given
    // another answer while it waits does not hold up the others, and each shows its own.
    void longPictureAnswersAllArrive()
    {
        ThumbnailCache::shared().clear();
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QString longText = QString::fromLatin1(PictureBombs::photoJpeg(QSize(2400, 1600)).toBase64());
        // Pads the text beyond 1048576 characters to make it a long answer, while the picture it
        // decodes to stays the same.
        while (longText.size() <= 1024 * 1024) // line breaks the decoder skips
            longText += QStringLiteral("\r\n");
        const QString shortAnswer = prefix + QString::fromLatin1(PictureBombs::photoJpeg(QSize(300, 200)).toBase64());
        std::vector<std::unique_ptr<PickedFilesCollectionViewCell>> cells;
        for (int index = 0; index < 5; ++index) {
            // The cells are held by pointer so that one can be destroyed while its answer is still
            // waiting.
            cells.push_back(std::make_unique<PickedFilesCollectionViewCell>());
            // A line break more makes each answer a picture of its own for the cache.
            cells.back()->configure(prefix + longText + QString(index + 1, QLatin1Char('\n')), { 0, index }, nullptr,
                QuestionModel(), nullptr);
        }
        // One cell is destroyed and another given a short answer straight after all five were
        // configured, before any wait lets the main thread handle results.
        cells.at(1).reset();
        cells.at(2)->configure(shortAnswer, { 0, 2 }, nullptr, QuestionModel(), nullptr);
        QVERIFY(Testing::waitUntil(
            [&] {
                // The destroyed cell leaves a null pointer in the vector, which has to be tested
                // before isLoading() is asked.
                return std::none_of(
                    cells.begin(), cells.end(), [](const auto &cell) { return cell && cell->isLoading(); });
            },
            30000));
        for (const int index : { 0, 3, 4 })
            QCOMPARE(cells.at(index)->shownImage().size(), QSize(225, 150));
        QCOMPARE(cells.at(2)->shownImage().size(), QSize(225, 150));
        // Given again once all have ended, a long answer still gets its turn.
        cells.at(2)->configure(
            prefix + longText + QStringLiteral("\n\n\n\n\n\n\n"), { 0, 2 }, nullptr, QuestionModel(), nullptr);
        QVERIFY(Testing::waitUntil([&] { return !cells.at(2)->isLoading(); }, 30000));
        QCOMPARE(cells.at(2)->shownImage().size(), QSize(225, 150));
    }

    // Through the sheet and the document picker: files copied into the store, limits and
    // refusals with their messages, the files around a refused one kept.
    void documentPick()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load(
            "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
            "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file', 'upload_max_file': 5}]}]}]}}");
        fixture.advance(0.3);
        FakeFilePicker files;
        ScopedInstall<FilePicker> install(&files);
        auto *screen = new ViewController;
        fixture.navigation->pushViewController(screen, false);
        QuestionAttachmentPicker picker(screen, fixture.viewModel.get());
        QList<IndexPath> reloaded;
        // Rows are collected by reference, so the list is declared outside and has to live as long
        // as the picker may call back.
        picker.reloadRow = [&reloaded](const IndexPath &row) { reloaded << row; };

        // Two files to keep and two to drop, in alternation: a PDF one byte below the limit, a
        // good picture, a PDF exactly at the limit, and a .jpg that cannot be decoded.
        files.fixtureFiles = { writeSized("a.pdf", 5242879), writeOutside("b.png", pngBytes(photo(300, 200))),
            writeSized("c.pdf", 5242880), writeOutside("d.jpg", "no picture at all") };
        // uploadTapped stores the question, its row and its limit in the picker before it shows
        // the sheet. The direct openDocumentPicker() call further down works with those values.
        picker.uploadTapped(fixture.viewModel->questionsList()->first(), { 0, 0 });
        fixture.advance(0.5);
        AlertController *sheet = AlertController::topmost();
        QVERIFY(sheet);
        QCOMPARE(sheet->message(), QString("Choose Option"));
        QCOMPARE(sheet->actionTitles(), QStringList({ "Gallery", "Downloads", "Cancel" }));
        QVERIFY(sheet->triggerAction("Downloads"));
        fixture.advance(1.0);
        QCOMPARE(files.requests.size(), 1);
        QVERIFY(files.requests.first().allowsMultiple);

        // Questions are read again from the view model after the pick; the copy handed to
        // uploadTapped does not receive the answer.
        const QuestionModel answered = fixture.viewModel->questionsList()->first();
        const QStringList stored = answered.answer->texts();
        QCOMPARE(stored.size(), 2);
        QVERIFY(stored.at(0).startsWith("file:///"));
        // A document is stored as the URL of its copy inside the private store, not of the file
        // that was picked; a picture is stored as its data URL text.
        QVERIFY(PrivateFileStore::shared().owns(QUrl(stored.at(0)).toLocalFile()));
        QVERIFY(stored.at(1).startsWith("data:image/png;base64,"));
        QCOMPARE(answered.isValidAnswer, std::optional<bool>(true));
        // The PDF counts with its file size, the picture with the length of its Base64 text
        // without the 22 characters of the prefix. The two dropped files add nothing.
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(5242879 + stored.at(1).size() - 22));

        AlertController *message = AlertController::topmost();
        QVERIFY(message);
        QCOMPARE(message->title(), QString("File Picker"));
        QCOMPARE(
            message->message(), QString("You have picked more than 5MB item which is removed from your picking list."));
        QVERIFY(message->triggerAction("OK"));
        fixture.advance(0.5);
        QCOMPARE(reloaded.size(), 4);
        // One alert covers the whole pick; nothing more waits behind it once it is closed.
        QVERIFY(!AlertController::topmost());

        // Two held, limit 5: a pick of four goes over it.
        files.fixtureFiles
            = { writeSized("e.pdf", 10), writeSized("f.pdf", 10), writeSized("g.pdf", 10), writeSized("h.pdf", 10) };
        picker.openDocumentPicker();
        fixture.advance(0.5);
        QCOMPARE(
            AlertController::topmost()->message(), QString("You have exceeds maximum file picking limit, which is 5"));
        // Going over the count refuses the pick as a whole: 2 held and 4 picked make 6, and not
        // even the three files that would have fitted are added.
        QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 2);
    }

    // Hostile files among good ones: each refused with the message for what it is (a picture too
    // large to prepare like an oversized file), the others kept.
    void hostileDocumentsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        using namespace PictureBombs;
        const QString oversized("You have picked more than 5MB item which is removed from your picking list.");
        const QString overLimits("A PDF too large to open was removed from your picking list.");
        const QString unreadable("A file that is not a readable PDF was removed from your picking list.");
        QTest::newRow("gif declaring 257 x 63489") << "tall.png" << tallGif() << oversized;
        QTest::newRow("png of 8000 x 4000") << "wide.png" << blackPng(8000, 4000) << oversized;
        QTest::newRow("deflate bomb") << "bomb.png" << blackPng(20000, 20000, 0) << oversized;
        QTest::newRow("truncated jpeg") << "cut.jpg" << truncatedJpeg() << oversized;
        QTest::newRow("100,000-page pdf") << "long.pdf" << pdfWithPages(100000) << oversized;
        QTest::newRow("content referenced 2,000 times") << "loop.pdf" << pdfRepeatingContent(2000) << overLimits;
        QTest::newRow("broken xref") << "broken.pdf" << pdfBrokenXref() << unreadable;
        // The source directory comes in at compile time as a string literal, so the documents are
        // found from any working directory.
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::newRow("two deflated 256 MiB streams")
            << "two.pdf" << hostilePdf(hostile, "pdf-bomb-flate-2x256MB.pdf") << overLimits;
        QTest::newRow("a 64 MiB stream listed 200 times")
            << "listed.pdf" << hostilePdf(hostile, "pdf-bomb-flate-64MiB-x200-refs.pdf") << overLimits;
        // 512 << 20 is 536870912 bytes, or 512 MiB, once inflated; the size of the file itself is
        // not what gets it refused, as the expected message shows.
        QTest::newRow("one deflated 512 MiB stream")
            << "single.pdf" << pdfDeflatedContent(qint64(512) << 20) << overLimits;
        QTest::newRow("pages the readers count differently")
            << "pages.pdf" << hostilePdf(hostile, "pdf-pagecount-declared-400-over-1.pdf") << unreadable;
        QTest::newRow("forms drawing the form below twice, 16 deep")
            << "forms16.pdf" << hostilePdf(hostile, "pdf-bomb-nested-forms-depth16-3KB.pdf") << overLimits;
        QTest::newRow("forms drawing the form below twice, 20 deep")
            << "forms20.pdf" << hostilePdf(hostile, "pdf-bomb-nested-forms-depth20-4KB.pdf") << overLimits;
        QTest::newRow("16000 x 16000 image inline")
            << "inline.pdf" << hostilePdf(hostile, "pdf-bomb-inline-image-16000sq-flate-747KB.pdf") << overLimits;
        // Every page is measured at the pick, not only the first.
        QTest::newRow("a 64 MiB stream listed 200 times behind a plain page 1")
            << "behind.pdf" << hostilePdf(hostile, "pdf-bomb-behind-a-plain-page-1-flate-64MiB-x200.pdf") << overLimits;
        QTest::newRow("the same behind 31 plain pages")
            << "statement.pdf" << pdfBombBehindPages(31, qint64(64) << 20, 200) << overLimits;
        // The row exists only where HEIF support is available, because elsewhere the file could
        // not be told apart from any other undecodable one.
        if (HeifImage::isAvailable())
            QTest::newRow("heic declaring 16384 x 16384")
                << "huge.heic"
                << heicDeclaring(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/review/fixtures/two-colours.heic"), 16384)
                << oversized;
    }

    void hostileDocumentsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        FileQuestionPage page;
        QuestionnaireSceneFixture &fixture = page.fixture;
        FakeFilePicker &files = page.files;
        QuestionAttachmentPicker &picker = *page.picker;

        // The hostile file lies between two good ones, so the checks on the answer show both that
        // the files before it are kept and that the pick carries on after it, with the order
        // preserved.
        files.fixtureFiles = { writeOutside("a.pdf", attachmentPdfBytes()), writeOutside(name, bytes),
            writeOutside("b.png", pngBytes(photo(300, 200))) };
        picker.openDocumentPicker();
        fixture.advance(1.0);
        // The pick has to be finished here; reading the answer or the alert while the overlay is
        // still busy would see it halfway.
        QVERIFY(!picker.busyOverlay()->isBusy());
        AlertController *shown = AlertController::topmost();
        QVERIFY(shown);
        QCOMPARE(shown->title(), QString("File Picker"));
        QCOMPARE(shown->message(), message);
        const QStringList stored = fixture.viewModel->questionsList()->first().answer->texts();
        QCOMPARE(stored.size(), 2);
        QVERIFY(stored.at(0).startsWith("file:///"));
        QVERIFY(stored.at(1).startsWith("data:image/png;base64,"));
        QVERIFY(shown->triggerAction("OK"));
        fixture.advance(0.5);

        // The gallery refuses the same picture with the same message and stays usable.
        if (!name.endsWith(".pdf")) {
            files.fixtureFiles = { writeOutside(name, bytes) };
            picker.openGallery();
            fixture.advance(1.0);
            QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 2);
            // Where an alert shows, it has to carry the size message, and it is closed before the
            // next pick so that it cannot be mistaken for one of that pick.
            if (AlertController *refused = AlertController::topmost()) {
                QCOMPARE(refused->message(),
                    QString("You have picked more than 5MB item which is removed from your picking list."));
                QVERIFY(refused->triggerAction("OK"));
                fixture.advance(0.5);
            }
            files.fixtureFiles = { writeOutside("c.png", pngBytes(photo(300, 200))) };
            picker.openGallery();
            fixture.advance(1.0);
            QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 3);
        }
    }

    // One pick with a file over 5 MB and a refused PDF says both, one after the other, and keeps
    // the good file.
    void everyRefusalOfAPickSaid()
    {
        FileQuestionPage page;
        QuestionnaireSceneFixture &fixture = page.fixture;
        // 6 << 20 is 6291456 bytes, over the 5242880 allowed for one file, so the first file fails
        // on size and the second on its content.
        page.files.fixtureFiles = { writeSized("big.pdf", 6 << 20),
            writeOutside("broken.pdf", PictureBombs::pdfBrokenXref()), writeOutside("a.pdf", attachmentPdfBytes()) };
        page.picker->openDocumentPicker();
        fixture.advance(1.0);
        QStringList said;
        // Two alerts are expected but up to three are read, so an extra or repeated one would end
        // up in the list and fail the comparison. Each has to be closed before the next can
        // appear, and the list also fixes their order.
        for (int alert = 0; alert < 3; ++alert) {
            AlertController *shown = AlertController::topmost();
            if (!shown)
                break;
            said << shown->message();
            QVERIFY(shown->triggerAction("OK"));
            fixture.advance(0.5);
        }
        QCOMPARE(said,
            QStringList({ "You have picked more than 5MB item which is removed from your picking list.",
                "A file that is not a readable PDF was removed from your picking list." }));
        QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 1);
    }

    // The helper started ahead while the person chooses ends with the pick when no document of
    // it is checked (each over 5 MB, or none at all).
    void helperStartedAheadEndsWithThePick_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("every document over 5 MB") << QStringList { "big.pdf", "bigger.pdf" };
        QTest::newRow("pictures only") << QStringList { "b.png" };
    }

    void helperStartedAheadEndsWithThePick()
    {
        QFETCH(QStringList, names);
        FileQuestionPage page;
        for (const QString &name : names) {
            page.files.fixtureFiles.append(
                name.endsWith(".pdf") ? writeSized(name, 6 << 20) : writeOutside(name, pngBytes(photo(300, 200))));
        }
        page.picker->openDocumentPicker();
        page.fixture.advance(1.0);
        // The process ends asynchronously, so its count is waited for. The slot it took is checked
        // as well: a slot still held after the process has gone would take room from later
        // helpers.
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 5000));
        QCOMPARE(PdfHelper::Process::Slots::inUse(), 0);
    }

    // A document the helper could not judge (no helper, or one that ended before its verdict) is
    // not added: the person is told it could not be checked, and once a helper works again the
    // same file is judged afresh and added.
    void uncheckedDocumentNotAdded_data()
    {
        QTest::addColumn<QByteArray>("helper"); // a script in the helper's place; none: no program
        QTest::addColumn<int>("watchdogMs");
        // The default limit is read from a fresh Limits object, so these rows follow it if it
        // changes. Only the hanging helper gets 300 milliseconds, so that the watchdog ends it
        // soon.
        const int usual = PdfHelper::Limits().answerMilliseconds;
        QTest::newRow("no helper program") << QByteArray() << usual;
        QTest::newRow("a helper that ends before its verdict") << QByteArray("#!/bin/sh\nexit 0\n") << usual;
        // With exec the sleep replaces the shell, so ending the helper process ends the sleep too
        // and no child is left running.
        QTest::newRow("a helper that hangs, ended by the watchdog") << QByteArray("#!/bin/sh\nexec sleep 60\n") << 300;
    }

    void uncheckedDocumentNotAdded()
    {
        QFETCH(QByteArray, helper);
        QFETCH(int, watchdogMs);
        PdfHelper::Limits limits;
        limits.answerMilliseconds = watchdogMs;
        PdfHelper::setLimits(limits);
        // The row's name is part of the path, so every row has a program file of its own. In the
        // row without a helper that file is not written, and the path leads to nothing.
        const QString program = m_outside.filePath(QStringLiteral("helper-%1").arg(QTest::currentDataTag()));
        if (!helper.isEmpty()) {
            writeOutside(QFileInfo(program).fileName(), helper);
            // A file newly written through QFile is not executable; without this the script could
            // not start and its row would repeat the case of no program.
            QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        PdfHelper::setProgram(program);
        FileQuestionPage page;
        QuestionnaireSceneFixture &fixture = page.fixture;
        FakeFilePicker &files = page.files;
        QuestionAttachmentPicker &picker = *page.picker;

        // Kept in one variable, because the file picked, the verdict asked for below and the
        // second pick all have to be the same bytes.
        const QByteArray pdf = attachmentPdfBytes();
        files.fixtureFiles = { writeOutside("a.pdf", pdf), writeOutside("b.png", pngBytes(photo(300, 200))) };
        picker.openDocumentPicker();
        fixture.advance(1.0);
        QVERIFY(!picker.busyOverlay()->isBusy());
        const QStringList stored = fixture.viewModel->questionsList()->first().answer->texts();
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first().startsWith("data:image/png;base64,"));
        // The unjudged PDF must not be counted either; otherwise it would use up part of the total
        // limit without being in the answer.
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(stored.first().size() - 22));
        // Having no verdict is not remembered as a verdict. Were it stored, the second pick would
        // be refused from memory without asking the helper that works again.
        QVERIFY(!PdfHelper::knownVerdict(pdf));
        AlertController *shown = AlertController::topmost();
        QVERIFY(shown);
        QCOMPARE(shown->title(), QString("File Picker"));
        QCOMPARE(shown->message(),
            QString("A PDF could not be checked just now and was removed from your picking list. Please try again."));
        QVERIFY(shown->triggerAction("OK"));
        fixture.advance(0.5);

        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        files.fixtureFiles = { writeOutside("a.pdf", pdf) };
        picker.openDocumentPicker();
        fixture.advance(1.0);
        QVERIFY(!AlertController::topmost());
        const QStringList again = fixture.viewModel->questionsList()->first().answer->texts();
        // The PDF is added behind the picture, and the absence of an alert shows that the earlier
        // failure has left nothing behind.
        QCOMPARE(again.size(), 2);
        QVERIFY(again.at(1).startsWith("file:///"));
    }

    // A hostile document in the store makes no thumbnail: the cell is drawn at once with its
    // spinner, the worker ends with nothing to show, the delete button stays, and a good
    // document next to it still shows. One the helper draws within its bounds shows its page
    // at the thumbnail's size.
    void hostileDocumentThumbnails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("drawn");
        using namespace PictureBombs;
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::newRow("two deflated 256 MiB streams") << hostilePdf(hostile, "pdf-bomb-flate-2x256MB.pdf") << false;
        QTest::newRow("a 64 MiB stream listed 200 times")
            << hostilePdf(hostile, "pdf-bomb-flate-64MiB-x200-refs.pdf") << false;
        QTest::newRow("one deflated 512 MiB stream") << pdfDeflatedContent(qint64(512) << 20) << false;
        QTest::newRow("pages the readers count differently")
            << hostilePdf(hostile, "pdf-pagecount-declared-400-over-1.pdf") << false;
        QTest::newRow("forms drawing the form below twice, 16 deep")
            << hostilePdf(hostile, "pdf-bomb-nested-forms-depth16-3KB.pdf") << false;
        QTest::newRow("forms drawing the form below twice, 20 deep")
            << hostilePdf(hostile, "pdf-bomb-nested-forms-depth20-4KB.pdf") << false;
        QTest::newRow("16000 x 16000 image inline")
            << hostilePdf(hostile, "pdf-bomb-inline-image-16000sq-flate-747KB.pdf") << false;
        QTest::newRow("30000 x 30000 JPEG said to be 100 x 100")
            << hostilePdf(hostile, "pdf-bomb-dct-progressive-30000sq-dict-says-100sq.pdf") << true;
    }
    void hostileDocumentThumbnails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, drawn);
        // An empty document would draw nothing as well, and the rows that expect no thumbnail
        // would pass without testing anything.
        QVERIFY(!bytes.isEmpty());
        PdfTools::clearThumbnailCache();
        // importData puts the document straight into the store and skips the checks of a pick, so
        // the thumbnail path has to cope with it on its own.
        const std::optional<QString> bomb = PrivateFileStore::shared().importData(bytes, QStringLiteral("pdf"));
        const std::optional<QString> good
            = PrivateFileStore::shared().importData(attachmentPdfBytes(), QStringLiteral("pdf"));
        QVERIFY(bomb && good);
        const QString bombAnswer = QUrl::fromLocalFile(*bomb).toString();
        const QString goodAnswer = QUrl::fromLocalFile(*good).toString();

        PickedFilesCollectionViewCell hostileCell;
        PickedFilesCollectionViewCell goodCell;
        QElapsedTimer onMain;
        onMain.start();
        hostileCell.configure(bombAnswer, { 0, 0 }, nullptr, QuestionModel(), nullptr);
        goodCell.configure(goodAnswer, { 0, 1 }, nullptr, QuestionModel(), nullptr);
        // Configuring two cells may take less than 100 milliseconds on the main thread together,
        // which leaves no room for drawing a document there.
        QVERIFY2(onMain.elapsed() < 100, qPrintable(QString::number(onMain.elapsed())));
        QVERIFY(hostileCell.isLoading());
        QVERIFY(hostileCell.findChild<ActivityIndicatorView *>()->isAnimating());
        QVERIFY(Testing::waitUntil([&] { return !hostileCell.isLoading() && !goodCell.isLoading(); }, 30000));
        QCOMPARE(hostileCell.shownImage().isNull(), !drawn);
        if (drawn) {
            // The bound is in pixels: the side in points times the device's render scale. Both
            // sides are checked, since the page's proportions decide which one reaches it.
            const int side = int(PickedFileThumbnail::Side * DeviceProfile::current().renderScale);
            QVERIFY(hostileCell.shownImage().width() <= side && hostileCell.shownImage().height() <= side);
        }
        QVERIFY(!hostileCell.findChild<ActivityIndicatorView *>()->isAnimating());
        QVERIFY(!goodCell.shownImage().isNull());
        // The person must still be able to remove an attachment that cannot be shown.
        QVERIFY(hostileCell.deleteIcon->isEnabled() && !hostileCell.deleteIcon->isHidden());
    }

    // A thumbnail no longer wanted ends the helper drawing it: the cell reused for another
    // answer, or gone.
    void thumbnailHelperEndsWithItsCell()
    {
        PdfHelper::Limits patient;
        // With a minute to answer, the watchdog cannot be what ends the helper within the three
        // seconds allowed below; it has to be the cell letting go.
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        // A cached thumbnail would be shown without starting a helper, and the wait for a running
        // one would time out.
        PdfTools::clearThumbnailCache();
        const std::optional<QString> forms = PrivateFileStore::shared().importData(
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf")),
            QStringLiteral("pdf"));
        QVERIFY(forms);
        {
            PickedFilesCollectionViewCell cell;
            cell.configure(QUrl::fromLocalFile(*forms).toString(), { 0, 0 }, nullptr, QuestionModel(), nullptr);
            // Seeing the helper run first is essential: a count of 0 afterwards would otherwise
            // also hold if it had not been started.
            QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
            cell.prepareForReuse();
            QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 3000));
            // The same document starts a helper again, so the abandoned attempt was not remembered
            // as a result. This time the cell's destructor at the end of the block has to stop it.
            cell.configure(QUrl::fromLocalFile(*forms).toString(), { 0, 0 }, nullptr, QuestionModel(), nullptr);
            QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
        }
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 3000));
        // Background work is let run out before the cleanup discards the store and clears the
        // cache under it.
        QVERIFY(Background::waitUntilIdle(10000));
    }

    // Thumbnails of hostile answers stay empty; the cache holds pictures at their shown size
    // only, and the teardown's clearing empties it.
    void thumbnailsBounded()
    {
        const QSize shown(225, 225);
        const QString bomb
            = QString::fromLatin1("data:image/png;base64," + PictureBombs::blackPng(8000, 4000).toBase64());
        QVERIFY(PickedFileThumbnail::thumbnail(bomb, shown).isNull());
        const std::optional<QString> pdf
            = PrivateFileStore::shared().importData(PictureBombs::pdfWithPages(100000), QStringLiteral("pdf"));
        QVERIFY(pdf);
        QVERIFY(PickedFileThumbnail::thumbnail(QUrl::fromLocalFile(*pdf).toString(), shown).isNull());

        const std::optional<PreparedImage> prepared
            = prepareImage(photo(4000, 3000), QSizeF(390, 844), qualitiesFor(false), false);
        QVERIFY(prepared);
        const QString answer = QString::fromLatin1(prepared->dataUrl);
        const QImage thumbnail = PickedFileThumbnail::thumbnail(answer, shown);
        QVERIFY(thumbnail.width() <= 225 && thumbnail.height() <= 225);
        // 225 × 225 × 4 × 3 is 607500 bytes, room for three full-size thumbnails of four bytes a
        // pixel. The prepared picture, 1140 pixels wide, would take more than three million if it
        // were kept whole.
        QVERIFY(ThumbnailCache::shared().totalBytes() <= 225 * 225 * 4 * 3);
        // The key is made of the answer and the size, and finding it here shows that clear() below
        // really has something to remove.
        QVERIFY(ThumbnailCache::shared().find(ThumbnailCache::keyFor(answer, shown)));
        ThumbnailCache::shared().clear();
        QVERIFY(!ThumbnailCache::shared().find(ThumbnailCache::keyFor(answer, shown)));
    }

    // Judging several documents can take a while: the wait offers Cancel, which ends the checks
    // at once, keeps the files judged by then and refuses none of the others.
    void severalDocumentsWaitCanBeLeft()
    {
        PdfHelper::Limits patient;
        // The long limit keeps the watchdog out of the way: a heavy document it ended would count
        // as unchecked and raise an alert, whereas here Cancel has to end the check.
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);
        FileQuestionPage page;
        QuestionnaireSceneFixture &fixture = page.fixture;
        FakeFilePicker &files = page.files;
        QuestionAttachmentPicker &picker = *page.picker;
        const QByteArray forms
            = PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf"));
        // Different bytes each: every one judged by a helper of its own.
        const QByteArray good = attachmentPdfBytes();
        // A line starting with % is a comment in PDF, so each copy differs in bytes and draws the
        // same. Verdicts are looked up by bytes, and identical copies could share one. The good
        // file comes first so that it is judged before the heavy ones.
        files.fixtureFiles = { writeOutside("a.pdf", good), writeOutside("b.pdf", forms + "%1\n"),
            writeOutside("c.pdf", forms + "%2\n"), writeOutside("d.pdf", forms + "%3\n") };
        picker.openDocumentPicker();
        // Runs what is due now without moving the clock on, so the overlay is seen while the
        // checks are still under way.
        fixture.clock.runDue();
        BusyOverlay *busy = picker.busyOverlay();
        QVERIFY(busy && busy->isBusy());
        QVERIFY(busy->cancelButton()->isVisibleTo(busy));
        // The good file judged, a heavy one in hand.
        QVERIFY(Testing::waitUntil([&good] { return PdfHelper::knownVerdict(good).has_value(); }, 20000));
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 1; }, 10000));
        QElapsedTimer clock;
        clock.start();
        busy->cancelButton()->click();
        QVERIFY(Testing::waitUntil(
            [&] {
                // The fixture's clock does not advance by itself here, so tasks that are due have
                // to be run inside the wait, or the overlay would stay busy.
                fixture.clock.runDue();
                return !busy->isBusy();
            },
            5000));
        // Measured from the click: two seconds are far below the minute the helper may take, so
        // the wait ended through Cancel.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(Testing::waitUntil([] { return PdfHelper::runningCount() == 0; }, 5000));
        // Gives a late alert time to appear before its absence is checked below.
        fixture.advance(1.5);
        // The good file was judged before the heavy ones: it stays; nothing was refused.
        const std::optional<Answer> answer = fixture.viewModel->questionsList()->first().answer;
        QVERIFY(answer);
        QCOMPARE(answer->texts().size(), 1);
        QVERIFY(answer->texts().first().startsWith("file:///"));
        QVERIFY(!AlertController::topmost());
        PdfHelper::setLimits({});
    }

    // Whole megabytes: 95.9 MB counted lets 0.9 MB through and refuses 1.0 MB.
    void totalLimitOnPick()
    {
        QuestionnaireSceneFixture fixture;
        fixture.load(
            "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
            "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file', 'upload_max_file': 3}]}]}]}}");
        fixture.advance(0.3);
        FakeFilePicker files;
        ScopedInstall<FilePicker> install(&files);
        auto *screen = new ViewController;
        fixture.navigation->pushViewController(screen, false);
        QuestionAttachmentPicker picker(screen, fixture.viewModel.get());
        picker.uploadSelectedQuestion = fixture.viewModel->questionsList()->first();
        picker.uploadIndexPath = IndexPath { 0, 0 };
        picker.questionMaxFiles = 3;
        // The counted total is set by hand to about 95.9 megabytes, which avoids attaching that
        // much. The single file stays below 5 MB, so just the total can refuse it.
        fixture.viewModel->totalAllFilesSize = 100558438;

        files.fixtureFiles = { writeSized("big.pdf", 1048576) };
        picker.openDocumentPicker();
        fixture.advance(0.5);
        QCOMPARE(AlertController::topmost()->title(), QString("Files error"));
        QCOMPARE(
            AlertController::topmost()->message(), QString("Total size of all the files must be less then 100 MB"));
        // The refused pick leaves no answer at all, not an empty list; the rules for the count
        // treat those two differently.
        QVERIFY(!fixture.viewModel->questionsList()->first().answer);
        AlertController::topmost()->triggerAction("OK");
        fixture.advance(0.5);

        files.fixtureFiles = { writeSized("small.pdf", 943718) };
        picker.openDocumentPicker();
        fixture.advance(0.5);
        QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 1);
        // The total is kept in exact bytes, 101502156 here; whole megabytes are used for the
        // comparison and not for what is stored.
        QCOMPARE(fixture.viewModel->totalAllFilesSize, qint64(100558438 + 943718));
    }

    // The gallery: no limit accepts a first image, refuses a second one.
    void galleryPick()
    {
        QuestionnaireSceneFixture fixture;
        // The question has no upload_max_file, and uploadTapped turns that into a limit of 0, as
        // checked below.
        fixture.load("{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': ["
                     "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file'}]}]}]}}");
        fixture.advance(0.3);
        FakeFilePicker files;
        ScopedInstall<FilePicker> install(&files);
        auto *screen = new ViewController;
        fixture.navigation->pushViewController(screen, false);
        QuestionAttachmentPicker picker(screen, fixture.viewModel.get());
        int reloads = 0;
        picker.reloadQuestions = [&reloads] { ++reloads; };
        picker.uploadTapped(fixture.viewModel->questionsList()->first(), { 0, 0 });
        QCOMPARE(picker.questionMaxFiles, qint64(0));
        fixture.advance(0.5);
        // Closes the sheet without a choice; the question stored by uploadTapped remains, so
        // openGallery can be called directly.
        AlertController::topmost()->triggerAction("Cancel");
        fixture.advance(0.5);

        files.fixtureFiles = { writeOutside("p.png", pngBytes(photo(300, 200))) };
        picker.openGallery();
        fixture.advance(0.5);
        const QStringList stored = fixture.viewModel->questionsList()->first().answer->texts();
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first().startsWith("data:image/png;base64,"));
        // A gallery pick reports through reloadQuestions, where documentPick listens to reloadRow.
        QCOMPARE(reloads, 1);

        // The fake picker still offers the same good picture, so the refusal comes from the count:
        // one held against a limit of 0.
        picker.openGallery();
        fixture.advance(0.5);
        QCOMPARE(
            AlertController::topmost()->message(), QString("You have exceeds maximum file picking limit, which is 0"));
        QCOMPARE(fixture.viewModel->questionsList()->first().answer->texts().size(), 1);
    }
};

// Provides main() with the application object the widgets need and runs the slots. The moc file is
// included at the end because a class with Q_OBJECT that is declared in a .cpp file needs its
// generated code in the same translation unit.
QTEST_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
