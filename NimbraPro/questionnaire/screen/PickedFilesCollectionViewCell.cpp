#include "PickedFilesCollectionViewCell.h"

#include "EDDServiceViewModel.h"

#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PictureDecoder.h"
#include "NimbraPro/platform/ThumbnailCache.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireChecks.h"
#include "NimbraPro/uikit/ControlNames.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace NimbraPro {

namespace PickedFileThumbnail {

QImage imageFromAnswer(const QString &answer, const QSize &pixelSize)
{
    // Every reload of the table shows the thumbnails again: each picture is decoded once, at
    // the size it is shown.
    const QByteArray key = ThumbnailCache::keyFor(answer, pixelSize);
    if (std::optional<QImage> known = ThumbnailCache::shared().find(key))
        return *known;
    QString text = answer;
    text.remove(QStringLiteral("data:image/png;base64,"));
    // Characters outside the alphabet (the CR LF line breaks) are skipped.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const QImage image = bytes.isEmpty() ? QImage() : PictureDecoder::decode(bytes, pixelSize).image;
    ThumbnailCache::shared().insert(key, image);
    return image;
}

QImage pdfThumbnail(const QString &answer, const QSize &pixelSize)
{
    // Only a file the kit copied in itself is ever read.
    const std::optional<QString> path = QuestionnaireChecks::storeFilePath(answer);
    if (!path)
        return {};
    return PdfTools::firstPageThumbnail(*path, pixelSize);
}

QImage thumbnail(const QString &answer, const QSize &pixelSize)
{
    if (!QuestionnaireChecks::isFileUrl(answer)) {
        const QImage image = imageFromAnswer(answer, pixelSize);
        if (!image.isNull())
            return image;
    }
    return pdfThumbnail(answer, pixelSize);
}

} // namespace PickedFileThumbnail

PickedFilesCollectionViewCell::PickedFilesCollectionViewCell(QWidget *parent)
    : CollectionViewCell(parent)
{
    picketItemImage = new QLabel(contentView());
    picketItemImage->setObjectName(QStringLiteral("picketItemImage"));
    picketItemImage->setScaledContents(true);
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
    picketItemImage->setGeometry(0, 0, side, side);
    pdfView->setGeometry(0, 0, side, side);
    deleteIcon->move(side - 24, 2);
    setFixedSize(side, side);
}

void PickedFilesCollectionViewCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    picketItemImage->clear();
    m_shown = QImage();
}

void PickedFilesCollectionViewCell::configure(const QString &answer, const IndexPath &path, PickedFilesDelegate *owner,
    const QuestionModel &question, EDDServiceViewModel *model)
{
    picketItemImage->clear();
    m_shown = QImage();
    questionObjc = question;
    indexPath = path;
    delegate = owner;
    viewModel = model;
    picketItemImage->show();
    ViewLayer::of(picketItemImage)->setCornerRadius(4);
    const double scale = DeviceProfile::current().renderScale;
    const int pixels = int(PickedFileThumbnail::Side * scale);
    const bool fileAnswer = QuestionnaireChecks::isFileUrl(answer);
    const QImage image = fileAnswer ? QImage() : PickedFileThumbnail::imageFromAnswer(answer, QSize(pixels, pixels));
    if (!image.isNull()) {
        m_shown = image;
        pdfView->hide();
    } else {
        // A file that is no readable PDF of the store stays an empty thumbnail; it can still
        // be deleted.
        m_shown = PickedFileThumbnail::pdfThumbnail(answer, QSize(pixels, pixels));
    }
    if (!m_shown.isNull())
        picketItemImage->setPixmap(QPixmap::fromImage(m_shown));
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
