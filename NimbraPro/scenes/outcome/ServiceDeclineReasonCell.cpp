/*
 * Draws one declined service as a card: title strip, instructions, up to two proof pictures and a
 * bulleted list of reasons. The widgets are built once in the constructor, and configure refills
 * them for each row, so it must reset what an earlier row or mode left behind. Proofs load through
 * the shared downloader; a finished picture is shown and also kept, and a tap sends the kept one
 * to the DeclinedProofSource for zooming. Downloads are cancelled on reconfiguration and in the
 * destructor, because their callbacks hold plain pointers to this cell and its views.
 */
#include "ServiceDeclineReasonCell.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/ImageDownloader.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTransform>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

bool rightToLeft()
{
    return selectedLanguage && selectedLanguage->float_ == QLatin1String("right");
}

Qt::Alignment languageAlignment()
{
    // The side itself: a right-to-left label would otherwise mirror it back.
    return (rightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

// Word wrap lets a label grow downward with its text, which suits the automatic row height of the
// table.
QLabel *makeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The front-proof caption shows for the services that take a picture.
bool captionShown()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service)
        return false;
    // These are the same types for which the view model's instructionsText gives a phrase. A type
    // added in only one of the two places would show an empty caption or hide a filled one.
    switch (*service->service) {
    case ServiceType::face:
    case ServiceType::document:
    case ServiceType::documentTwo:
    case ServiceType::consent:
    case ServiceType::address:
        return true;
    default:
        return false;
    }
}

// No selected proof counts as not image-only, so the proofs stay hidden.
bool proofModeImageOnly()
{
    const SelectedProofModelPtr &proof = ServicesConfiguration::shared().selectedProofModel;
    return proof && proof->selectedMode == VerificationModeType::imageOnly;
}

} // namespace

ServiceDeclineReasonCell::ServiceDeclineReasonCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    setSelectionStyle(SelectionStyle::None);
    buildViews();
}

ServiceDeclineReasonCell::~ServiceDeclineReasonCell()
{
    ImageDownloader::shared().cancel(m_imageView1);
    ImageDownloader::shared().cancel(m_imageView2);
}

// Rows count from 1 here and from 0 in the arrays: row 1 reads entry 0, while row 0 or one past
// MaximumReasons gives null. The two accessors below follow the same rule.
QWidget *ServiceDeclineReasonCell::reasonTopView(int row) const
{
    return row >= 1 && row <= DeclineReasons::MaximumReasons ? m_reasonTopViews[row - 1] : nullptr;
}

QLabel *ServiceDeclineReasonCell::reasonLabel(int row) const
{
    return row >= 1 && row <= DeclineReasons::MaximumReasons ? m_reasonLabels[row - 1] : nullptr;
}

ImageView *ServiceDeclineReasonCell::reasonIcon(int row) const
{
    return row >= 1 && row <= DeclineReasons::MaximumReasons ? m_reasonIcons[row - 1] : nullptr;
}

