/*
 * Turns picked pictures and documents into entries of a file question's answer. The free functions
 * hold the limits and redraw a picture into a Base64 data URL; the picker class drives them. A tap
 * stores the question, row and limit, a sheet leads to one of two file pickers, and the chosen
 * files are read on a worker behind a busy overlay. The picker then appends what passed to its own
 * copy of the question and hands that to the view model. uploadTapped must come first, since the
 * later steps return early without a stored question.
 */
#include "AttachmentPicking.h"

#include <QCoreApplication>
#include <algorithm>

#include "EDDServiceViewModelImpl.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/HeifImage.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/ViewControllerAlerts.h"

#include <QColorSpace>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <cmath>

namespace NimbraPro {

namespace AttachmentRules {

// An unknown or empty extension ends up as a document, so such a file is later judged as a PDF by
// its content rather than turned away by its name.
PickedFileKind pickedFileKind(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mov") || lower == QLatin1String("mp4"))
        return PickedFileKind::video;
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg") || lower == QLatin1String("png")
        || lower == QLatin1String("heic"))
        return PickedFileKind::image;
    return PickedFileKind::document;
}

int fileCount(const std::optional<Answer> &answer)
{
    if (!answer)
        return 0;
    return answer->isString() ? 1 : int(answer->texts().size());
}

// The test is "at least" because one more picture is about to be added: with a limit of 5, a
// question holding 4 files takes another and one holding 5 does not.
bool galleryCountRefused(const std::optional<Answer> &answer, qint64 maxFiles)
{
    return answer && fileCount(answer) >= maxFiles;
}

// The picked files are already in the sum, so reaching the limit is allowed: with a limit of 5 and
// 3 files held, picking 2 makes 5 and passes, picking 3 makes 6 and is refused. The first test
// also covers a question without an answer.
bool documentCountRefused(const std::optional<Answer> &answer, qint64 maxFiles, int picked)
{
    if (maxFiles < picked)
        return true;
    return answer && maxFiles < fileCount(answer) + picked;
}

QString countLimitText(qint64 maxFiles)
{
    return fixedText(CountLimitMessage).arg(maxFiles);
}

float sizeInMB(qint64 bytes)
{
    return float(double(bytes) / double(Megabyte));
}

// 5242880 bytes are exactly 5.0 and are refused; 5242879 stay just below 5 even in single
// precision and pass.
bool perFileRefused(qint64 bytes)
{
    return sizeInMB(bytes) >= PerFileLimitMB;
}

// Fractions are dropped file by file, before adding. With 94.9 MB counted, one file of 1.9 MB
// gives 94 + 1 = 95 and passes, while two give 94 + 1 + 1 = 96 and are refused. A file under 1 MB
// adds 0.
bool totalRefused(qint64 countedBytes, const QList<qint64> &pickedBytes)
{
    qint64 whole = qint64(std::trunc(sizeInMB(countedBytes)));
    for (qint64 bytes : pickedBytes)
        whole += qint64(std::trunc(sizeInMB(bytes)));
    return whole > TotalLimitWholeMB;
}

JpegQualities qualitiesFor(bool hasBottomInset)
{
    return hasBottomInset ? JpegQualities { 0.1, 0.3 } : JpegQualities { 0.09, 0.09 };
}

JpegQualities deviceQualities()
{
    return qualitiesFor(DeviceProfile::current().bottomInset > 0);
}

namespace {
// The picture without `inset` pixels at each edge, read where its pixels lie (no copy): valid
// while `image` lives. Null when nothing is left.
QImage innerPart(const QImage &image, int inset)
{
    // A picture of 1200 by 900 with an inset of 15 leaves 1170 by 870; with 30 pixels or fewer on
    // a side nothing is left.
    const QRect inner = image.rect().adjusted(inset, inset, -inset, -inset);
    if (image.isNull() || inner.isEmpty())
        return {};
    // Sharing the pixels needs a first pixel that starts on a whole byte and a format without a
    // colour table, which the new image would lack; other formats get a real copy.
    if (image.depth() % 8 != 0 || image.colorCount() > 0)
        return image.copy(inner);
    // Starts at the first inner pixel but keeps the source's bytes per line, so that moving down a
    // row still steps over the pixels cut off at both sides.
    QImage part(image.constScanLine(inner.top()) + qsizetype(inner.left()) * (image.depth() / 8), inner.width(),
        inner.height(), image.bytesPerLine(), image.format());
    // What the JPEG writer reads besides the pixels, as a copy would have it.
    part.setDotsPerMeterX(image.dotsPerMeterX());
    part.setDotsPerMeterY(image.dotsPerMeterY());
    part.setColorSpace(image.colorSpace());
    for (const QString &key : image.textKeys())
        part.setText(key, image.text(key));
    return part;
}
} // namespace

std::optional<PreparedImage> prepareImage(
    const QImage &image, const QSizeF &viewSize, JpegQualities qualities, bool sizeTest, PreparationFailure *failure)
{
    // Keeps the reported reason and the empty result together; callers that do not want the reason
    // pass null.
    auto fail = [failure](PreparationFailure why) -> std::optional<PreparedImage> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    if (failure)
        *failure = PreparationFailure::none;
    // Also keeps the divisions below from meeting a zero width or height.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || viewSize.isEmpty())
        return fail(PreparationFailure::failed);

    // Fit to the view, then drawn at three pixels a point.
    const QSizeF points = image.deviceIndependentSize();
    // The smaller ratio wins, so the whole picture fits and keeps its proportions; a small picture
    // is enlarged. A 4000 by 3000 picture with a pixel ratio of 1 in a 400 by 800 view gets
    // min(0.267, 0.1) = 0.1, so 400 by 300 points and, times 3, 1200 by 900 pixels.
    const double factor = std::min(viewSize.height() / points.height(), viewSize.width() / points.width());
    const QSize pixels(qRound(points.width() * factor * RenderScale), qRound(points.height() * factor * RenderScale));
    // A very long, thin picture can round to nothing on one side: 10000 by 1 in a view 400 wide
    // has a height of 1 * 0.04 * 3 = 0.12, which becomes 0.
    if (pixels.isEmpty())
        return fail(PreparationFailure::failed);
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read for encoding; painting has
        // to be finished by then.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    }

    const QByteArray first = ImageTools::jpegData(drawn, qualities.first);
    if (first.isEmpty())
        return fail(PreparationFailure::failed);
    // Measures the first JPEG, not the picked file, so a large photo passes when its redrawn form
    // comes out under 5 MB.
    if (sizeTest && perFileRefused(first.size()))
        return fail(PreparationFailure::tooLarge);
    // The kit's own JPEG, read back only to be encoded again: nothing in it to check, and
    // nothing of it kept.
    const QImage decoded = QImage::fromData(first, "JPEG");
    const QImage cut = innerPart(decoded, CropInset);
    if (cut.isNull())
        return fail(PreparationFailure::failed);
    const QByteArray second = ImageTools::jpegData(cut, qualities.second);
    if (second.isEmpty())
        return fail(PreparationFailure::failed);

    PreparedImage prepared;
    const QByteArray base64 = ImageTools::base64Bytes(second, ImageTools::LineBreaks::Every64);
    // Base64 makes the text about a third longer than the JPEG behind it, and it is this longer
    // figure that callers add to the view model's total.
    prepared.countedBytes = base64.size();
    prepared.dataUrl.reserve(qsizetype(qstrlen(ImagePrefix)) + base64.size());
    prepared.dataUrl.append(ImagePrefix);
    prepared.dataUrl.append(base64);
    return prepared;
}

QImage decodeImage(const QByteArray &bytes)
{
    return PictureDecoder::decode(bytes).image;
}

// A view of 390 by 844 points gives 1170 by 2532 pixels. The floor of 1 keeps a tiny or empty view
// from asking for zero pixels.
QSize fittedPixels(const QSizeF &viewSize)
{
    return QSize(qMax(1, qRound(viewSize.width() * RenderScale)), qMax(1, qRound(viewSize.height() * RenderScale)));
}

std::optional<PreparedImage> prepareImageFile(
    const QString &path, const QSizeF &viewSize, JpegQualities qualities, bool sizeTest, PreparationFailure *failure)
{
    const PictureDecoder::Picture picture = PictureDecoder::decodeStoreFile(path, fittedPixels(viewSize));
    // The decoder's reasons are narrowed to two: over its limits stays tooLarge, which
    // galleryPicked reports to the person, and whatever else went wrong becomes failed.
    if (picture.failure != PictureDecoder::Failure::none) {
        if (failure)
            *failure = picture.failure == PictureDecoder::Failure::tooLarge ? PreparationFailure::tooLarge
                                                                            : PreparationFailure::failed;
        return std::nullopt;
    }
    return prepareImage(picture.image, viewSize, qualities, sizeTest, failure);
}

} // namespace AttachmentRules

