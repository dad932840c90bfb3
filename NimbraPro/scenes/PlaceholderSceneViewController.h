#pragma once

#include "NimbraPro/platform/ViewController.h"

class QLabel;
class QPushButton;

namespace NimbraPro {

// Stands in for a step whose screen this version of the kit does not have yet. It names the
// step and offers one way on: cancelling the verification. Confirming the cancel-verification
// alert stores the cancelled payload, marks the verification finished and returns to the
// data-loading screen, which closes the kit and hands the payload to the host.
class PlaceholderSceneViewController : public ViewController
{
    Q_OBJECT
public:
    // `sceneName` is the scene's prefix ("Result", "ProofCapturing" ...); `details` a short
    // line about what the step was opened with.
    explicit PlaceholderSceneViewController(
        const QString &sceneName, const QString &details = QString(), QWidget *parent = nullptr);

    // A placeholder for a step of the current service; `extraDetails` adds a line to what it
    // names (the service key).
    static PlaceholderSceneViewController *forCurrentService(
        const QString &sceneName, const QString &extraDetails = QString());

    QString sceneName() const { return m_sceneName; }
    QString details() const { return m_details; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // The user asked to cancel: the cancel-verification alert.
    void cancelTapped();
    // The user confirmed the cancellation.
    void confirmCancellation();

protected:
    void viewDidLoad() override;
    void hostWindowCloseRequested() override;

private:
    QString m_sceneName;
    QString m_details;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_detailsLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace NimbraPro