// Builds all MaximumReasons rows at once; showReasons later shows as many as there are reasons, so
// no row widget is created or deleted when the cell is reused.
void ServiceDeclineReasonCell::buildViews()
{
    auto *outer = new QVBoxLayout(contentView());
    outer->setContentsMargins(0, 6, 0, 6);
    m_cellContainerView = new QWidget(contentView());
    m_cellContainerView->setObjectName(QStringLiteral("cellContainerView"));
    outer->addWidget(m_cellContainerView);
    auto *card = new QVBoxLayout(m_cellContainerView);
    card->setContentsMargins(0, 0, 0, 8);
    card->setSpacing(4);

    m_serviceTopView = new QWidget(m_cellContainerView);
    m_serviceTopView->setObjectName(QStringLiteral("serviceTopView"));
    m_serviceTopView->setFixedHeight(40);
    auto *strip = new QHBoxLayout(m_serviceTopView);
    strip->setContentsMargins(10, 0, 10, 0);
    m_serviceIcon = new ImageView(m_serviceTopView);
    m_serviceIcon->setObjectName(QStringLiteral("serviceIcon"));
    m_serviceIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_serviceIcon->setFixedSize(24, 24);
    m_serviceLabel = makeLabel(m_serviceTopView, QStringLiteral("serviceLabel"));
    strip->addWidget(m_serviceIcon);
    strip->addWidget(m_serviceLabel, 1);
    card->addWidget(m_serviceTopView);

    m_instructionsLabel = makeLabel(m_cellContainerView, QStringLiteral("instructionsLabel"));
    card->addWidget(m_instructionsLabel);

    m_topStackViewForProofs = new QWidget(m_cellContainerView);
    m_topStackViewForProofs->setObjectName(QStringLiteral("topStackViewForProofs"));
    auto *proofs = new QHBoxLayout(m_topStackViewForProofs);
    proofs->setContentsMargins(10, 0, 10, 0);
    // Side 1 is the front proof and side 2 the back one; setupProof and the tap handlers use the
    // same numbers.
    for (int side = 1; side <= 2; ++side) {
        auto *tile = new QWidget(m_topStackViewForProofs);
        tile->setObjectName(side == 1 ? QStringLiteral("fProofTopView") : QStringLiteral("bproofTopView"));
        auto *tileLayout = new QVBoxLayout(tile);
        QLabel *label = makeLabel(tile, side == 1 ? QStringLiteral("fProofLabel") : QStringLiteral("bProoflabel"));
        auto *image = new ImageView(tile);
        image->setObjectName(side == 1 ? QStringLiteral("imageView1") : QStringLiteral("imageView2"));
        image->setContentMode(ImageView::ContentMode::ScaleAspectFill);
        auto *loader = new ActivityIndicatorView(image);
        loader->setObjectName(side == 1 ? QStringLiteral("image1Loader") : QStringLiteral("image2Loader"));
        loader->hide();
        tileLayout->addWidget(label);
        tileLayout->addWidget(image, 1);
        proofs->addWidget(tile);
        // The tap is connected from the start, but openProofZoom ignores it until a picture has
        // arrived.
        new TapGestureRecognizer(image, [this, side](GestureRecognizer &) {
            if (side == 1)
                openFrontProofZoom();
            else
                openBackProofZoom();
        });
        (side == 1 ? m_fProofTopView : m_bProofTopView) = tile;
        (side == 1 ? m_fProofLabel : m_bProofLabel) = label;
        (side == 1 ? m_imageView1 : m_imageView2) = image;
        (side == 1 ? m_image1Loader : m_image2Loader) = loader;
    }
    m_topStackViewForProofs->hide();
    card->addWidget(m_topStackViewForProofs);

    for (int row = 0; row < DeclineReasons::MaximumReasons; ++row) {
        auto *view = new QWidget(m_cellContainerView);
        view->setObjectName(QStringLiteral("reasonTopView%1").arg(row + 1));
        auto *rowLayout = new QHBoxLayout(view);
        rowLayout->setContentsMargins(10, 2, 10, 2);
        auto *icon = new ImageView(view);
        icon->setObjectName(QStringLiteral("reasonIcon%1").arg(row + 1));
        icon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
        icon->setFixedSize(12, 12);
        QLabel *label = makeLabel(view, QStringLiteral("reasonLabel%1").arg(row + 1));
        // Plain text, so that markup characters in a reason are shown as typed; showReasons
        // switches to rich text only for a reason with a head, and escapes its parts.
        label->setTextFormat(Qt::PlainText);
        // Top alignment keeps the bullet beside the first line of a wrapped reason.
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        rowLayout->addWidget(label, 1);
        m_reasonTopViews[row] = view;
        m_reasonLabels[row] = label;
        m_reasonIcons[row] = icon;
        card->addWidget(view);
    }
}

// Needed before each refill: a cell that showed two reasons and now gets one would otherwise keep
// the old second row.
void ServiceDeclineReasonCell::hideAllReasons()
{
    for (QWidget *view : m_reasonTopViews)
        view->hide();
}

