#pragma once

#include "EndToEndFixture.h"
#include "ServiceRig.h"

#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/capture/CameraInstructionViewController.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/outcome/DeclineResultViewController.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/outcome/RetryServiceViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/scenes/selection/CountryPickerViewController.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsViewController.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/SelectCountryTableViewCell.h"

#include <QPushButton>
#include <QTest>

// How the user hands over a proof.
enum class ProofWay {
    AutoCapture, // holds the card or face to the camera until the kit takes it
    ManualCapture, // the service declines every frame; the user presses the capture button
    UploadImage, // picks a picture from the gallery
    UploadPdf, // picks a PDF from the downloads
    Video, // records a video
};
Q_DECLARE_METATYPE(ProofWay)

// Plays the user on whatever screen the kit shows: one sensible move per screen, the proofs
// handed over as `way` says, the outcome taken with the result's button. Screens it does not
// know, placeholders and alerts stop it.
class FlowUser
{
public:
    FlowUser(EndToEndFixture &fixture, ServiceRig &rig)
        : m_fixture(fixture)
        , m_rig(rig)
    { }

    ProofWay way = ProofWay::AutoCapture;
    // Takes the outcome the result screen shows with its button.
    bool takeOutcome = true;
    // Called while the result waits for the verification status (after its upload).
    std::function<void()> onWaitingForStatus;
    // Virtual time between two looks at the screen.
    double stepSeconds = 0.25;
    // Whether the kit asks for consent over the first step (the user waits for it).
    bool waitForConsent = true;
    // Answers alerts (retry where offered, else OK) instead of stopping at them.
    bool answerAlerts = false;
    // A move on a screen the test plays itself (the web flow's page); true when it took it.
    std::function<bool(NimbraPro::ViewController *)> ownMove;

    // Plays until `done` holds; false when the flow sticks or shows what the user cannot handle.
    bool playUntil(const std::function<bool()> &done, double maxSeconds = 200)
    {
        bool blocked = false;
        const bool reached = m_fixture.drive(
            [&] {
                if (done())
                    return true;
                if (!act()) {
                    blocked = true;
                    return true;
                }
                return done();
            },
            maxSeconds, stepSeconds);
        if (blocked || !reached) {
            QStringList frames;
            for (const NimbraPro::Sim::AutoCaptureVerdicts::Frame &frame : m_rig.verdicts->frames())
                frames.append(frame.path + (frame.tokenValid ? QString() : QStringLiteral("(bad token)")));
            if (auto *capture = qobject_cast<NimbraPro::ProofCapturingViewController *>(EndToEndFixture::top()))
                qWarning("camera: auto-capture %s, capture button %s", capture->autocaptureTimer ? "running" : "off",
                    capture->captureButton && capture->captureButton->isVisible() ? "shown" : "hidden");
            qWarning("%s on %s\n%s\nframes: %s", blocked ? "blocked" : "stuck", qPrintable(topName()),
                m_fixture.story().constData(), qPrintable(frames.join(QLatin1String(", "))));
            return false;
        }
        return true;
    }

    // Plays to the host's payload.
    bool playToEnd(double maxSeconds = 200)
    {
        if (!playUntil([this] { return m_fixture.finished(); }, maxSeconds))
            return false;
        return m_fixture.driveToEnd();
    }

    // Whether the consent has been shown (and answered).
    bool consentSeen() const { return m_consentSeen; }

    static QString topName()
    {
        NimbraPro::ViewController *shown = EndToEndFixture::top();
        return shown ? QString::fromLatin1(shown->metaObject()->className()).section(QLatin1String("::"), -1)
                     : QStringLiteral("nothing");
    }

    // The screen on top once it has appeared and takes touches.
    static NimbraPro::ViewController *readyTop()
    {
        NimbraPro::ViewController *shown = EndToEndFixture::top();
        if (!EndToEndFixture::appeared(shown) || !NimbraPro::isUserInteractionEnabled(shown) || !shown->isEnabled())
            return nullptr;
        return shown;
    }

