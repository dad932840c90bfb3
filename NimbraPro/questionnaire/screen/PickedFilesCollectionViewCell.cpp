#include "PickedFilesCollectionViewCell.h"

#include "EDDServiceViewModel.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireChecks.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/ControlNames.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <deque>

namespace NimbraPro {

namespace PickedFileThumbnail {

QImage imageFromAnswer(const QString &answer, const QSize &pixelSize, quint64 cacheClears)
{
    // Every reload of the table shows the thumbnails again: each picture is decoded once, at
    // the size it is shown.
    const QByteArray key = ThumbnailCache::keyFor(answer, pixelSize);
    if (std::optional<QImage> known = ThumbnailCache::shared().find(key))
        return *known;
    // Every "data:image/png;base64," is taken out, and characters outside the alphabet (the CR
    // LF line breaks) are skipped. The answer is read where it lies when the prefix is only at
    // its start, as it is in practice: a picture of 20 MB of text would otherwise be copied
    // twice over, and workers mapping and faulting in such copies stall the main thread.
    const QLatin1StringView prefix("data:image/png;base64,");
    QStringView text = answer;
    if (text.startsWith(prefix))
        text = text.sliced(prefix.size());
    QByteArray bytes;
    if (text.contains(prefix)) {
        QString copy = answer;
        copy.remove(prefix);
        bytes = Base64::decodeSkipping(copy);
    } else {
        bytes = Base64::decodeSkipping(text);
    }
    const QImage image = bytes.isEmpty() ? QImage() : PictureDecoder::decode(bytes, pixelSize).image;
    // Not kept when the teardown emptied the cache meanwhile: the answer is of the verification
    // it ended.
    ThumbnailCache::shared().insertUnless(
        key, image, [cacheClears] { return ThumbnailCache::shared().clears() != cacheClears; });
    return image;
}

QImage pdfThumbnail(
    const QString &answer, const QSize &pixelSize, const PdfHelper::CancelFlag &cancelled, quint64 cacheClears)
{
    // Only a file the kit copied in itself is ever read.
    const std::optional<QString> path = QuestionnaireChecks::storeFilePath(answer);
    if (!path)
        return {};
    return PdfTools::firstPageThumbnail(*path, pixelSize, cancelled, cacheClears);
}

std::optional<QImage> cachedThumbnail(const QString &answer, const QSize &pixelSize)
{
    // The key is a digest of the whole answer: for a long one even that is left to a worker.
    constexpr qsizetype quickKeyLength = 64 * 1024;
    if (answer.size() <= quickKeyLength && !QuestionnaireChecks::isFileUrl(answer)) {
        if (std::optional<QImage> known = ThumbnailCache::shared().find(ThumbnailCache::keyFor(answer, pixelSize));
            known && !known->isNull())
            return known;
    }
    return std::nullopt;
}

QImage thumbnail(
    const QString &answer, const QSize &pixelSize, const PdfHelper::CancelFlag &cancelled, quint64 cacheClears)
{
    if (!QuestionnaireChecks::isFileUrl(answer)) {
        const QImage image = imageFromAnswer(answer, pixelSize, cacheClears);
        if (!image.isNull())
            return image;
    }
    return pdfThumbnail(answer, pixelSize, cancelled, cacheClears);
}

} // namespace PickedFileThumbnail

namespace {

// Picture answers run to tens of megabytes: decoded on several workers at once, the workers'
// mapping and unmapping of their buffers stalls the main thread's own page faults. Long ones
// are decoded one at a time, the others waiting behind their spinners; short ones and files
// start at once. Main thread only.
namespace ThumbnailQueue {
constexpr qsizetype LongAnswer = 1024 * 1024; // characters
using Job = std::function<void(const std::function<void()> &ended)>;

bool running = false;
std::deque<Job> &waiting()
{
    static std::deque<Job> jobs;
    return jobs;
}

void startWaiting()
{
    if (running || waiting().empty())
        return;
    Job job = std::move(waiting().front());
    waiting().pop_front();
    running = true;
    job([] {
        running = false;
        startWaiting();
    });
}

void add(qsizetype answerLength, Job job)
{
    if (answerLength <= LongAnswer) {
        job([] {});
        return;
    }
    waiting().push_back(std::move(job));
    startWaiting();
}
} // namespace ThumbnailQueue

} // namespace

PickedFilesCollectionViewCell::PickedFilesCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
{
    pickedItemImage = new QLabel(contentView());
    pickedItemImage->setObjectName(QStringLiteral("picketItemImage"));
    pickedItemImage->setScaledContents(true);
    pdfView = new QWidget(contentView());
    pdfView->setObjectName(QStringLiteral("pdfView"));
    pdfView->hide();
    deleteIcon = new QPushButton(QStringLiteral("\u2715"), contentView());
    deleteIcon->setObjectName(QStringLiteral("deleteIcon"));
    deleteIcon->setFixedSize(22, 22);
    deleteIcon->setCursor(Qt::PointingHandCursor);
    connect(deleteIcon, &QPushButton::clicked, this, [this] { deleteFile(); });
    deleteIcon->setAccessibleName(ControlNames::remove());
    const int side = PickedFileThumbnail::Side;
    pickedItemImage->setGeometry(0, 0, side, side);
    pdfView->setGeometry(0, 0, side, side);
    deleteIcon->move(side - 24, 2);
    m_spinner = new ActivityIndicatorView(contentView());
    m_spinner->setObjectName(QStringLiteral("thumbnailSpinner"));
    m_spinner->setGeometry((side - 24) / 2, (side - 24) / 2, 24, 24);
    setFixedSize(side, side);
}

PickedFilesCollectionViewCell::~PickedFilesCollectionViewCell()
{
    dropPending();
}

void PickedFilesCollectionViewCell::dropPending()
{
    if (m_pending)
        *m_pending = true;
    m_pending.reset();
}

void PickedFilesCollectionViewCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    dropPending();
    ++m_generation;
    m_loading = false;
    m_spinner->stopAnimating();
    pickedItemImage->clear();
    m_shown = QImage();
}