using namespace AttachmentRules;

QuestionAttachmentPicker::QuestionAttachmentPicker(
    ViewController *screen, EDDServiceViewModelImpl *viewModel, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_viewModel(viewModel)
{ }

// Tells the worker of the latest document pick to stop. The flag is held by shared pointer, so the
// worker can still read it after the picker is gone.
QuestionAttachmentPicker::~QuestionAttachmentPicker()
{
    *m_gone = true;
}

// HEIC is listed just when HeifImage reports that it is available, so the filter does not offer a
// format that could not be decoded here.
PickerRequest QuestionAttachmentPicker::galleryRequest()
{
    PickerRequest request;
    request.kind = PickerKind::Image;
    request.nameFilters = { QCoreApplication::translate("Nimbra", "Pictures (%1)")
                                .arg(QStringLiteral("*.jpg *.jpeg *.png")
                                    + (HeifImage::isAvailable() ? QStringLiteral(" *.heic") : QString())) };
    request.allowsMultiple = false;
    return request;
}

PickerRequest QuestionAttachmentPicker::documentRequest()
{
    PickerRequest request;
    request.kind = PickerKind::Document;
    request.nameFilters = { QCoreApplication::translate("Nimbra", "Documents (%1)")
                                .arg(QStringLiteral("*.jpg *.jpeg *.png *.pdf")
                                    + (HeifImage::isAvailable() ? QStringLiteral(" *.heic") : QString())) };
    request.allowsMultiple = true;
    return request;
}

// Falls back to the device's size while the screen is gone or has no size yet, since prepareImage
// refuses an empty view. Call it before handing work to a worker: widgets belong to the GUI
// thread.
QSizeF QuestionAttachmentPicker::viewSize() const
{
    if (m_screen && !m_screen->size().isEmpty())
        return QSizeF(m_screen->size());
    return QSizeF(DeviceProfile::current().size());
}

// What is stored here is what the pick's callbacks work on, well after the tap. The question is a
// copy that grows with each accepted file, so later count tests include the files added since.
void QuestionAttachmentPicker::uploadTapped(const QuestionModel &question, const IndexPath &indexPath, QWidget *anchor)
{
    uploadSelectedQuestion = question;
    uploadIndexPath = indexPath;
    // A question without a limit counts as 0, which refuses a document pick of one or more files,
    // and a gallery picture once the question has an answer.
    questionMaxFiles = question.uploadMaxFile.value_or(0);
    showUploadOptions(anchor);
}

void QuestionAttachmentPicker::showUploadOptions(QWidget *anchor)
{
    if (!m_screen)
        return;
    auto *sheet = new AlertController(
        QString(), QCoreApplication::translate("Nimbra", "Choose Option"), AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("attachmentOptionsSheet"));
    sheet->setTintColor(themeColor.value_or(QColor(0x53, 0x9F, 0xF9)));
    if (anchor)
        sheet->setSourceView(anchor);
    // The actions may run after the picker is gone, so they hold a guarded pointer. Opening the
    // file picker is queued, not done inside the action, so that the sheet's handler can return
    // first.
    QPointer<QuestionAttachmentPicker> self = this;
    sheet->addAction(AlertAction(
        QCoreApplication::translate("Nimbra", "Gallery"), AlertAction::Style::Default, [self](const AlertAction &) {
            if (self)
                MainQueue::async(self, [self] { self->openGallery(); });
        }));
    sheet->addAction(AlertAction(
        QCoreApplication::translate("Nimbra", "Downloads"), AlertAction::Style::Default, [self](const AlertAction &) {
            if (self)
                MainQueue::async(self, [self] { self->openDocumentPicker(); });
        }));
    sheet->addAction(AlertAction(QCoreApplication::translate("Nimbra", "Cancel"), AlertAction::Style::Cancel));
    m_screen->present(sheet, true);
}

void QuestionAttachmentPicker::openGallery()
{
    if (!m_screen)
        return;
    QPointer<QuestionAttachmentPicker> self = this;
    FilePicker::shared().pick(m_screen, galleryRequest(), [self](const PickerResult &result) {
        if (self)
            self->galleryPicked(result);
    });
}

void QuestionAttachmentPicker::openDocumentPicker()
{
    if (!m_screen)
        return;
    // While the person chooses, the helper that will check a PDF loads.
    PdfHelper::startSpare();
    // The spare helper has to be dropped whenever no document takes it. Here that is done if the
    // picker is gone; otherwise documentsPicked and its worker's callback see to it.
    QPointer<QuestionAttachmentPicker> self = this;
    FilePicker::shared().pick(m_screen, documentRequest(), [self](const PickerResult &result) {
        if (self)
            self->documentsPicked(result.paths);
        else
            PdfHelper::dropSpare();
    });
}

void QuestionAttachmentPicker::galleryPicked(const PickerResult &result)
{
    // Cancelled, or nothing that is a picture: nothing happens.
    if (result.paths.isEmpty() || !uploadSelectedQuestion || !m_viewModel)
        return;
    // One picture per pick. View size and qualities are fetched here and copied into the work,
    // which therefore needs neither the screen nor the picker on the worker.
    const QString path = result.paths.first();
    const QSizeF box = viewSize();
    const JpegQualities qualities = deviceQualities();
    runOffMain(
        [path, box, qualities] {
            PreparationFailure failure = PreparationFailure::failed;
            std::optional<PreparedImage> prepared = prepareImageFile(path, box, qualities, false, &failure);
            return std::make_pair(std::move(prepared), failure);
        },
        [this](const std::pair<std::optional<PreparedImage>, PreparationFailure> &outcome) {
            // With the size test off, tooLarge can only come from the decoder's limits. A picture
            // that failed for another reason is passed over without a message.
            if (outcome.second == PreparationFailure::tooLarge)
                showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), QLatin1String(PerFileLimitMessage));
            if (outcome.first)
                addPreparedGalleryImage(*outcome.first);
        });
}

