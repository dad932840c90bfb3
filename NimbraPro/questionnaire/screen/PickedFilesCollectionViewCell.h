#pragma once

#include "NimbraPro/platform/CollectionViewCell.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/questionnaire/engine/QuestionModel.h"

#include <QImage>
#include <QPointer>
#include <optional>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ActivityIndicatorView;
class EDDServiceViewModel;

// Given to each thumbnail by the file question's row; nothing calls it.
class PickedFilesDelegate
{
public:
    virtual ~PickedFilesDelegate() = default;
    virtual void pickedFileShown(const IndexPath &indexPath) { Q_UNUSED(indexPath) }
};

// What a file answer shows: the picture of an image answer ("data:image/png;base64," and
// Base64 with line breaks), else the first page of a PDF the kit's private store holds, drawn
// by the kit's PDF helper (ended when `cancelled` is set). Any
// other "file:" text (a system file named by the service included) is never opened: no
// thumbnail. Pictures and PDF pages are kept per answer at the size they are shown (in the
// ThumbnailCache), so a reload decodes and draws nothing again. Any thread (the cell makes
// them on a worker).
// A picture is kept only if the cache was not emptied (the teardown) since `cacheClears`, which
// the cell takes as it asks for the thumbnail.
namespace PickedFileThumbnail {
inline constexpr int Side = 75;
QImage imageFromAnswer(
    const QString &answer, const QSize &pixelSize, quint64 cacheClears = ThumbnailCache::shared().clears());
QImage pdfThumbnail(const QString &answer, const QSize &pixelSize, const PdfHelper::CancelFlag &cancelled = {},
    quint64 cacheClears = ThumbnailCache::shared().clears());
QImage thumbnail(const QString &answer, const QSize &pixelSize, const PdfHelper::CancelFlag &cancelled = {},
    quint64 cacheClears = ThumbnailCache::shared().clears());
// The thumbnail when the cache has it already and finding it is quick (a short picture
// answer); none when it must be made, or looked up, on a worker.
std::optional<QImage> cachedThumbnail(const QString &answer, const QSize &pixelSize);
} // namespace PickedFileThumbnail

// One picked file of a file question: its thumbnail and a delete button that removes the file
// from the answer through the view model.
class PickedFilesCollectionViewCell : public CollectionViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("PickedFilesCollectionViewCell");

    explicit PickedFilesCollectionViewCell(QWidget *parent = nullptr);
    ~PickedFilesCollectionViewCell() override;

    // Outlets.
    QPointer<QLabel> pickedItemImage;
    QPointer<QWidget> pdfView;
    QPointer<QPushButton> deleteIcon;

    std::optional<IndexPath> indexPath;
    PickedFilesDelegate *delegate = nullptr;
    std::optional<QuestionModel> questionObjc;
    EDDServiceViewModel *viewModel = nullptr;

    void configure(const QString &answer, const IndexPath &indexPath, PickedFilesDelegate *delegate,
        const QuestionModel &question, EDDServiceViewModel *viewModel);
    void deleteFile();
    // The picture shown; null while empty or while it is being made.
    QImage shownImage() const { return m_shown; }
    // Whether the thumbnail is being made on a worker (the spinner turns meanwhile).
    bool isLoading() const { return m_loading; }

    void prepareForReuse() override;

private:
    void show(const QImage &image);
    // The thumbnail being made is no longer wanted: a PDF helper drawing it ends.
    void dropPending();

    QImage m_shown;
    QPointer<ActivityIndicatorView> m_spinner;
    quint64 m_generation = 0; // a result for an earlier answer of a reused cell is dropped
    bool m_loading = false;
    PdfHelper::CancelFlag m_pending;
};

} // namespace NimbraPro
