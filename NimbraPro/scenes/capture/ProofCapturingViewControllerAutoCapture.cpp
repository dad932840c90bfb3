// Automatic capture on the screen: the one-second tick with its hints and time-out, the
// document countdown, the frames sent to the auto-capture service and the frame server, and
// the indicator and notices placed around the window.

#include "AutoCaptureMessages.h"
#include "CaptureOverlayView.h"
#include "FittedCameraFrame.h"
#include "ProofCapturingViewController.h"
#include "TriangleView.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/BracketsBorderView.h"
#include "NimbraPro/platform/CaptureGeometry.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewAnimation.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/server/SocketManagerNSServer.h"
#include "NimbraPro/uikit/InsetsLabel.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <optional>

namespace NimbraPro {

namespace {

bool bottomInset()
{
    return ScreenTraits::current().bottomInset;
}

// Looks at direct children only, so a widget nested inside a tagged container is not matched
// itself.
void removeChildrenTagged(QWidget *parent, std::initializer_list<int> tags)
{
    if (!parent)
        return;
    for (QWidget *child : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const int tag = viewTag(child);
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            continue;
        // deleteLater leaves the child in place until the event loop runs. Clearing the tag now
        // keeps a lookup by tag, such as updateFeedbackLabel, from picking up a widget about to
        // go.
        setViewTag(child, 0);
        child->hide();
        child->deleteLater();
    }
}

} // namespace

// An existing timer ends the call, so calling again neither doubles the ticks nor restarts the
// count.
void ProofCapturingViewController::startAutoCaptureTimer()
{
    // Automatic capture sends frames for analysis: it starts once consent is given.
    if (m_viewModel->proofSelectionMode != VerificationModeType::imageOnly || !m_viewModel->isCameraAllowed
        || !m_viewModel->autoCaptureSupported() || autocaptureTimer || consentDue())
        return;
    QPointer<ProofCapturingViewController> self = this;
    autocaptureTimer = Timer::scheduled(1.0, true, [self](Timer &) {
        if (self)
            self->autoCaptureTick();
    });
}

// Drives automatic capture by the count n, which grows by one per tick: the socket is reconnected
// at 1 and from 5 on, the manual hint comes at 15, 30 and 50, and the attempt is given up at 60.
void ProofCapturingViewController::autoCaptureTick()
{
    const int n = counterForTimer;
    m_viewModel->autoCaptureTimer = n;
    if (n == 1 || n >= 5)
        reconnectAutoCaptureSocket();
    if (n == 15) {
        // updateCaptureButtonForMotion reads this flag; from here on it no longer treats the
        // screen as waiting for automatic capture alone.
        showedManualCapture = true;
        if (!m_viewModel->isVideoCamera && captureButton)
            captureButton->show();
        hideAutoCapturingIndicator();
        showManualCaptureHint(phraseText(QStringLiteral("3385")), 285, 50, true);
    } else if (n == 30) {
        hideAutoCapturingIndicator();
        showManualCaptureHint(phraseText(QStringLiteral("3385")), 285, 50, true);
    } else if (n == 50) {
        showManualCaptureHint(phraseText(QStringLiteral("3385")), 285, 50, true);
    }
    if (n >= 60) {
        setOverlayBorderColor(idleColor());
        autoCaptureStopped = true;
        showManualCaptureHint(phraseText(QStringLiteral("3386")), 350, 45, false);
        if (hasOval() && !m_viewModel->isVideoCamera)
            increaseOvalSize(true);
        SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
        if (socket.isConnected)
            socket.disconnect();
        // When the countdown has already completed, moveNext may still be waiting out its 0.2
        // seconds and needs the best frame, so the frame is dropped only if nothing was captured.
        if (!autoCaptureDone) {
            resetAutoCaptureCountdown();
            bestAutoCaptureFrame.reset();
        }
        counterForTimer = 0;
        stopTimer(autocaptureTimer);
        MainQueue::asyncAfter(2.0, this, [this] {
            removeFeedbackLabels();
            resetOvalDashPattern();
        });
    }
    counterForTimer += 1;
}

void ProofCapturingViewController::showManualCaptureHint(
    const QString &text, double width, double height, bool removeLater)
{
    showManualCaptureToast(text, width, height);
    // The toast bobs: from a second on it eases 15 points up over a second and back down over
    // the next, over and over.
    stopTimer(m_toastBobTimer);
    QPointer<ProofCapturingViewController> self = this;
    constexpr double frame = 1.0 / 30;
    // Shared pointers carry the state from tick to tick. Starting at -1 gives the one-second pause
    // before the first movement.
    auto elapsed = std::make_shared<double>(-1.0);
    auto rest = std::make_shared<std::optional<std::pair<int, int>>>();
    m_toastBobTimer = Timer::scheduled(frame, true, [self, elapsed, rest](Timer &) {
        if (!self || !self->toastCaptureView)
            return;
        *elapsed += frame;
        if (*elapsed < 0)
            return;
        // The rest position is read once, at the first movement. Each move is worked out from it,
        // so rounding does not add up and the toast does not drift.
        if (!*rest)
            *rest = std::pair(self->toastCaptureView->y(), self->triangleView ? self->triangleView->y() : 0);
        // Folds two seconds into a rise and a fall: 0.25 and 1.75 seconds both give phase 0.25,
        // and 1.0 gives the full lift of 15 points.
        double phase = std::fmod(*elapsed, 2.0);
        if (phase > 1.0)
            phase = 2.0 - phase;
        const int lift = int(std::lround(15 * animationCurveValue(AnimationCurve::easeInOut, phase)));
        self->toastCaptureView->move(self->toastCaptureView->x(), (*rest)->first - lift);
        if (self->triangleView)
            self->triangleView->move(self->triangleView->x(), (*rest)->second - lift);
    });
    // The hints at 15, 30 and 50 lie further apart than six seconds, so a removal does not hit the
    // following hint; the one from 50 is due at about 56, before the time-out hint at 60.
    if (removeLater)
        MainQueue::asyncAfter(6.0, this, [this] { removeManualCaptureToast(); });
}

void ProofCapturingViewController::startAutoCaptureCountdown()
{
    m_viewModel->isAutoCaptureCountDownStart = true;
    removeBackSideHint();
    // Takes the 2 left by resetAutoCaptureCountdown down to 1, so the first timer step already
    // completes the countdown.
    counterAutoCaptureCountDown -= 1;
    if (autoCaptureCountdownLabel) {
        autoCaptureCountdownLabel->setText(phraseText(QStringLiteral("3683")));
        setCountdownBackdrop(true);
        setViewAlpha(autoCaptureCountdownLabel, 1);
        autoCaptureCountdownLabel->show();
        autoCaptureCountdownLabel->raise();
    }
    QPointer<ProofCapturingViewController> self = this;
    autoCaptureCountDownTimer = Timer::scheduled(1.0, true, [self](Timer &) {
        if (self)
            self->autoCaptureCountdownStep();
    });
}

void ProofCapturingViewController::autoCaptureCountdownStep()
{
    counterAutoCaptureCountDown -= 1;
    if (counterAutoCaptureCountDown > 0)
        return;
    if (autoCaptureCountdownLabel)
        autoCaptureCountdownLabel->hide();
    // Set before the reset clears the countdown guards. Otherwise a frame arriving in the 0.2
    // seconds before the hand-over could replace the best frame or start another countdown.
    autoCaptureDone = true;
    resetAutoCaptureCountdown();
    finishAutoCapture();
}

// Face capture uses the stored rectangle; other kinds use the geometry of the rectangle view, in
// its parent's coordinates. The result is empty until the one needed exists.
std::optional<QRectF> ProofCapturingViewController::captureFrameRect() const
{
    if (isFaceKind())
        return capturedRect;
    if (rectAngleView)
        return QRectF(rectAngleView->geometry());
    return std::nullopt;
}

// The part of the view that both frame senders cut out, so the two servers are sent the same area.
// Empty until bufferedRect is set.
std::optional<QRectF> ProofCapturingViewController::frameRegion() const
{
    if (!bufferedRect)
        return std::nullopt;
    QRectF region = *bufferedRect;
    // moveTop shifts the copy without changing its size: a region from 200 to 500 becomes 130 to
    // 430. The stored rectangle is left as it was.
    if (bottomInset())
        region.moveTop(region.top() - 70);
    return region;
}

// Sends one numbered frame to the auto-capture service. Without a running auto-capture timer
// nothing is sent, which also ends a retry that comes due after capture has stopped.
void ProofCapturingViewController::sendAutoCaptureFrame()
{
    if (!autocaptureTimer)
        return;
    cropCapturedFrame();
    const std::optional<QRectF> region = frameRegion();
    if (region && cameraImage.isNull()) {
        // The camera has given no frame yet. The next frame is asked for only by a reply, so
        // dropping this one would leave automatic capture waiting until it times out: it is
        // made shortly, once, under the number it would have had.
        if (!m_frameRetryPending) {
            m_frameRetryPending = true;
            QPointer<ProofCapturingViewController> self = this;
            MainQueue::asyncAfter(NoFrameRetrySeconds, this, [self] {
                // A call that found a camera picture in the meantime has cleared the flag, so this
                // retry is dropped instead of sending an extra frame.
                if (!self || !self->m_frameRetryPending)
                    return;
                self->m_frameRetryPending = false;
                self->sendAutoCaptureFrame();
            });
        }
        return;
    }
    m_frameRetryPending = false;
    const int index = indexCounter;
    // The number is used up even if the frame is dropped further down, for an empty cut-out or a
    // closed socket, so the service may see gaps. Only the wait for a first camera picture leaves
    // it unused.
    indexCounter += 1;
    if (!region)
        return;
    // The region of the frame fitted to the view, made from the camera pixels under it.
    const QImage frame = FittedCameraFrame(cameraImage, size(), renderScale()).croppedToPoints(*region, &m_frameCanvas);
    if (frame.isNull())
        return;
    // The face-size test compares the service's face box with the frame it saw: pixels.
    m_viewModel->widthForTheSendingFrame = frame.width();
    m_viewModel->heightForTheSendingFrame = frame.height();
    const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
    AutoCaptureMessages::FrameContext context;
    context.reference = requestReference;
    context.integrityConstant
        = ServiceSettings::shared().value(QString::fromLatin1(ServiceSettings::IntegrityConstant));
    context.index = index;
    if (const ServiceModelPtr &service = ServicesConfiguration::shared().currentService) {
        for (const SupportedTypesModel &type : service->supportedTypes)
            context.supportedTypes << type.supportedTypeText;
    }
    if (selectedCountry && selectedCountry->isoCode)
        context.countryCode = *selectedCountry->isoCode;
    context.currentTime = currentUTCTimestamp();
    SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
    if (!socket.isConnected)
        return;
    // A frame that could not be prepared still goes out as a message, with empty image text.
    socket.write(
        QString::fromUtf8(AutoCaptureMessages::frameMessageText(prepared ? prepared->base64 : QString(), context)));
}

// Sends the same region to the frame server, but from the camera's latest frame rather than
// cameraImage. These frames have no number and no retry: if something is missing, the frame is
// skipped.
void ProofCapturingViewController::sendFrameServerFrame()
{
    if (!autocaptureTimer)
        return;
    CameraSource *source = cameraSource();
    const std::optional<QRectF> region = frameRegion();
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    // The service type is optional and is read further down to name the service, so it is checked
    // here with the rest.
    if (!source || !region || !service || !service->service || width() <= 0)
        return;
    // The frame resized to the view at the screen's scale, then cut to the region: made from
    // the camera pixels under the region alone.
    const QImage frame = FittedCameraFrame(source->latestFrame().latest(), size(), renderScale())
                             .croppedToPoints(*region, &m_frameCanvas);
    if (frame.isNull())
        return;
    const std::optional<AutoCaptureMessages::PreparedFrame> prepared = AutoCaptureMessages::prepareFrame(frame);
    if (!prepared)
        return;
    SocketManagerNSServer::shared().emitCaptureFrame(
        AutoCaptureMessages::frameServerRecord(requestReference, serviceName(*service->service), prepared->base64));
}

// Centres the indicator under the capture rectangle: with the centre at 200 and a width of 120 it
// starts at 140. It sits in a container tagged 331, by which the other indicator methods find it
// again.
void ProofCapturingViewController::showAutoCapturingIndicatorBelowRectangle()
{
    if (!capturedRect || !autoCapturingView || !cameraOverlayView)
        return;
    startAutoCapturingDots();
    const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
    autoCapturingView->show();
    const double x = r.center().x() - 0.5 * autoCapturingView->width();
    const double y = r.bottom() + (bottomInset() ? 15 : 10);
    auto *container = new QWidget(cameraOverlayView);
    container->setGeometry(int(x), int(y), autoCapturingView->width(), autoCapturingView->height());
    setViewTag(container, 331);
    autoCapturingView->setParent(container);
    autoCapturingView->move(0, 0);
    // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
    autoCapturingView->show();
    container->show();
}

void ProofCapturingViewController::showAutoCapturingIndicatorBelowOval()
{
    if (!capturedRect || !autoCapturingView || !cameraOverlayView)
        return;
    startAutoCapturingDots();
    const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
    const double y = bottomInset() ? r.bottom() - 35 : r.bottom() + 10;
    // If an indicator is already in place, its container glides to the new height and keeps its x
    // position; a container is made only when none is found.
    for (QWidget *child : cameraOverlayView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(child) != 331)
            continue;
        QPointer<QWidget> container = child;
        const double from = child->y();
        ViewAnimation::animate(1.2, 0, {}, child, [container, from, y](double progress) {
            // hideAutoCapturingIndicator may delete the container while the animation is still
            // running.
            if (container)
                container->move(container->x(), int(interpolate(from, y, progress)));
        });
        return;
    }
    const double x = r.center().x() - 0.5 * autoCapturingView->width();
    auto *container = new QWidget(cameraOverlayView);
    container->setGeometry(int(x), int(y), autoCapturingView->width(), autoCapturingView->height());
    setViewTag(container, 331);
    autoCapturingView->setParent(container);
    autoCapturingView->move(0, 0);
    container->show();
    autoCapturingView->show();
}