// Callers must have checked the stored question and the view model, as both are used here without
// a test. The answer becomes a list whatever it was before, and the grown copy stays with the
// picker, so several files in a row add up.
void QuestionAttachmentPicker::appendAnswer(const QString &file)
{
    QuestionModel &question = *uploadSelectedQuestion;
    QStringList files;
    if (question.answer)
        files = question.answer->asList();
    files.append(file);
    question.answer = Answer::stringArray(files);
    question.isValidAnswer = true;
    m_viewModel->updateAnswer(question, true, false);
}

void QuestionAttachmentPicker::addGalleryImage(const QImage &image)
{
    if (!uploadSelectedQuestion || !m_viewModel)
        return;
    // Tested before the costly drawing and encoding, and once more when the prepared picture is
    // added.
    if (galleryCountRefused(uploadSelectedQuestion->answer, questionMaxFiles)) {
        showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), countLimitText(questionMaxFiles));
        return;
    }
    // The gallery has no size test of its own; the total is tested on Next.
    const std::optional<PreparedImage> prepared = prepareImage(image, viewSize(), deviceQualities(), false);
    if (prepared)
        addPreparedGalleryImage(*prepared);
}

// The count is tested at the moment of adding, because for a picked picture this is the first test
// and the answer may have changed while the worker ran. The total is raised only once it passes,
// so a refused picture leaves it untouched.
void QuestionAttachmentPicker::addPreparedGalleryImage(const PreparedImage &prepared)
{
    if (!uploadSelectedQuestion || !m_viewModel)
        return;
    if (galleryCountRefused(uploadSelectedQuestion->answer, questionMaxFiles)) {
        showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), countLimitText(questionMaxFiles));
        return;
    }
    m_viewModel->totalAllFilesSize += prepared.countedBytes;
    appendAnswer(QString::fromLatin1(prepared.dataUrl));
    QPointer<QuestionAttachmentPicker> self = this;
    MainQueue::async(this, [self] {
        if (self && self->reloadQuestions)
            self->reloadQuestions();
    });
}

