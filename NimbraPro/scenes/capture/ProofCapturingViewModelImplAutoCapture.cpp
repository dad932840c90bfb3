// The verdicts of automatic capture: replies of the auto-capture service, the face oval's
// phases, the feedback texts and the log of what happened.

#include "ProofCapturingViewModelImpl.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

namespace NimbraPro {

using AutoCaptureMessages::Reply;

// Publishes the raw result first, then updates the shared sizes and message, and only then acts on
// the verdict. The face handlers read the sizes stored here, so the storing has to come before the
// dispatch.
void ProofCapturingViewModelImpl::handleFrameServerMessage(const QString &text)
{
    const std::optional<Reply> reply = AutoCaptureMessages::parseReply(text);
    // A text that cannot be parsed produces no output and no request for another frame.
    if (!reply)
        return;
    emitOutput(Output { Output::Kind::socketResponseBoolean, QString(), 0, reply->result });
    // Sizes count only while the oval is large, and only as a pair; a reply with just one of them
    // leaves both earlier values in place.
    if (isOverlayIncreased && reply->faceWidth && reply->faceHeight) {
        widthForTheMlFrame = *reply->faceWidth;
        heightForTheMlFrame = *reply->faceHeight;
    }
    resultMessageML = reply->resultMessage();
    // Once the camera is gone the result and the message are still updated, but no feedback,
    // capture or new frame follows.
    if (cameraDismissed)
        return;
    if (reply->result)
        handleAcceptedFrame(*reply);
    else
        handleDeclinedFrame(reply->errorKey);
}

void ProofCapturingViewModelImpl::handleAcceptedFrame(const Reply &reply)
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    const QString expected = backProofStart ? QStringLiteral("back") : QStringLiteral("front");
    const bool address = service && service->service == ServiceType::address;
    // A reply that names no side passes, and so does any side for the address service. With
    // backProofStart set, "front" is a wrong side and "back" or an empty side goes on.
    if (!reply.side.isEmpty() && reply.side != expected && !address) {
        handleWrongSide();
        return;
    }
    m_continuousFalseFrame.clear();
    const double confidence = reply.confidence();
    if (isFaceKind()) {
        m_continuousFalseFrameFace.clear();
        // The run of declines is cleared before the wait, so a decline arriving within these 0.05
        // seconds starts a new count at one instead of completing an old run. Logging, saving and
        // asking for the next frame are left to acceptedFaceFrame.
        MainQueue::asyncAfter(0.05, this, [this, confidence] { acceptedFaceFrame(confidence); });
        return;
    }
    appendAutoCaptureLog(QStringLiteral("Frame Accepted"));
    // The frame is saved before the next one is requested, so the confidence goes out with the
    // frame it was given for.
    emitOutput(Output { Output::Kind::saveAutoCaptureFrame, QString(), confidence, false });
    send(Output::Kind::sendFrameAgain);
}

// The service accepted the picture, but it shows the other side of the document. During a
// countdown this counts like a declined frame, and nothing is saved.
void ProofCapturingViewModelImpl::handleWrongSide()
{
    if (isAutoCaptureCountDownStart) {
        if (m_continuousFalseFrame.empty())
            m_continuousFalseFrame.push_back(false);
        send(Output::Kind::continuesFalse);
    }
    if (!cameraDismissed) {
        const QString text
            = feedbackMessage(backProofStart ? QStringLiteral("back_side") : QStringLiteral("front_side"));
        if (!text.isEmpty())
            sendText(Output::Kind::toastSocketMessage, text);
        // Sent even when there is no text to show, as capture would otherwise stall waiting for a
        // frame nobody asked for.
        send(Output::Kind::sendFrameAgain);
    }
    appendAutoCaptureLog(QStringLiteral("Frame Accepted but wrong side"));
}

// Interrupts a running countdown first, then picks the feedback by phase: documents and the small
// oval only get a hint and a new frame, while the large oval also counts its declines.
void ProofCapturingViewModelImpl::handleDeclinedFrame(const QString &errorKey)
{
    if (isAutoCaptureCountDownStart) {
        if (m_continuousFalseFrame.empty())
            m_continuousFalseFrame.push_back(false);
        send(Output::Kind::continuesFalse);
    }
    if (cameraDismissed)
        return;
    if (isFaceKind()) {
        // One decline breaks the run of accepted faces, whichever oval is showing.
        m_continuousTrueFrameFace.clear();
        if (isOverlayIncreased) {
            declinedLargeOval(errorKey);
            return;
        }
        MainQueue::async(this, [this, errorKey] {
            appendAutoCaptureLog(QStringLiteral("Face Small Oval Decline"), errorKey);
            showFeedback(errorKey, 0);
        });
        return;
    }
    appendAutoCaptureLog(QStringLiteral("Frame Declined"), errorKey);
    showFeedback(errorKey, 0);
}

