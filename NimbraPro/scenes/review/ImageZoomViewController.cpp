/*
 * Shows one picture on black and lets the user magnify it. Loading builds the views and starts a
 * worker that decodes the picture, which reaches the image view whenever it is ready, whatever the
 * layout or zoom is by then. Magnifying means resizing the image view to the viewport size times
 * m_zoomScale and then moving the scroll bars, in that order, because the scroll ranges come from
 * the new size. Pinches go through setZoomScale, double taps and the opening zoom through
 * toggleZoom. Offsets are in magnified coordinates, zoom targets in coordinates at scale 1.
 */
#include "ImageZoomViewController.h"

#include "ProofConversion.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/ImageTools.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/PinchGestureRecognizer.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/ControlNames.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {
constexpr int BackArrowSide = 24;
} // namespace

// Any scale above the minimum counts as magnified, so 1.2 goes back to 1.0 and not on to 3.0. At
// scale 1 in a 300 by 600 frame, a tap at (150, 300) gives a 100 by 200 rectangle at (100, 200). A
// tap at (0, 0) gives one that starts at (-50, -100), outside the content; the scroll bars later
// hold that at the edge.
QRectF zoomToggleRect(
    double currentScale, double minimumScale, double maximumScale, const QSizeF &frame, const QPointF &point)
{
    const double target = currentScale > minimumScale ? minimumScale : maximumScale;
    const QSizeF size(frame.width() / target, frame.height() / target);
    return QRectF(QPointF(point.x() - 0.5 * size.width(), point.y() - 0.5 * size.height()), size);
}

ImageZoomViewController::ImageZoomViewController(std::unique_ptr<ImageZoomViewModelImpl> viewModel, QWidget *parent)
    : ViewController(parent)
    , m_viewModel(std::move(viewModel))
{
    KeyboardCover::setEscapeAction(this, [this] { backAction(); });
    setObjectName(QStringLiteral("ImageZoomViewController"));
}

ImageZoomViewController::~ImageZoomViewController() = default;

void ImageZoomViewController::viewDidLoad()
{
    buildViews();
    decodeImage();
}