std::optional<QString> QuestionAttachmentPicker::imageFileDataURL(const QString &, const QByteArray &bytes)
{
    if (!m_viewModel)
        return std::nullopt;
    // A picture that cannot be decoded is refused like an oversized one.
    const QSizeF box = viewSize();
    const std::optional<PreparedImage> prepared
        = prepareImage(PictureDecoder::decode(bytes, fittedPixels(box)).image, box, deviceQualities(), true);
    if (!prepared)
        return std::nullopt;
    m_viewModel->totalAllFilesSize += prepared->countedBytes;
    return QString::fromLatin1(prepared->dataUrl);
}

void QuestionAttachmentPicker::documentsPicked(const QStringList &paths)
{
    const bool documents = std::any_of(paths.cbegin(), paths.cend(),
        [](const QString &path) { return pickedFileKind(QFileInfo(path).suffix()) == PickedFileKind::document; });
    // With pictures alone the helper started ahead has no work and is dropped at once; the early
    // returns below drop it for picks that do hold documents.
    if (!documents)
        PdfHelper::dropSpare();
    if (!uploadSelectedQuestion || !m_viewModel) {
        PdfHelper::dropSpare();
        return;
    }
    const int picked = int(paths.size());
    if (documentCountRefused(uploadSelectedQuestion->answer, questionMaxFiles, picked)) {
        PdfHelper::dropSpare();
        showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), countLimitText(questionMaxFiles));
        return;
    }
    const QSizeF box = viewSize();
    const JpegQualities qualities = deviceQualities();
    // Every file is read once, on a worker; one that cannot be read ends the whole pick. Judging
    // documents can take a while: the wait can be left, keeping the files judged by then.
    auto pickGone = std::make_shared<std::atomic_bool>(false);
    // A new flag for this pick, so that having cancelled an earlier one does not stop it. The
    // destructor and the overlay's cancel set the same flag that the worker reads.
    m_gone = pickGone;
    runOffMain([paths, box, qualities, pickGone] { return readPickedFiles(paths, box, qualities, pickGone); },
        [this, paths](const std::optional<QList<PickedFile>> &files) {
            // The helper started ahead for this pick, if no document took it.
            PdfHelper::dropSpare();
            // After a cancel the list may be shorter than the pick: with 4 paths and 2 files
            // judged, the paths are cut to the first 2, so that both lists match by index as
            // addPickedFiles demands.
            if (files)
                addPickedFiles(paths.mid(0, files->size()), *files);
        });
    // Has to follow runOffMain, which creates the overlay when there is none yet.
    if (documents && m_busy)
        m_busy->offerCancel([pickGone] { *pickGone = true; });
}