// Shows the hint and keeps the frame loop going. An unknown key gives no hint, but the next frame
// is still requested.
void ProofCapturingViewModelImpl::showFeedback(const QString &key, double delaySeconds)
{
    const QString text = feedbackMessage(key);
    if (!text.isEmpty() && isInMemory)
        sendText(Output::Kind::toastSocketMessage, text);
    if (!isInMemory)
        return;
    // isInMemory is read again when the wait ends, because the scene can go away in the meantime.
    MainQueue::asyncAfter(delaySeconds, this, [this] {
        if (isInMemory)
            send(Output::Kind::sendFrameAgain);
    });
}

// Moves a face through its two phases. An accept in the small oval enlarges the oval; an accept in
// the large one captures if the face fills it, and otherwise asks the person to come closer.
void ProofCapturingViewModelImpl::acceptedFaceFrame(double confidence)
{
    if (!isOverlayIncreased) {
        appendAutoCaptureLog(QStringLiteral("Face Small Oval Accept"));
        send(Output::Kind::increaseOvalSize);
        appendAutoCaptureLog(QStringLiteral("Overlay Increased"));
        // The phase flags change only after 0.6 seconds, together with the request for the next
        // frame, so the frame asked for here is judged by the rules of the large oval.
        MainQueue::asyncAfter(0.6, this, [this] {
            isOverlayIncreased = true;
            smallOval = false;
            const QString text = feedbackMessage(QStringLiteral("bring_Closer"));
            if (!text.isEmpty())
                sendText(Output::Kind::toastSocketMessage, text);
            send(Output::Kind::sendFrameAgain);
        });
        return;
    }
    // Compares the face size from the last reply with the size of the frame that was sent; both
    // pairs must belong to the present phase, which is why clearFaceSizes resets them together.
    if (AutoCaptureMessages::faceFillsLargeOval(
            widthForTheMlFrame, heightForTheMlFrame, widthForTheSendingFrame, heightForTheSendingFrame)) {
        m_continuousTrueFrameFace.push_back(true);
        // Goes out before captureFrameMoveNext, so the frame is already saved when the step moves
        // on.
        emitOutput(Output { Output::Kind::saveAutoCaptureFrame, QString(), confidence, false });
        // A single face that fills the oval is enough to capture.
        if (m_continuousTrueFrameFace.size() == 1 && isInMemory) {
            appendAutoCaptureLog(QStringLiteral("Large Oval Accept"));
            m_continuousTrueFrameFace.clear();
            send(Output::Kind::captureFrameMoveNext);
            isOverlayIncreased = false;
            clearFaceSizes();
        }
        return;
    }
    // The oval stays large here, so the next reply is measured against the same target and no
    // decline is counted.
    appendAutoCaptureLog(QStringLiteral("Large Oval Accept but not 70%"));
    m_continuousTrueFrameFace.clear();
    send(Output::Kind::fromGreenLargeToSmall);
    const QString text = feedbackMessage(QStringLiteral("bring_Closer"));
    if (!text.isEmpty() && isInMemory)
        sendText(Output::Kind::toastSocketMessage, text);
    if (isInMemory)
        send(Output::Kind::sendFrameAgain);
}

// Tolerates two declines in a row with a hint and a new frame each; the third gives up the large
// oval and starts the face over in the small one.
void ProofCapturingViewModelImpl::declinedLargeOval(const QString &errorKey)
{
    appendAutoCaptureLog(QStringLiteral("Large Oval Decline"), errorKey);
    m_continuousFalseFrameFace.push_back(false);
    if (m_continuousFalseFrameFace.size() < 3) {
        showFeedback(errorKey, 0);
        return;
    }
    // Three declines in a row: back to the small oval.
    smallOval = true;
    // The state returns to the small oval at once while the screen follows in steps: the colour
    // output after 0.5 seconds, the smaller oval and the hint after 0.7, and the next frame
    // request after 1.3 (0.5 + 0.2 + 0.6).
    isOverlayIncreased = false;
    clearFaceSizes();
    m_continuousTrueFrameFace.clear();
    m_continuousFalseFrameFace.clear();
    // The guarded pointer becomes null when the model is destroyed, so the delayed step can tell
    // that there is nothing left to update.
    QPointer<ProofCapturingViewModelImpl> self = this;
    MainQueue::asyncAfter(0.5, [self, errorKey] {
        if (!self || !self->isInMemory)
            return;
        self->send(Output::Kind::fromGreenLargeToSmall);
        MainQueue::asyncAfter(0.2, self, [self, errorKey] {
            if (!self->isInMemory)
                return;
            self->send(Output::Kind::decreaseOvalSize);
            self->appendAutoCaptureLog(QStringLiteral("Overlay Decreased"));
            self->showFeedback(errorKey, 0.6);
        });
    });
}

