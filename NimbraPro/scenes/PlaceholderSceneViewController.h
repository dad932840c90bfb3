#pragma once

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace NimbraPro {

// Stands in for a step whose screen this version of the kit does not have yet. It names the
// step and offers one way on: cancelling the verification. Confirming the cancel-verification
// alert stores the cancelled payload, marks the verification finished and returns to the
// data-loading screen, which closes the kit and hands the payload to the host.
//
// A step of a service takes part in consent and language like every service screen: while
// consent is due it presents the consent screen over itself, opens the language screen from
// there, and passes a chosen language back along the delegate chain.
class PlaceholderSceneViewController : public ViewController,
                                       public LanguageClickDelegate,
                                       public LanguageSelectionDelegate
{
    Q_OBJECT
public:
    // `sceneName` is the scene's prefix ("Result", "ProofCapturing" ...); `details` a short
    // line about what the step was opened with.
    explicit PlaceholderSceneViewController(
        const QString &sceneName, const QString &details = QString(), QWidget *parent = nullptr);

    // A placeholder for a step of the current service; `extraDetails` adds a line to what it
    // names (the service key).
    static PlaceholderSceneViewController *forCurrentService(const QString &sceneName,
        const QString &extraDetails = QString(), LanguageSelectionDelegate *delegate = nullptr);

    QString sceneName() const { return m_sceneName; }
    QString details() const { return m_details; }
    QPushButton *cancelButton() const { return m_cancelButton; }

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

protected:
    void viewDidLoad() override;
    void hostWindowCloseRequested() override;

private:
    QString m_sceneName;
    QString m_details;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_detailsLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    bool m_takesPartInConsent = false;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;

    void presentConsentIfDue();
};

} // namespace NimbraPro