void PickedFilesCollectionViewCell::configure(const QString &answer, const IndexPath &path, PickedFilesDelegate *owner,
    const QuestionModel &question, EDDServiceViewModel *model)
{
    pickedItemImage->clear();
    m_shown = QImage();
    questionObjc = question;
    indexPath = path;
    delegate = owner;
    viewModel = model;
    pickedItemImage->show();
    pdfView->hide();
    ViewLayer::of(pickedItemImage)->setCornerRadius(4);
    const double scale = DeviceProfile::current().renderScale;
    const int side = int(PickedFileThumbnail::Side * scale);
    const QSize pixels(side, side);
    const quint64 generation = ++m_generation;
    dropPending();
    if (const std::optional<QImage> known = PickedFileThumbnail::cachedThumbnail(answer, pixels)) {
        m_loading = false;
        m_spinner->stopAnimating();
        show(*known);
        return;
    }
    // Decoding a picture or drawing a PDF page takes long enough to stall the list: it runs on
    // a worker behind the spinner. A file that is no readable PDF of the store stays an empty
    // thumbnail; it can still be deleted.
    m_loading = true;
    m_spinner->startAnimating();
    m_spinner->raise();
    deleteIcon->raise();
    QPointer<PickedFilesCollectionViewCell> cell(this);
    m_pending = std::make_shared<std::atomic_bool>(false);
    const quint64 cacheClears = ThumbnailCache::shared().clears();
    ThumbnailQueue::add(answer.size(),
        [cell, generation, answer, pixels, pending = m_pending, cacheClears](const std::function<void()> &ended) {
            if (!cell || cell->m_generation != generation) {
                ended(); // reused or gone while it waited
                return;
            }
            Background::start(
                [cell, generation, answer, pixels, ended, pending, cacheClears] {
                    auto image = std::make_shared<QImage>(
                        PickedFileThumbnail::thumbnail(answer, pixels, pending, cacheClears));
                    MainQueue::async([cell, generation, image, ended] {
                        ended();
                        if (!cell || generation != cell->m_generation)
                            return;
                        cell->m_loading = false;
                        cell->m_spinner->stopAnimating();
                        cell->show(*image);
                    });
                },
                Background::Priority::fillingIn);
        });
}

void PickedFilesCollectionViewCell::show(const QImage &image)
{
    m_shown = image;
    if (!m_shown.isNull())
        pickedItemImage->setPixmap(QPixmap::fromImage(m_shown));
    deleteIcon->raise();
}

void PickedFilesCollectionViewCell::deleteFile()
{
    if (!viewModel || !indexPath || !questionObjc || !questionObjc->answer)
        return;
    const QuestionModel question = *questionObjc;
    if (question.answer->isStringArray())
        viewModel->removePickedFile(*indexPath, question, question.answer->texts());
    else
        viewModel->removePickedFile(*indexPath, question);
}

} // namespace NimbraPro