void ServiceDeclineReasonCell::configure(
    const RetryServiceModel &service, DeclinedProofSource *source, bool isMLRetry, double width)
{
    // Not owned; it is used again when a proof is tapped later, so it has to outlive the taps on
    // this cell.
    m_source = source;
    hideAllReasons();

    // Bullets point the other way for right-to-left languages (set on every configuration,
    // so a reused cell does not keep an earlier direction).
    // The arrow belongs to the automatic retry; the other modes list the reasons with dots.
    const QImage bullet = isMLRetry ? retryReasonArrowImage.value_or(QImage())
                                    : BundleImages::image(QStringLiteral("reasonBullet"), QSizeF(12, 12), 3.0);
    // An unset retryReasonArrowImage gives a null image, which stays null when rotated and leaves
    // the rows without a bullet.
    for (ImageView *icon : m_reasonIcons)
        icon->setImage(rightToLeft() ? bullet.transformed(QTransform().rotate(180)) : bullet);

    ViewLayer *cardLayer = ViewLayer::of(m_cellContainerView);
    if (isMLRetry) {
        m_instructionsLabel->setText(phraseText(QStringLiteral("1339")));
        m_instructionsLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 14));
        m_instructionsLabel->setAlignment(languageAlignment());
        setWindowTextColour(m_instructionsLabel, secondaryHeadingColor);
        m_instructionsLabel->show();
        cardLayer->setBorderWidth(0);
    } else {
        m_instructionsLabel->hide();
        cardLayer->setBorderColor(strokeColor.value_or(QColor(Qt::lightGray)));
        cardLayer->setBorderWidth(1);
        cardLayer->setCornerRadius(10);
        cardLayer->setMasksToBounds(true);
    }
    m_serviceTopView->setFixedHeight(isMLRetry ? 0 : 40);
    m_serviceTopView->setVisible(!isMLRetry);

    // Proofs only on the retry screen, for a picture proof the service named.
    if (m_source && !m_source->frontProofAddress().isEmpty() && proofModeImageOnly()) {
        // The height is half the given width, cut to a whole number: 320 gives 160, and 321 also
        // gives 160.
        const int square = int(width * 0.5);
        m_topStackViewForProofs->show();
        setupProof(1);
        // Called even without a back proof, to clear the picture and spinner of an earlier row.
        setupProof(2);
        for (QLabel *label : { m_fProofLabel, m_bProofLabel }) {
            label->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 15));
            setWindowTextColour(label, primaryHeadingColor);
        }
        m_fProofLabel->setText(m_source->instructionsText());
        m_bProofLabel->setText(phraseText(QStringLiteral("1111")));
        m_imageView1->setFixedHeight(square);
        m_imageView2->setFixedHeight(square);
    } else {
        m_topStackViewForProofs->hide();
        // A download still running would show the proof area again from its callback, so hiding
        // the area is not enough and both are cancelled. Clearing the kept images makes later taps
        // do nothing.
        ImageDownloader::shared().cancel(m_imageView1);
        ImageDownloader::shared().cancel(m_imageView2);
        m_imageView1->setImage(QImage());
        m_imageView2->setImage(QImage());
        m_fProofImage = QImage();
        m_bProofImage = QImage();
    }

    m_service = service;
    const QImage icon = BundleImages::image(service.key, QSizeF(24, 24), 3.0);
    m_serviceIcon->setImage(icon);
    // Tinting applies only with a configured iconColor; otherwise a reused icon goes back to its
    // own colours.
    m_serviceIcon->setTemplate(iconColor.has_value());
    if (iconColor)
        m_serviceIcon->setTintColor(*iconColor);
    m_serviceLabel->setText(phraseText(serviceTitlePhraseId(service.key)));
    cardLayer->setBackgroundColor(baseBackgroundColor.value_or(QColor(Qt::white)));
    ViewLayer::of(m_serviceTopView)->setBackgroundColor(themeLightColor.value_or(QColor(0xf2, 0xf2, 0xf7)));
    setWindowTextColour(m_serviceLabel, primaryHeadingColor);
    m_serviceLabel->setAlignment(languageAlignment());
    m_serviceLabel->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 18));
    showReasons();
}