void ImageZoomViewController::buildViews()
{
    // A plain child widget paints its palette background only when auto-fill is on; without it the
    // black set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, safeAreaInsets().top(), 0, safeAreaInsets().bottom());
    layout->setSpacing(0);

    // The kit's back arrow tinted with the theme colour: a glyph would send the first opening
    // through a search of the system's fonts, the kit's own font having no arrow.
    m_backButton = new QPushButton(this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFlat(true);
    m_backButton->setFixedSize(44, 44);
    m_backImage = new ImageView(
        AppAssetsConfiguration::bundleImage(QStringLiteral("backChevron")).at(QSizeF(BackArrowSide, BackArrowSide)),
        m_backButton);
    m_backImage->setObjectName(QStringLiteral("backImage"));
    m_backImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backImage->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_backImage->setTemplate(true);
    m_backImage->setTintColor(themeColor.value_or(QColor("#539FF9")));
    // Centres the arrow in the button: (44 - 24) / 2 puts it at (10, 10).
    m_backImage->setGeometry(
        QRect(QPoint(0, 0), QSize(BackArrowSide, BackArrowSide))
            .translated((m_backButton->width() - BackArrowSide) / 2, (m_backButton->height() - BackArrowSide) / 2));
    connect(m_backButton, &QPushButton::clicked, this, &ImageZoomViewController::backAction);
    m_backButton->setAccessibleName(ControlNames::back());
    layout->addWidget(m_backButton, 0, Qt::AlignLeft);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("imageScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The image view is sized by this class. A resizable widget would be fitted to the viewport by
    // the scroll area, which would undo the magnification.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAlignment(Qt::AlignCenter);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_imageView = new ImageView;
    m_imageView->setObjectName(QStringLiteral("imageViewToZoom"));
    m_imageView->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    m_scrollView->setWidget(m_imageView);
    m_scrollView->viewport()->installEventFilter(this);
    layout->addWidget(m_scrollView, 1);

    // At scale 3, a tap at (300, 600) on the enlarged image view is the point (100, 200) that
    // toggleZoom expects.
    m_doubleTap = new TapGestureRecognizer(m_imageView, [this](GestureRecognizer &gesture) {
        // The tap in the image's own coordinates, at scale 1.
        toggleZoom(gesture.location() / m_zoomScale);
    });
    m_doubleTap->setNumberOfTapsRequired(2);
    m_pinch = new PinchGestureRecognizer(m_scrollView->viewport(), [this](GestureRecognizer &gesture) {
        auto &pinch = static_cast<PinchGestureRecognizer &>(gesture);
        // The scale is remembered at the start and multiplied by the pinch's factor on each
        // update: a pinch begun at 2.0 with a factor of 1.25 gives 2.5. Multiplying the running
        // m_zoomScale would apply the factor again with each event.
        if (pinch.state() == GestureRecognizer::State::Began)
            m_pinchStartScale = m_zoomScale;
        setZoomScale(m_pinchStartScale * pinch.scale(), pinch.location());
    });
}

QSize ImageZoomViewController::decodedSizeLimit()
{
    const DeviceProfile device = DeviceProfile::current();
    // For a 400 by 800 screen with a render scale of 2, the limit is 2400 by 4800 pixels.
    return (QSizeF(device.size()) * device.renderScale * maximumZoomScale).toSize();
}

// Base64 text takes precedence over the proof when both are given. With neither, the method
// returns before the spinner starts and the view stays black.
void ImageZoomViewController::decodeImage()
{
    // A photo takes far longer than a frame to decode: a worker does it over a snapshot while
    // the screen shows a spinner, and only as many pixels as the most magnified view shows.
    const QSize fitInto = decodedSizeLimit();
    std::function<QImage()> work;
    if (m_viewModel->imagebase64) {
        work = [encoded = *m_viewModel->imagebase64, fitInto] {
            // Line breaks and other characters outside the alphabet are skipped.
            return PictureDecoder::decode(QByteArray::fromBase64(encoded.toLatin1()), fitInto).image;
        };
    } else if (m_viewModel->selectedProofModel) {
        const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
        // The proof, the service value and the capture flag are copied here, before the worker
        // starts, so the worker reads neither the view model nor the shared configuration. A
        // missing current service is passed on as no value.
        work = [snapshot = *m_viewModel->selectedProofModel, service = service ? service->service : std::nullopt,
                   isAutoCapture = m_viewModel->isAutoCapture,
                   fitInto] { return ProofConversion::previewImage(&snapshot, service, isAutoCapture, true, fitInto); };
    } else {
        return;
    }
    m_decoding = true;
    if (!m_busy)
        m_busy = new BusyOverlay(this);
    m_busy->begin();
    // The last closure ends the spinner begun above whatever the decoder returned, as the image is
    // handed on without a test.
    Background::run(this, std::move(work), [this](QImage image) {
        m_decoding = false;
        m_busy->end();
        m_imageView->setImage(image);
    });
}

void ImageZoomViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Called before the two lines below overwrite the screen id and opening time, so it still runs
    // with the earlier values.
    sendScreenLog();
    currentScreenId = objectName();
    screenOpenTime = Clock::nowMs();
}

void ImageZoomViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    layoutContent();
    // Waits for a viewport with a size: zoomToRect returns early on an empty one, and the single
    // opening zoom would be used up without effect. The flag is also set when the zoom is skipped
    // for Base64 or NFC pictures, so later layouts never start it.
    if (!m_openingZoomDone && !m_scrollView->viewport()->size().isEmpty()) {
        m_openingZoomDone = true;
        if (!m_viewModel->imagebase64 && !m_viewModel->isFromNFC)
            toggleZoom(QRectF(QPointF(0, 0), QSizeF(m_scrollView->viewport()->size())).center());
    }
}