    // One move on the screen on top, if it wants one now; false for a screen the user cannot
    // handle (an alert, a stand-in, a screen not known here).
    bool act()
    {
        using namespace NimbraPro;
        ViewController *shown = EndToEndFixture::top();
        if (!shown)
            return true;
        if (auto *alert = qobject_cast<AlertController *>(shown)) {
            if (!EndToEndFixture::appeared(alert))
                return true;
            if (!answerAlerts)
                return false;
            if (once(alert)) {
                const QStringList actions = alert->actionTitles();
                // A way on comes first: a file in place of a camera that is not there.
                for (const char *choice : { "Upload a file", "Retry", "OK", "Confirm" }) {
                    if (actions.contains(QLatin1String(choice)))
                        return alert->triggerAction(QLatin1String(choice));
                }
                return !actions.isEmpty() && alert->triggerAction(actions.last());
            }
            return true;
        }
        if (qobject_cast<PlaceholderSceneViewController *>(shown))
            return false;
        ViewController *ready = readyTop();
        if (!ready)
            return true;
        const QString name = QString::fromLatin1(ready->metaObject()->className());
        if (auto *consent = qobject_cast<UserConsentTakingViewController *>(ready)) {
            m_consentSeen = true;
            if (once(consent)) {
                if (!consent->isCheckBoxTicked())
                    consent->toggleCheckBox();
                consent->continueBtn->click();
            }
            return true;
        }
        // The consent comes over the first step a moment after it; the user answers it first.
        if (waitForConsent && !m_consentSeen)
            return true;
        if (ownMove && ownMove(ready))
            return true;
        if (auto *documents = qobject_cast<SupportedDocumentsListViewController *>(ready)) {
            if (once(documents)) {
                auto *row = documents->findChild<QPushButton *>(QStringLiteral("buttonSupportedType"));
                if (!row)
                    return false;
                row->click();
            }
        } else if (auto *picker = qobject_cast<CountryPickerViewController *>(ready)) {
            if (once(picker)) {
                auto *row = picker->findChild<SelectCountryTableViewCell *>();
                if (!row || !row->countrySelectButton)
                    return false;
                row->countrySelectButton->click();
            }
        } else if (auto *options = qobject_cast<ProofSubmitOptionsViewController *>(ready)) {
            if (once(options)) {
                if (way == ProofWay::UploadImage || way == ProofWay::UploadPdf)
                    options->uploadFromGalleryBtnPressed();
                else if (way == ProofWay::Video)
                    options->recordVideoBtnPressed();
                else
                    options->takePhotoBtnPressed();
            }
        } else if (auto *instructions = qobject_cast<CameraInstructionViewController *>(ready)) {
            if (once(instructions) && instructions->swipeGesture)
                instructions->swipeGesture->fire();
        } else if (auto *capture = qobject_cast<ProofCapturingViewController *>(ready)) {
            capturing(capture);
        } else if (auto *preview = qobject_cast<ProofPreviewViewController *>(ready)) {
            if (!preview->isConverting() && preview->continueButton()->isEnabled() && once(preview))
                preview->continueProof();
        } else if (auto *upload = qobject_cast<UploadProofViewController *>(ready)) {
            uploading(upload);
        } else if (auto *form = qobject_cast<OCRDataInputViewController *>(ready)) {
            // One form serves consecutive checks: each check is one press.
            if (pressedLongAgo(form, 3.0))
                form->nextBtnPressed();
        } else if (auto *result = qobject_cast<ResultViewController *>(ready)) {
            resulting(result);
        } else if (auto *retry = qobject_cast<RetryServiceViewController *>(ready)) {
            if (once(retry))
                retry->retryTapped();
        } else if (auto *decline = qobject_cast<DeclineResultViewController *>(ready)) {
            if (takeOutcome && once(decline))
                decline->proceed();
        } else if (!name.endsWith(QLatin1String("DataLoadingScreenViewController"))) {
            return false;
        }
        return true;
    }

private:
    bool once(NimbraPro::ViewController *screen)
    {
        for (const QPointer<NimbraPro::ViewController> &done : std::as_const(m_acted)) {
            if (done == screen)
                return false;
        }
        m_acted.append(screen);
        return true;
    }

    // Whether the screen's last press lies `seconds` of virtual time back (or never was).
    bool pressedLongAgo(NimbraPro::ViewController *screen, double seconds)
    {
        const double now = NimbraPro::Scheduler::instance().monotonicSeconds();
        if (m_lastPressScreen == screen && now - m_lastPress < seconds)
            return false;
        m_lastPressScreen = screen;
        m_lastPress = now;
        return true;
    }

    void capturing(NimbraPro::ProofCapturingViewController *capture)
    {
        m_rig.holdUpForService();
        switch (way) {
        case ProofWay::AutoCapture:
        case ProofWay::UploadImage:
        case ProofWay::UploadPdf:
            return;
        case ProofWay::ManualCapture:
            if (capture->captureButton && capture->captureButton->isVisible() && capture->captureButton->isEnabled()
                && pressedLongAgo(capture, 2.0))
                capture->captureButton->click();
            return;
        case ProofWay::Video:
            if (capture->recordVideoButton && capture->recordVideoButton->isVisible() && pressedLongAgo(capture, 2.0))
                capture->recordVideoButton->click();
            else if (capture->pauseRecording && capture->pauseRecording->isVisible() && pressedLongAgo(capture, 3.0))
                capture->pauseRecording->click();
            return;
        }
    }

    void uploading(NimbraPro::UploadProofViewController *upload)
    {
        using namespace NimbraPro;
        if (!upload->uploadButton()->isEnabled() || !pressedLongAgo(upload, 3.0))
            return;
        const bool pdf = way == ProofWay::UploadPdf;
        m_rig.picker.fixtureFiles = { pdf ? m_rig.pdf() : m_rig.picture() };
        upload->uploadButton()->click();
        QPointer<AlertController> sheet;
        m_fixture.drive(
            [&] {
                sheet = AlertController::find(upload->navigationController());
                return sheet && EndToEndFixture::appeared(sheet);
            },
            2);
        if (sheet)
            sheet->triggerAction(pdf ? QStringLiteral("Downloads") : QStringLiteral("Gallery"));
    }

    void resulting(NimbraPro::ResultViewController *result)
    {
        // The error outcome offers its retry.
        if (result->errorShowed() && result->retryButton()->isVisible()) {
            if (pressedLongAgo(result, 3.0))
                QTest::mouseClick(result->retryButton(), Qt::LeftButton);
            return;
        }
        if (!result->showResultView()->isVisible()) {
            if (onWaitingForStatus && !result->isUploading())
                onWaitingForStatus();
            return;
        }
        // Pressed again when the button takes touches again (the last press went nowhere).
        if (takeOutcome && result->proceedButton()->isVisible()
            && NimbraPro::isUserInteractionEnabled(result->proceedButton()) && pressedLongAgo(result, 3.0))
            QTest::mouseClick(result->proceedButton(), Qt::LeftButton);
    }

    EndToEndFixture &m_fixture;
    ServiceRig &m_rig;
    QList<QPointer<NimbraPro::ViewController>> m_acted;
    QPointer<NimbraPro::ViewController> m_lastPressScreen;
    bool m_consentSeen = false;
    double m_lastPress = 0;
};
