#pragma once

#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"
#include "NimbraPro/uikit/BusyOverlay.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <optional>

namespace NimbraPro {

class EDDServiceViewModelImpl;
class ViewController;
struct PickerRequest;
struct PickerResult;

// The limits and the image preparation of a file question's attachments, without a screen.
namespace AttachmentRules {

inline constexpr qint64 Megabyte = 1048576;
inline constexpr float PerFileLimitMB = 5.0f;
inline constexpr int TotalLimitWholeMB = 95;
inline constexpr double RenderScale = 3.0;
inline constexpr int CropInset = 15;
inline constexpr double AfterPickDelay = 0.3;

// The alerts' fixed texts (HostLocalization.h); %1 is the most files a question takes.
inline constexpr const char *PickerTitle = QT_TRANSLATE_NOOP("Nimbra", "File Picker");
inline constexpr const char *CountLimitMessage
    = QT_TRANSLATE_NOOP("Nimbra", "You have exceeds maximum file picking limit, which is %1");
inline constexpr const char *PerFileLimitMessage
    = QT_TRANSLATE_NOOP("Nimbra", "You have picked more than 5MB item which is removed from your picking list.");
// A document refused for what it holds rather than its size.
inline constexpr const char *UnreadableDocumentMessage
    = QT_TRANSLATE_NOOP("Nimbra", "A file that is not a readable PDF was removed from your picking list.");
inline constexpr const char *DocumentOverLimitsMessage
    = QT_TRANSLATE_NOOP("Nimbra", "A PDF too large to open was removed from your picking list.");
inline constexpr const char *UncheckedDocumentMessage = QT_TRANSLATE_NOOP(
    "Nimbra", "A PDF could not be checked just now and was removed from your picking list. Please try again.");
inline constexpr const char *ImagePrefix = "data:image/png;base64,";

enum class PickedFileKind { video, image, document };
// By the extension, in any case: "mov", "mp4" video; "jpeg", "jpg", "png", "heic" image;
// anything else a document.
PickedFileKind pickedFileKind(const QString &extension);

// Files an answer holds: 1 for a text, the length of a list, 0 without an answer.
int fileCount(const std::optional<Answer> &answer);
// A gallery image is refused once the question holds as many files as its limit (a question
// without an answer is not tested).
bool galleryCountRefused(const std::optional<Answer> &answer, qint64 maxFiles);
// A document pick is refused when it alone, or with the files held, is above the limit.
bool documentCountRefused(const std::optional<Answer> &answer, qint64 maxFiles, int picked);
QString countLimitText(qint64 maxFiles);

// Bytes in megabytes, in single precision.
float sizeInMB(qint64 bytes);
// A document of 5 MB or more.
bool perFileRefused(qint64 bytes);
// Whole megabytes already counted plus the whole megabytes of each picked file above 95.
bool totalRefused(qint64 countedBytes, const QList<qint64> &pickedBytes);

struct JpegQualities
{
    double first = 0.09;
    double second = 0.09;
};
// 0.1 then 0.3 on a device with a bottom safe-area inset, 0.09 twice otherwise.
JpegQualities qualitiesFor(bool hasBottomInset);
JpegQualities deviceQualities();

struct PreparedImage
{
    QByteArray dataUrl; // "data:image/png;base64," and the Base64 of the JPEG, CR LF every 64
    qint64 countedBytes = 0; // the Base64 text with its line breaks, without the prefix
};

enum class PreparationFailure { none, tooLarge, failed };

// Fit into `viewSize`, drawn at three pixels a point, JPEG at the first quality, (for image
// files) refused at 5 MB or more, decoded, 15 pixels cut off each edge, JPEG at the second
// quality, Base64 with line breaks. None when a step yields nothing (or the size test fails).
std::optional<PreparedImage> prepareImage(const QImage &image, const QSizeF &viewSize, JpegQualities qualities,
    bool sizeTest, PreparationFailure *failure = nullptr);

// The picture in a file's bytes (HEIC through libheif); null when it cannot be decoded or is
// over PictureDecoder's limits.
QImage decodeImage(const QByteArray &bytes);
// The pixels prepareImage draws a picture at for a view of `viewSize` points at most.
QSize fittedPixels(const QSizeF &viewSize);
// prepareImage for a picture file of the store, decoded no larger than it is drawn; a file
// over the limits fails as tooLarge. Any thread.
std::optional<PreparedImage> prepareImageFile(const QString &path, const QSizeF &viewSize, JpegQualities qualities,
    bool sizeTest, PreparationFailure *failure = nullptr);

} // namespace AttachmentRules

// The questionnaire screen's picking of attachments for a file question: the "Choose Option"
// sheet, the gallery and document pickers (picked files are copied into the kit's private
// store; only those copies are read), the limits with their messages, and each accepted file
// appended to the question's answer and handed to the view model.
class QuestionAttachmentPicker : public QObject
{
    Q_OBJECT
public:
    QuestionAttachmentPicker(ViewController *screen, EDDServiceViewModelImpl *viewModel, QObject *parent = nullptr);
    ~QuestionAttachmentPicker() override;