void ProofCapturingViewController::hideAutoCapturingIndicator()
{
    if (autoCapturingView) {
        // The indicator outlives its containers.
        autoCapturingView->hide();
        autoCapturingView->setParent(this);
    }
    // Comes after the indicator has been moved to this view, because Qt deletes a container's
    // children along with it.
    removeChildrenTagged(cameraOverlayView, { 331 });
    stopTimer(dotTimer);
}

// Rewrites the text of a notice already on screen. False means there is none, so the caller knows
// that a label still has to be made.
bool ProofCapturingViewController::updateFeedbackLabel(const QString &text)
{
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (viewTag(child) != 121)
            continue;
        if (auto *label = qobject_cast<QLabel *>(child))
            label->setText(text);
        return true;
    }
    return false;
}

// Goes with feedbackLabelOrigin: a face notice starts at 25 and is 50 narrower than the view, so
// 390 gives 340 with 25 left on both sides. Document notices keep 20 on both sides of the
// rectangle in the same way. Change the two methods together.
int ProofCapturingViewController::feedbackLabelWidth() const
{
    if (isFaceKind())
        return int(width() - 50);
    return capturedRect ? int(capturedRect->width() - 40) : int(width() - 40);
}

// A face notice stands above the capture rectangle, higher still with a bottom inset; a document
// notice stands inside it, 75 above the lower edge.
QPoint ProofCapturingViewController::feedbackLabelOrigin() const
{
    if (!capturedRect)
        return QPoint(20, 0);
    const QRectF r = ScreenDimension::notchAdjustedRect(*capturedRect);
    if (isFaceKind())
        return QPoint(25, int(bottomInset() ? r.top() - 115 : r.top() - 65));
    return QPoint(int(r.left()) + 20, int(r.bottom()) - 75);
}