void ServiceDeclineReasonCell::showReasons()
{
    if (!m_service)
        return;
    // Reasons beyond MaximumReasons are not shown, since there is no row for them.
    const int count = std::min(int(m_service->reasons.size()), DeclineReasons::MaximumReasons);
    for (int row = 0; row < count; ++row) {
        QLabel *label = m_reasonLabels[row];
        m_reasonTopViews[row]->show();
        setWindowTextColour(label, secondaryHeadingColor);
        const QString text = DeclineReasons::reasonText(m_service->reasons.at(row));
        // A reason without text still keeps its row and shows phrase 3430 instead. The format is
        // set back to plain because the row may have held rich text before.
        if (text.isEmpty()) {
            label->setTextFormat(Qt::PlainText);
            label->setText(phraseText(QStringLiteral("3430")));
            label->setAlignment(languageAlignment());
        } else {
            const DeclineReasons::Parts parts = DeclineReasons::split(text);
            if (parts.head.isEmpty()) {
                label->setTextFormat(Qt::PlainText);
                label->setText(parts.tail);
            } else {
                // The head in the semi-bold face, the tail in the label's own.
                label->setTextFormat(Qt::RichText);
                // Both parts are escaped because the label now reads markup: an angle bracket or
                // ampersand in a reason is then shown as typed instead of being taken for a tag.
                label->setText(QStringLiteral("<span style=\"font-family:'Exo'; font-weight:600\">")
                    + parts.head.toHtmlEscaped() + QStringLiteral("</span>") + parts.tail.toHtmlEscaped());
            }
        }
        // Set for every variant; the span names a family and weight but no size, so the head also
        // comes out at 15.
        label->setFont(bundleFont(QStringLiteral("Exo-Light"), 15));
    }
}

// Puts one side back to blank, then starts its download if the address is usable. The front tile
// gets its background even without an address, the back tile only with one.
void ServiceDeclineReasonCell::setupProof(int side)
{
    QWidget *tile = side == 1 ? m_fProofTopView : m_bProofTopView;
    ImageView *image = side == 1 ? m_imageView1 : m_imageView2;
    ActivityIndicatorView *loader = side == 1 ? m_image1Loader : m_image2Loader;
    QImage &kept = side == 1 ? m_fProofImage : m_bProofImage;
    const QString address
        = m_source ? (side == 1 ? m_source->frontProofAddress() : m_source->backProofAddress()) : QString();

    // A new row: whatever the earlier row was loading is dropped, and its picture goes.
    ImageDownloader::shared().cancel(image);
    image->setImage(QImage());
    kept = QImage();
    if (side == 1 || !address.isEmpty())
        ViewLayer::of(tile)->setBackgroundColor(cardBackgroundColor.value_or(QColor(Qt::white)));
    if (address.isEmpty()) {
        loader->stopAnimating();
        loader->hide();
        return;
    }
    loader->show();
    if (side == 1)
        m_fProofLabel->setVisible(captionShown());
    ViewLayer *tileLayer = ViewLayer::of(tile);
    tileLayer->setCornerRadius(10);
    tileLayer->setBorderColor(strokeColor.value_or(QColor(Qt::lightGray)));
    tileLayer->setBorderWidth(1);
    ViewLayer::of(image)->setCornerRadius(10);
    loader->startAnimating();
    const QUrl url(address);
    // QUrl accepts a relative text such as photos/front.jpg as valid, so the scheme is tested as
    // well; such an address stops the spinner and loads nothing.
    if (!url.isValid() || url.scheme().isEmpty()) {
        loader->stopAnimating();
        loader->hide();
        return;
    }
    ImageDownloader::shared().load(
        image, url, [this, side, tile, image, loader](const QImage &picture, const QString &) {
            loader->stopAnimating();
            loader->hide();
            if (picture.isNull())
                return;
            tile->show();
            m_topStackViewForProofs->show();
            // The view gets the picture for display and the member keeps it for the zoom, so both
            // are set together.
            image->setImage(picture);
            (side == 1 ? m_fProofImage : m_bProofImage) = picture;
        });
}

void ServiceDeclineReasonCell::openFrontProofZoom()
{
    openProofZoom(m_fProofImage);
}

void ServiceDeclineReasonCell::openBackProofZoom()
{
    openProofZoom(m_bProofImage);
}

// Encodes the kept picture as JPEG and passes it on as Base64 text; the view model hands it to its
// router, which pushes the zoom. A missing picture, source or encoding ends the tap quietly.
void ServiceDeclineReasonCell::openProofZoom(const QImage &image)
{
    if (image.isNull() || !m_source)
        return;
    const QByteArray jpeg = ImageTools::jpegData(image, 1.0);
    if (jpeg.isEmpty())
        return;
    m_source->openProofZoom(ImageTools::base64(jpeg));
}

} // namespace NimbraPro
