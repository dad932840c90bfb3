// The window over the camera picture: the document rectangle or the face oval, its border
// colours, the oval's two sizes, and the crop of the current frame to the window.

#include "CaptureOverlayView.h"
#include "FittedCameraFrame.h"
#include "ProofCapturingViewController.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewProperties.h"

#include <QPushButton>

namespace NimbraPro {

namespace {

QRectF viewRect(const QWidget *view)
{
    return QRectF(0, 0, view->width(), view->height());
}

} // namespace

// The hole, the bracket view and both crop rectangles come from one documentWindow result, so the
// frame the user sees and the area cropped later stay in step. Calling this again replaces the
// earlier bracket view.
void ProofCapturingViewController::drawRectangleOverlay()
{
    m_viewModel->isOverlaysAdded = true;
    // The alpha comes to 242 of 255 (0.95 * 255 = 242.25, cut to an int), so very little of the
    // picture shows outside the hole.
    cameraOverlayView->setDimColor(QColor(0, 0, 0, int(0.95 * 255)));
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    const bool passport = service && service->verificationDocType == DocumentType::passport;
    const QRectF view = viewRect(this);
    const CaptureGeometry::WindowRects rects = CaptureGeometry::documentWindow(view, passport);
    cameraOverlayView->setHole(CaptureGeometry::documentHolePath(rects.window));
    cameraOverlayView->setOval(std::nullopt);
    if (rectAngleView)
        rectAngleView->deleteLater();
    rectAngleView = new BracketsBorderView(rects.window.toAlignedRect(), this);
    rectAngleView->updateBorderPath();
    setViewTag(rectAngleView, BracketsBorderView::Tag);
    rectAngleView->hide();
    capturedRect = rects.captured;
    bufferedRect = rects.buffered;
    // The brackets stay hidden until this queued step. rectAngleView is tested again because it
    // may have been cleared between the queueing and the run.
    MainQueue::async(this, [this] {
        if (!rectAngleView)
            return;
        NimbraPro::setAccessibilityIdentifier(rectAngleView, QStringLiteral("rectangleViewCamera"));
        rectAngleView->show();
        rectAngleView->raise();
        attachOverlay();
    });
}

// Video-only capture starts with the large oval; image mode, and a mode that is not set, start
// with the small one. applyOval also sets the crop rectangles, so it has to run before the queued
// attachOverlay places labels by them.
void ProofCapturingViewController::drawFaceOvalOverlay()
{
    m_viewModel->isOverlaysAdded = true;
    cameraOverlayView->setDimColor(QColor(0, 0, 0, int(0.95 * 255)));
    const QRectF view = viewRect(this);
    const QRectF oval = m_viewModel->proofSelectionMode == VerificationModeType::videoOnly
        ? CaptureGeometry::largeOvalRect(view)
        : CaptureGeometry::smallOvalRect(view);
    NimbraPro::setAccessibilityIdentifier(cameraOverlayView, QStringLiteral("faceOvalViewCamera"));
    cameraOverlayView->setOvalColor(idleColor());
    cameraOverlayView->setOvalDashPattern({ 10, 0 });
    applyOval(oval, false);
    if (captureButton)
        captureButton->hide();
    MainQueue::async(this, [this] { attachOverlay(); });
}

// Layout comes first because positionInstructionLabels reads the geometry of the top bar and the
// label view, which would otherwise be stale.
void ProofCapturingViewController::attachOverlay()
{
    layoutIfNeeded();
    showPoweredByFooter();
    positionInstructionLabels();
}

// The crop rectangles take the final size at once, even when the drawn oval is still growing or
// shrinking. A frame cropped during the animation is therefore cut to the target oval, not to the
// one on screen at that moment.
void ProofCapturingViewController::applyOval(const QRectF &oval, bool animated)
{
    const CaptureGeometry::WindowRects rects = CaptureGeometry::ovalWindow(viewRect(this), oval);
    capturedRect = rects.captured;
    bufferedRect = rects.buffered;
    // A running animation is stopped before the current oval is read. Left running, its later
    // steps would overwrite the new size, and the start rectangle would be out of date.
    if (m_ovalAnimation)
        m_ovalAnimation->stop(false);
    const std::optional<QRectF> from = cameraOverlayView->oval();
    // With no oval drawn yet there is nothing to animate from, so the new one is set directly even
    // when animation was asked for.
    if (!animated || !from) {
        cameraOverlayView->setOval(oval);
        cameraOverlayView->setHole(CaptureGeometry::ovalPath(oval));
        return;
    }
    // The animation step holds a guarded pointer because the overlay can be destroyed before the
    // last step runs.
    QPointer<CaptureOverlayView> overlay = cameraOverlayView;
    const QRectF start = *from;
    m_ovalAnimation = ViewAnimation::animate(
        CaptureGeometry::ovalAnimationSeconds, 0, {}, overlay, [overlay, start, oval](double progress) {
            if (!overlay)
                return;
            const QRectF now = CaptureGeometry::interpolatedRect(start, oval, progress);
            overlay->setOval(now);
            overlay->setHole(CaptureGeometry::ovalPath(now));
        });
}

// The bracket view is found by its tag among the direct children, and the search ends at the first
// match.
void ProofCapturingViewController::setRectangleBorderColor(const QColor &color)
{
    MainQueue::async(this, [this, color] {
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (viewTag(child) != BracketsBorderView::Tag)
                continue;
            // The same view repaints in the new colour, so rectAngleView stays valid.
            if (auto *border = qobject_cast<BracketsBorderView *>(child)) {
                border->setLineColor(color);
                border->updateBorderPath();
            }
            return;
        }
    });
}

