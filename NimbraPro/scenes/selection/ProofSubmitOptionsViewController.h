#pragma once

#include "ProofSubmitOptionsViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QPointer>
#include <memory>

class QLabel;

namespace NimbraPro {

class ImageView;
class StackView;
class TapGestureRecognizer;

// The proof options screen: take a photo, upload a file, record a video, each a box with its
// icon, title and arrow; the boxes the service does not allow are hidden. One choice per
// appearance. Back returns to a selection screen directly below, else asks to cancel.
class ProofSubmitOptionsViewController : public ServiceScreenViewController<ViewController>
{
    Q_OBJECT
public:
    static constexpr const char *ScreenId = "ProofSubmitOptionsViewController";

    ProofSubmitOptionsViewController(std::unique_ptr<ProofSubmitOptionsViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~ProofSubmitOptionsViewController() override;

    std::unique_ptr<ProofSubmitOptionsViewModelImpl> viewModel;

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

protected:
    void viewDidLoad() override;
    void prepareToAppear() override;

private:
    void buildViews();
    QWidget *buildOption(const QString &name, const QString &icon, QPointer<ImageView> &image, QPointer<QLabel> &label,
        QPointer<QWidget> &proceed, QPointer<ImageView> &arrow);

    QList<QPointer<TapGestureRecognizer>> m_taps;
};

} // namespace NimbraPro