// Clears the face size and the size of the sent frame together, so a later large-oval phase does
// not compare values from an earlier one.
void ProofCapturingViewModelImpl::clearFaceSizes()
{
    widthForTheMlFrame = 0;
    heightForTheMlFrame = 0;
    widthForTheSendingFrame = 0;
    heightForTheSendingFrame = 0;
}

// Turns a key of the service, or one of this model's own such as "bring_Closer", into the text for
// the person. Without a current service or for an unknown key the result is empty, which callers
// take as nothing to show. Keys are compared with case.
QString ProofCapturingViewModelImpl::feedbackMessage(const QString &key)
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service)
        return QString();
    const QString name = phraseText(documentTypePhraseId(service->verificationDocType));
    const auto withName = [&name](const char *id) {
        return fillPhrasePlaceholders(phraseText(QLatin1String(id)), name, QString(), QString());
    };
    const auto plain = [](const char *id) { return phraseText(QLatin1String(id)); };

    if (key == QLatin1String("missing_corners") || key == QLatin1String("corners_missing")) {
        const QString language = selectedLanguage ? selectedLanguage->isoCode.toLower() : QStringLiteral("en");
        // This fixed text replaces the phrase only when the client's own interface is on and the
        // chosen language is Arabic; with no language chosen, "en" applies and the phrase is used.
        if (isClientUIEnabled && language == QLatin1String("ar"))
            return QStringLiteral("يرجى محاذاة الهوية داخل الاطار");
        return plain("3376");
    }
    if (key == QLatin1String("blurred_document") || key == QLatin1String("blurred_face")) {
        const QString text = plain(key == QLatin1String("blurred_face") ? "3375" : "3316");
        // Focusing helps only while the camera is open, so a late reply still gets its text but no
        // focus request.
        if (!cameraDismissed)
            send(Output::Kind::autoFocusCamera);
        return text;
    }
    // Several keys may share a phrase: a face that is hidden, not real or outside the oval shows
    // 2371 in each case.
    static const QList<std::pair<QLatin1String, const char *>> plainRows {
        { QLatin1String("document_too_far"), "2367" },
        { QLatin1String("face_not_in_oval"), "2371" },
        { QLatin1String("face_too_far"), "2373" },
        { QLatin1String("face_forward"), "2796" },
        { QLatin1String("closed_eye"), "3138" },
        { QLatin1String("face_not_clear"), "2372" },
        { QLatin1String("face_hidden"), "2371" },
        { QLatin1String("angle_issue"), "2374" },
        { QLatin1String("face_not_real"), "2371" },
        { QLatin1String("hold_still"), "3683" },
    };
    for (const auto &[rowKey, id] : plainRows) {
        if (key == rowKey)
            return plain(id);
    }
    // These phrases get the document's name filled in. That is why "bring_Closer" stands here
    // although it uses the same id, 2373, as "face_too_far" above.
    static const QList<std::pair<QLatin1String, const char *>> namedRows {
        { QLatin1String("front_side"), "1312" },
        { QLatin1String("side_touching"), "2365" },
        { QLatin1String("back_side"), "1313" },
        { QLatin1String("bring_Closer"), "2373" },
        { QLatin1String("still_face"), "1799" },
    };
    for (const auto &[rowKey, id] : namedRows) {
        if (key == rowKey)
            return withName(id);
    }
    return QString();
}

void ProofCapturingViewModelImpl::appendAutoCaptureLog(const QString &text, const QString &key)
{
    // Trimming before the append keeps the limit: with 15 lines held the first is dropped, and the
    // new one makes 15 again.
    if (m_autoCaptureLogs.size() > 14)
        m_autoCaptureLogs.removeFirst();
    // A key is joined with a colon, as in "Frame Declined:angle_issue".
    m_autoCaptureLogs.append(key.isEmpty() ? text : text + QLatin1Char(':') + key);
}

// Sends the collected lines as one record, filed under a name for face or document capture.
void ProofCapturingViewModelImpl::sendAutoCaptureLogs()
{
    const QString name = isFaceKind() ? QStringLiteral("Face AutoCapture") : QStringLiteral("Document AutoCapture");
    const QVariantMap data { { name, QVariant(m_autoCaptureLogs) } };
    const QJsonObject record = RequestLog::shared().makeLogRecord(
        requestReference, QStringLiteral("KQMOB76"), data, QStringLiteral("Camera Screen"));
    if (!record.isEmpty())
        SocketHelper::shared().sendLogRecord(record);
    // Cleared even when no record could be made, so the next record starts with fresh lines.
    m_autoCaptureLogs.clear();
}

} // namespace NimbraPro
