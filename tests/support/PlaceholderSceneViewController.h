#pragma once

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

class QLabel;
class QPushButton;

namespace NimbraPro {

class ServiceScreenFrame;

// A plain service step for tests that route to a step without caring for its screen. It names
// the step and offers one way on: cancelling the verification. Confirming the cancel-verification
// alert stores the cancelled payload, marks the verification finished and returns to the
// data-loading screen, which closes the kit and hands the payload to the host.
//
// A step of a service behaves like every service screen (the service-screen frame): consent
// while due, a language chosen there passed back along the delegate chain, the step header,
// back and swipe asking to cancel, the internet alerts, the screen log; and it routes the
// verification status the poller hands it.
class PlaceholderSceneViewController :
    public ViewController,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate,
    public VerificationStatusDelegate
{
    Q_OBJECT
public:
    // `sceneName` is the scene's prefix ("Result", "ProofCapturing" ...); `details` a short
    // line about what the step was opened with.
    explicit PlaceholderSceneViewController(
        const QString &sceneName, const QString &details = QString(), QWidget *parent = nullptr);
    ~PlaceholderSceneViewController() override;

    // A placeholder for a step of the current service; `extraDetails` adds a line to what it
    // names (the service key).
    static PlaceholderSceneViewController *forCurrentService(const QString &sceneName,
        const QString &extraDetails = QString(), LanguageSelectionDelegate *delegate = nullptr);

    QString sceneName() const { return m_sceneName; }
    QString details() const { return m_details; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    // The frame of a service step; nullptr for other placeholders.
    ServiceScreenFrame *frame() const { return m_frame; }
    VerificationStatusRouting &statusRouting() { return m_statusRouting; }

    // The user asked to cancel: the cancel-verification alert.
    void cancelTapped();
    // The user confirmed the cancellation.
    void confirmCancellation();

    // Consent screen answers.
    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    // Language screen answers.
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;
    // The status poller's hand-over.
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void hostWindowCloseRequested() override;

private:
    QString m_sceneName;
    QString m_details;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_detailsLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    ServiceScreenFrame *m_frame = nullptr;
    VerificationStatusRouting m_statusRouting;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;

    void makeServiceStep(LanguageSelectionDelegate *delegate);
};

} // namespace NimbraPro
