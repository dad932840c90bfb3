#pragma once

#include "UploadProofViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"

#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace NimbraPro {

class AlertController;
class ImageView;
class LoadingButton;
class BusyOverlay;
class NimbraExtendedUILabel;
struct PickerResult;

// The upload screen: the instruction for the current proof kind, the accepted kinds and the
// 20 MB limit, the upload button (a sheet with "Gallery" and "Downloads") and, for address
// services that may also be captured, the capture button. Picked files are copies in the
// private file store; the screen measures them and hands them to the view model.
class UploadProofViewController : public ServiceScreenViewController<ViewController>
{
    Q_OBJECT
public:
    static constexpr double previewDelay = 0.2;

    UploadProofViewController(std::unique_ptr<UploadProofViewModelImpl> viewModel, LanguageSelectionDelegate *delegate,
        QWidget *parent = nullptr);
    ~UploadProofViewController() override;

    UploadProofViewModelImpl &viewModel() const { return *m_viewModel; }

    // Outlets.
    QLabel *instructionLabel() const { return m_instructionLabel; }
    QLabel *consentText() const { return m_consentText; }
    QWidget *pdfView() const { return m_pdfView; }
    QWidget *photoView() const { return m_photoView; }
    QWidget *videoView() const { return m_videoView; }
    QLabel *maxsizeLabelB() const { return m_maxSizeLabel; }
    ImageView *pdfIcon() const { return m_pdfIcon; }
    ImageView *videoIcon() const { return m_videoIcon; }
    ImageView *photoIcon() const { return m_photoIcon; }
    QWidget *docMainView() const { return m_docMainView; }
    QWidget *addressMainView() const { return m_addressMainView; }
    QWidget *addressAnyMainView() const { return m_addressAnyMainView; }
    QWidget *commonMainView() const { return m_commonMainView; }
    QWidget *infoView() const { return m_infoView; }
    NimbraExtendedUILabel *addressTextLabel() const { return m_addressTextLabel; }
    NimbraExtendedUILabel *addressIssueDateLabel() const { return m_addressIssueDateLabel; }
    LoadingButton *uploadButton() const { return m_uploadButton; }
    QPushButton *captureButton() const { return m_captureButton; }
    bool pickerPickingDone() const { return m_pickerPickingDone; }
    // Covers the screen while a picked file is read off the main thread.
    BusyOverlay *busyOverlay() const { return m_busy; }

    // Actions.
    void browseClickAction();
    void captureButtonAction();
    // The step header's help: the feedback scene over this screen.
    void helpAction();
    void pickFromGallery();
    void pickDocument();
    // What the pickers handed back.
    void galleryPicked(const PickerResult &result);
    void documentsPicked(const PickerResult &result);
    // Back from the header or a right swipe; true when it went somewhere.
    bool backAction();
    bool isFirstStepOfService() const;

protected:
    void viewDidLoad() override;
    void prepareToAppear() override;
    // Closing the host window leaves this step as it is.
    void hostWindowCloseRequested() override { }

private:
    void buildViews();
    QWidget *buildInstructionBlock(
        const char *name, const char *labelPrefix, const char *imagePrefix, int lines, const QStringList &images);
    void buildTags(QBoxLayout *layout);
    void applyProofKindLayout();
    void applyIconColour();
    void setAddressText();
    void showPickInternetIssue();
    void handleOutput(UploadProofOutput output);
    void showMaxSizeAlert();
    void showPictureError();
    void handlePickedPicture(const QString &path);
    void handlePickedMovie(const QString &path);
    ViewController *selectionScreenBelow() const;
    // `work` on a worker thread behind the busy overlay, then `done` with its result here.
    template<class Work, class Done> void runOffMain(Work work, Done done);

    std::unique_ptr<UploadProofViewModelImpl> m_viewModel;
    QLabel *m_instructionLabel = nullptr;
    QLabel *m_consentText = nullptr;
    QWidget *m_pdfView = nullptr;
    QWidget *m_photoView = nullptr;
    QWidget *m_videoView = nullptr;
    QLabel *m_maxSizeLabel = nullptr;
    ImageView *m_pdfIcon = nullptr;
    ImageView *m_videoIcon = nullptr;
    ImageView *m_photoIcon = nullptr;
    QWidget *m_docMainView = nullptr;
    QWidget *m_addressMainView = nullptr;
    QWidget *m_addressAnyMainView = nullptr;
    QWidget *m_commonMainView = nullptr;
    NimbraExtendedUILabel *m_addressTextLabel = nullptr;
    NimbraExtendedUILabel *m_addressIssueDateLabel = nullptr;
    QWidget *m_infoView = nullptr;
    NimbraExtendedUILabel *m_infoLabel = nullptr;
    LoadingButton *m_uploadButton = nullptr;
    QPushButton *m_captureButton = nullptr;
    QPointer<AlertController> m_maxSizeAlert;
    QPointer<AlertController> m_pickInternetAlert;
    bool m_pickerPickingDone = false;
    BusyOverlay *m_busy = nullptr;
    // Set when the screen goes: a document's check under way ends its helper.
    // The document check in hand: set when the person cancels it or the screen goes.
    std::shared_ptr<std::atomic_bool> m_pickGone;
    // A helper started ahead for the document the picker may give, until its check is done.
    bool m_spareAhead = false;
};

} // namespace NimbraPro