    // The table shows the view model's questions again (after a gallery image).
    std::function<void()> reloadQuestions;
    // The file question's row shows its answer again (after each document).
    std::function<void(const IndexPath &)> reloadRow;

    std::optional<QuestionModel> uploadSelectedQuestion;
    std::optional<IndexPath> uploadIndexPath;
    qint64 questionMaxFiles = 0;
    bool fileMaxerrorCheck = false;

    // The upload area of a file question was tapped: its copy, row and limit are kept and the
    // sheet opens.
    void uploadTapped(const QuestionModel &question, const IndexPath &indexPath, QWidget *anchor = nullptr);
    void showUploadOptions(QWidget *anchor = nullptr);
    void openGallery();
    void openDocumentPicker();

    // Picked files are read and prepared on a worker behind a busy overlay.
    void galleryPicked(const PickerResult &result);
    void addGalleryImage(const QImage &image);
    void documentsPicked(const QStringList &paths);
    BusyOverlay *busyOverlay() const { return m_busy; }
    // The data URL of an image file of the store (its length already counted); none when it is
    // refused.
    std::optional<QString> imageFileDataURL(const QString &path, const QByteArray &bytes);
    void finishFilePick();
    void reloadUploadRow();

    static PickerRequest galleryRequest();
    static PickerRequest documentRequest();

private:
    // What the pick made of a document that is not refused for its size.
    enum class DocumentVerdict { accepted, overSize, tooLarge, unreadable, unchecked };
    struct PickedFile
    {
        AttachmentRules::PickedFileKind kind = AttachmentRules::PickedFileKind::document;
        qint64 bytes = 0;
        DocumentVerdict document = DocumentVerdict::unchecked;
        std::optional<AttachmentRules::PreparedImage> image; // pictures: none when refused
    };
    // Stops early, with the files judged so far, once `gone` is set (the person cancelled the
    // wait, or the picker went).
    static std::optional<QList<PickedFile>> readPickedFiles(const QStringList &paths, const QSizeF &box,
        AttachmentRules::JpegQualities qualities, const PdfHelper::CancelFlag &gone);
    void addPickedFiles(const QStringList &paths, const QList<PickedFile> &files);
    void addPreparedGalleryImage(const AttachmentRules::PreparedImage &prepared);
    template<class Work, class Done> void runOffMain(Work work, Done done);

    QSizeF viewSize() const;
    void appendAnswer(const QString &file);

    QPointer<ViewController> m_screen;
    QPointer<EDDServiceViewModelImpl> m_viewModel;
    QPointer<BusyOverlay> m_busy;
    // Set when the picker goes or the person cancels the pick's wait: the PDF helper of the pick
    // under way is ended.
    PdfHelper::CancelFlag m_gone = std::make_shared<std::atomic_bool>(false);
    // The message for documents the last pick refused for what they hold.
    const char *m_documentMessage = nullptr;
};

} // namespace NimbraPro