void QuestionAttachmentPicker::addPickedFiles(const QStringList &paths, const QList<PickedFile> &files)
{
    if (!uploadSelectedQuestion || !m_viewModel || files.size() != paths.size())
        return;
    QList<qint64> sizes;
    for (const PickedFile &file : files)
        sizes.append(file.bytes);
    // The total is all or nothing: one excess refuses the whole pick before the answer is touched.
    // It is tested with the sizes of the files as picked, including those refused below, whereas
    // accepted pictures are then counted by their Base64 length.
    if (totalRefused(m_viewModel->totalAllFilesSize, sizes)) {
        showOKAlertOnMain(m_screen, QLatin1String(NimbraPro::FilesErrorTitle), QLatin1String(FilesErrorMessage));
        return;
    }
    QPointer<QuestionAttachmentPicker> self = this;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const PickedFile &file = files.at(index);
        std::optional<QString> answer;
        if (file.kind == PickedFileKind::document) {
            // Accepted documents enter the answer as file URLs, pictures as data URLs. overSize
            // sets no message, because it shares the 5 MB alert with refused pictures; among the
            // other refusals, the last one in the pick decides the message.
            switch (file.document) {
            case DocumentVerdict::accepted:
                answer = QUrl::fromLocalFile(paths.at(index)).toString();
                m_viewModel->totalAllFilesSize += file.bytes;
                break;
            case DocumentVerdict::overSize:
                break;
            case DocumentVerdict::tooLarge:
                m_documentMessage = DocumentOverLimitsMessage;
                break;
            case DocumentVerdict::unreadable:
                m_documentMessage = UnreadableDocumentMessage;
                break;
            case DocumentVerdict::unchecked:
                m_documentMessage = UncheckedDocumentMessage;
                break;
            }
        } else if (file.image) {
            m_viewModel->totalAllFilesSize += file.image->countedBytes;
            answer = QString::fromLatin1(file.image->dataUrl);
        }
        if (answer)
            appendAnswer(*answer);
        else if (file.kind != PickedFileKind::document || file.document == DocumentVerdict::overSize)
            fileMaxerrorCheck = true;
        // Queued once per file, so three files give three calls. The first finds the outcome of
        // the whole pick, shows its messages and clears them; the later ones have nothing left to
        // say and just reload the row.
        MainQueue::asyncAfter(AfterPickDelay, this, [self] {
            if (self)
                self->finishFilePick();
        });
    }
}