void ProofCapturingViewController::fadeOutFeedbackLabel(QWidget *label)
{
    // removeFeedbackLabels can delete the label before the fade is over, so both callbacks check
    // it first.
    QPointer<QWidget> guard = label;
    AnimationOptions options;
    options.curve = AnimationCurve::easeOut;
    ViewAnimation::animate(
        1.0, 2.0, options, this,
        [guard](double progress) {
            if (guard)
                setViewAlpha(guard, 1 - progress);
        },
        [guard](bool) {
            if (!guard)
                return;
            setViewTag(guard, 0);
            guard->hide();
            guard->deleteLater();
        });
}

void ProofCapturingViewController::removeFeedbackLabels()
{
    removeChildrenTagged(this, { 121 });
}

void ProofCapturingViewController::removeManualCaptureToast()
{
    // The timer moves the toast and its triangle, so it is stopped before they are removed.
    stopTimer(m_toastBobTimer);
    removeChildrenTagged(this, { 131, 141 });
}

void ProofCapturingViewController::raiseManualCaptureToast()
{
    if (toastCaptureView)
        toastCaptureView->move(toastCaptureView->x(), toastCaptureView->y() - 15);
    if (triangleView)
        triangleView->move(triangleView->x(), triangleView->y() - 15);
}

void ProofCapturingViewController::showPoweredByFooter()
{
    if (whiteLabelSolutionEnabled || !poweredByView)
        return;
    poweredByView->show();
    poweredByView->raise();
}

} // namespace NimbraPro