bool ImageZoomViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport can change size by itself, so its resize is watched too. The event still goes
    // on to the base class and is not consumed here.
    if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        layoutContent();
    return ViewController::eventFilter(watched, event);
}

void ImageZoomViewController::layoutContent()
{
    // The same part of the image stays in view when the frame changes size.
    const QSizeF frame = m_scrollView->viewport()->size();
    QPointF offset = contentOffset();
    // The offset grows with the frame: at x = 50 in a 300 wide frame, it becomes 100 when the
    // frame is 600 wide. On the first layout there is no earlier frame to divide by, so the offset
    // is kept as it is.
    if (!m_laidOutFrame.isEmpty() && !frame.isEmpty())
        offset = QPointF(
            offset.x() * frame.width() / m_laidOutFrame.width(), offset.y() * frame.height() / m_laidOutFrame.height());
    m_laidOutFrame = frame;
    m_imageView->resize((frame * m_zoomScale).toSize());
    scrollTo(offset);
}

void ImageZoomViewController::scrollTo(const QPointF &offset)
{
    // The scroll area learns the new content size later; the ranges are set here at once.
    const QSize content = m_imageView->size();
    const QSize frame = m_scrollView->viewport()->size();
    QScrollBar *horizontal = m_scrollView->horizontalScrollBar();
    QScrollBar *vertical = m_scrollView->verticalScrollBar();
    // Content 900 wide in a 300 wide frame can scroll from 0 to 600; content no wider than the
    // frame cannot scroll. The ranges have to be set before the values, because a scroll bar
    // clamps its value to the range it has at that moment.
    horizontal->setRange(0, qMax(0, content.width() - frame.width()));
    vertical->setRange(0, qMax(0, content.height() - frame.height()));
    horizontal->setValue(qRound(offset.x()));
    vertical->setValue(qRound(offset.y()));
}

QPointF ImageZoomViewController::contentOffset() const
{
    return QPointF(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
}

void ImageZoomViewController::setZoomScale(double scale, const QPointF &anchor)
{
    // The point under `anchor` (viewport coordinates) stays where it is.
    const double clamped = std::clamp(scale, minimumZoomScale, maximumZoomScale);
    // Has to be worked out before m_zoomScale changes, as it turns the anchor into scale-1
    // coordinates with the old scale. Going from 1 to 2 with offset 0 and anchor 100, the content
    // point is 100 and the new offset is 100 * 2 - 100 = 100.
    const QPointF contentPoint = (contentOffset() + anchor) / m_zoomScale;
    m_zoomScale = clamped;
    const QSizeF frame = m_scrollView->viewport()->size();
    m_imageView->resize((frame * m_zoomScale).toSize());
    const QPointF offset = contentPoint * m_zoomScale - anchor;
    scrollTo(offset);
}

void ImageZoomViewController::zoomToRect(const QRectF &rect)
{
    const QSizeF frame = m_scrollView->viewport()->size();
    // An empty rectangle or viewport gives no usable ratio, so the scale and the position stay as
    // they are.
    if (rect.isEmpty() || frame.isEmpty())
        return;
    // The smaller ratio is taken so that both sides fit. In a 300 by 600 viewport, a 100 by 300
    // rectangle gives ratios of 3 and 2, so the scale is 2, and a corner at (50, 100) scrolls to
    // (100, 200).
    m_zoomScale = std::clamp(
        std::min(frame.width() / rect.width(), frame.height() / rect.height()), minimumZoomScale, maximumZoomScale);
    m_imageView->resize((frame * m_zoomScale).toSize());
    const QPointF offset = rect.topLeft() * m_zoomScale;
    scrollTo(offset);
}

void ImageZoomViewController::toggleZoom(const QPointF &point)
{
    zoomToRect(zoomToggleRect(
        m_zoomScale, minimumZoomScale, maximumZoomScale, QSizeF(m_scrollView->viewport()->size()), point));
}

void ImageZoomViewController::backAction()
{
    // Without a navigation controller there is nothing to pop, and the call does nothing.
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(false);
}

} // namespace NimbraPro