// Static, so the worker does not depend on the picker being alive. Results keep the order of the
// paths. One path outside the store, or one file that cannot be read, yields none and so also
// discards the files judged before it.
std::optional<QList<QuestionAttachmentPicker::PickedFile>> QuestionAttachmentPicker::readPickedFiles(
    const QStringList &paths, const QSizeF &box, JpegQualities qualities, const PdfHelper::CancelFlag &gone)
{
    QList<PickedFile> files;
    for (const QString &path : paths) {
        if (gone && gone->load())
            break;
        PickedFile file;
        file.kind = pickedFileKind(QFileInfo(path).suffix());
        if (!PrivateFileStore::shared().owns(path))
            return std::nullopt;
        if (file.kind == PickedFileKind::document) {
            // Digested once here, and that digest kept with its bytes for the submission.
            const std::optional<PdfHelper::Document> document = PdfTools::readStoreDocument(path);
            if (!document)
                return std::nullopt;
            file.bytes = document->size();
            // Documents go as PDFs: judged here by the rules the submission uses, so that what
            // is accepted now is sent then.
            if (perFileRefused(file.bytes)) {
                file.document = DocumentVerdict::overSize;
            } else {
                // Every page measured, once the first is drawn: what is accepted now is what
                // the submission can re-write.
                const PdfHelper::Checked checked
                    = PdfTools::checkDocument(*document, gone, PdfHelper::Extent::everyPage);
                // Must come before the next test: undecided because of a cancel leaves the file
                // out altogether, while undecided for another reason keeps it as unchecked, and
                // the person is asked to try again.
                if (!checked.decided && gone && gone->load())
                    break;
                if (!checked.decided)
                    file.document = DocumentVerdict::unchecked;
                else if (checked.verdict == PdfRewrite::Verdict::fine)
                    file.document = DocumentVerdict::accepted;
                else if (checked.verdict == PdfRewrite::Verdict::tooLarge)
                    file.document = DocumentVerdict::tooLarge;
                else
                    file.document = DocumentVerdict::unreadable;
            }
        } else {
            const std::optional<QByteArray> bytes = PrivateFileStore::shared().readFile(path);
            if (!bytes)
                return std::nullopt;
            file.bytes = bytes->size();
            // A picture that cannot be decoded is refused like an oversized one.
            file.image = prepareImage(PictureDecoder::decode(*bytes, fittedPixels(box)).image, box, qualities, true);
        }
        files.append(std::move(file));
    }
    return files;
}

// The work runs away from the main thread and must own what it uses; its result is passed to done.
// The overlay is made on first use and then kept. It is ended before done runs, so the wait is
// over by the time done shows an alert.
template<class Work, class Done> void QuestionAttachmentPicker::runOffMain(Work work, Done done)
{
    if (m_screen && !m_busy)
        m_busy = new BusyOverlay(m_screen);
    if (m_busy)
        m_busy->begin();
    Background::run(this, std::move(work), [this, done = std::move(done)](auto result) {
        if (m_busy)
            m_busy->end();
        done(result);
    });
}

void QuestionAttachmentPicker::finishFilePick()
{
    QPointer<ViewController> screen = m_screen;
    // The message is copied into the lambda because the member is cleared below, while this alert
    // may come later, once the first one has been answered. The screen may be gone by then, hence
    // the guarded pointer.
    const auto documentAlert = [screen, message = m_documentMessage] {
        if (screen)
            showOKAlertOnMain(screen, QLatin1String(PickerTitle), QCoreApplication::translate("Nimbra", message));
    };
    if (fileMaxerrorCheck && m_documentMessage) {
        // Both said, one after the other.
        showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), QLatin1String(PerFileLimitMessage),
            [documentAlert](const AlertAction &) { MainQueue::async(documentAlert); });
    } else if (fileMaxerrorCheck) {
        showOKAlertOnMain(m_screen, QLatin1String(PickerTitle), QLatin1String(PerFileLimitMessage));
    } else if (m_documentMessage) {
        documentAlert();
    }
    // Cleared so that the calls queued for the pick's other files do not repeat the alerts.
    fileMaxerrorCheck = false;
    m_documentMessage = nullptr;
    QPointer<QuestionAttachmentPicker> self = this;
    MainQueue::async(this, [self] {
        if (self)
            self->reloadUploadRow();
    });
}

void QuestionAttachmentPicker::reloadUploadRow()
{
    // Does nothing until a tap has stored a row and the owner has set the callback.
    if (uploadIndexPath && reloadRow)
        reloadRow(*uploadIndexPath);
}

} // namespace NimbraPro
