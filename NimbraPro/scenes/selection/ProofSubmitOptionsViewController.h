#pragma once

#include "ProofSubmitOptionsViewModelImpl.h"

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class ImageView;
class ServiceScreenFrame;
class StackView;
class TapGestureRecognizer;

// The proof options screen: take a photo, upload a file, record a video, each a box with its
// icon, title and arrow; the boxes the service does not allow are hidden. One choice per
// appearance. Back returns to a selection screen directly below, else asks to cancel.
class ProofSubmitOptionsViewController :
    public ViewController,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "ProofSubmitOptionsViewController";

    ProofSubmitOptionsViewController(std::unique_ptr<ProofSubmitOptionsViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~ProofSubmitOptionsViewController() override;

    std::unique_ptr<ProofSubmitOptionsViewModelImpl> viewModel;
    ServiceScreenFrame *frame() const { return m_frame; }

    // Outlets.
    QPointer<QWidget> cameraView;
    QPointer<QWidget> uploadView;
    QPointer<QWidget> recordView;
    QPointer<QWidget> cameraProceedView;
    QPointer<QWidget> uploadProceedView;
    QPointer<QWidget> videoProceedView;
    QPointer<QLabel> takeCameraLabel;
    QPointer<QLabel> uploadProofLabel;
    QPointer<QLabel> recordVideoLbl;
    QPointer<ImageView> cameraImg;
    QPointer<ImageView> uploadImg;
    QPointer<ImageView> recordImg;
    QPointer<QLabel> howToSubmitProof;
    QPointer<ImageView> cameraArrowImg;
    QPointer<ImageView> uploadArrowImg;
    QPointer<ImageView> recordArrowImg;
    QPointer<StackView> topStackView;
    QList<QPointer<QWidget>> innerViews;

    // An option was chosen; further taps wait for the next appearance.
    bool oneOfClicked = false;

    // Actions.
    void takePhotoBtnPressed();
    void uploadFromGalleryBtnPressed();
    void recordVideoBtnPressed();

    void handle(const ProofSubmitOptionsOutputValue &output);
    // A selection screen (documents or country) directly below: back pops to it.
    bool hasSelectionScreenBelow() const;

    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void hostWindowCloseRequested() override;

private:
    void buildViews();
    QWidget *buildOption(const QString &name, const QString &icon, QPointer<ImageView> &image, QPointer<QLabel> &label,
        QPointer<QWidget> &proceed, QPointer<ImageView> &arrow);

    SceneDelegate<LanguageSelectionDelegate> m_delegate;
    ServiceScreenFrame *m_frame = nullptr;
    QList<QPointer<TapGestureRecognizer>> m_taps;
};

} // namespace NimbraPro