// Whether an oval exists is tested inside the queued step, so an oval removed in the meantime is
// not recoloured. The pattern is a dash of 10 with a gap of 0, which draws an unbroken line.
void ProofCapturingViewController::setOvalBorderColor(const QColor &color)
{
    MainQueue::async(this, [this, color] {
        if (!hasOval())
            return;
        cameraOverlayView->setOvalDashPattern({ 10, 0 });
        cameraOverlayView->setOvalColor(color);
    });
}

void ProofCapturingViewController::setOverlayBorderColor(const QColor &color)
{
    if (isFaceKind())
        setOvalBorderColor(color);
    else
        setRectangleBorderColor(color);
}

void ProofCapturingViewController::resetOvalDashPattern()
{
    if (!hasOval())
        return;
    MainQueue::async(this, [this] {
        if (cameraOverlayView)
            cameraOverlayView->setOvalDashPattern({ 10, 0 });
    });
}

// The best frame so far was judged against the old oval, so it is dropped before the size changes.
// The prompt, the feedback labels and that frame are dealt with even when there is no oval.
void ProofCapturingViewController::increaseOvalSize(bool skipIndicator)
{
    showOvalGrowthPrompt();
    removeFeedbackLabels();
    bestAutoCaptureFrame.reset();
    // Queued so that it runs after applyOval below has stored the new capturedRect, which the
    // label position depends on.
    MainQueue::async(this, [this] { positionInstructionLabels(); });
    if (!hasOval())
        return;
    applyOval(CaptureGeometry::largeOvalRect(viewRect(this)), true);
    if (!skipIndicator)
        MainQueue::async(this, [this] { showAutoCapturingIndicatorBelowOval(); });
}

void ProofCapturingViewController::decreaseOvalSize()
{
    removeFeedbackLabels();
    bestAutoCaptureFrame.reset();
    if (!hasOval())
        return;
    applyOval(CaptureGeometry::smallOvalRect(viewRect(this)), true);
    MainQueue::async(this, [this] {
        showAutoCapturingIndicatorBelowOval();
        positionInstructionLabels();
    });
}

// Unlike decreaseOvalSize this jumps to the small oval without animation, and places the indicator
// and labels straight away, since applyOval has already updated capturedRect.
void ProofCapturingViewController::resetOvalToSmallSize()
{
    removeFeedbackLabels();
    bestAutoCaptureFrame.reset();
    if (!hasOval())
        return;
    applyOval(CaptureGeometry::smallOvalRect(viewRect(this)), false);
    showAutoCapturingIndicatorBelowOval();
    positionInstructionLabels();
}

void ProofCapturingViewController::cropCapturedFrame()
{
    // Only the camera's frame is taken (shared, not copied); what is sent is cut from it, and
    // the fitted picture and its window are drawn only when a frame is handed over.
    CameraSource *source = cameraSource();
    // Without a source the frame becomes a null image, which also clears the crop rectangle below.
    // Both derived pictures are emptied so that none from an earlier frame remains beside the new
    // one.
    cameraImage = source ? source->latestFrame().latest() : QImage();
    originalImage = QImage();
    croppedImage = QImage();
    cameraCropRect
        = cameraImage.isNull() ? std::nullopt : CaptureGeometry::normalizedCropRect(capturedRect, viewRect(this));
}

// Builds the pictures from what cropCapturedFrame stored. A null frame leaves both empty; a frame
// without a crop rectangle gives the fitted picture alone.
void ProofCapturingViewController::renderCapturedFrame()
{
    const FittedCameraFrame frame(cameraImage, size(), renderScale());
    if (frame.isNull()) {
        originalImage = QImage();
        croppedImage = QImage();
        return;
    }
    originalImage = frame.fitted();
    croppedImage = QImage();
    if (!cameraCropRect)
        return;
    // The crop is worked out in points, so the pixel size is divided by the scale first: 1170
    // pixels at scale 3 are 390 points.
    const QSizeF points = QSizeF(frame.fittedPixels()) / frame.scale();
    croppedImage = frame.pixels(CaptureGeometry::pixelCropRect(*cameraCropRect, points, frame.scale()));
    if (!croppedImage.isNull())
        croppedImage.setDevicePixelRatio(frame.scale());
}

void ProofCapturingViewController::releaseFrames()
{
    bestAutoCaptureFrame.reset();
    cameraImage = QImage();
    cameraCropRect.reset();
    originalImage = QImage();
    croppedImage = QImage();
    m_frameCanvas.release();
    // Its samples are whole camera frames; a screen that has gone starts again when it shows.
    m_staticFrameCheck->reset();
}

// The bracket view takes precedence over the oval, and with neither the label sits 5 below the top
// bar. For example, brackets starting at y 300 and a label 60 high give 300 - 60 - 20 = 220.
void ProofCapturingViewController::positionInstructionLabels()
{
    if (!instructionsTopView || !backButtonTopView)
        return;
    const double h = instructionsTopView->height();
    const double topBarBottom = backButtonTopView->geometry().y() + backButtonTopView->height();
    double top = topBarBottom + 5;
    if (rectAngleView) {
        top = rectAngleView->geometry().y() - h - 20;
    } else if (capturedRect && hasOval()) {
        const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
        // For a face the label's top is a fixed distance above the oval, whatever its own height.
        // Otherwise it stays 5 below the bar if it fits: with the bar ending at 100, height 60 and
        // the oval at 250, 160 is less than 250 and the top is 105.
        if (isFaceKind())
            top = r.top() - (ScreenTraits::current().bottomInset ? 175 : 130);
        else
            top = topBarBottom + h >= r.top() ? r.top() - h - 5 : topBarBottom + 5;
    }
    instructionsTopView->move(instructionsTopView->x(), int(top));
}

} // namespace NimbraPro
