#pragma once

#include "ProofConversion.h"
#include "ProofPreviewViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"
#include "NimbraPro/uikit/PdfView.h"

#include <QImage>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace NimbraPro {

class BusyOverlay;
class ImageView;
class LoadingButton;
class MediaPlayer;

// The proof-preview screen: the proof as it will be sent (image, PDF or video) under its
// heading, continue (the proof converted off the main thread, then handed over), retake and
// the step header. Continue and retake guard against a second tap; continue works again
// 12.0 s after a tap, or at once when the conversion failed.
class ProofPreviewViewController : public FramedViewController<ViewController>
{
    Q_OBJECT
public:
    static constexpr double continueFallbackDelay = 12.0;

    explicit ProofPreviewViewController(
        std::unique_ptr<ProofPreviewViewModelImpl> viewModel, QWidget *parent = nullptr);
    ~ProofPreviewViewController() override;

    ProofPreviewViewModelImpl &viewModel() const { return *m_viewModel; }

    // Outlets.
    QLabel *previewDocumentHeading() const { return m_heading; }
    QLabel *previewDocumentSubheading() const { return m_subheading; }
    QWidget *previewAssetFrameView() const { return m_assetFrame; }
    LoadingButton *continueButton() const { return m_continueButton; }
    QPushButton *retakeButton() const { return m_retakeButton; }
    ImageView *imagePreview() const { return m_imagePreview; }
    QWidget *imageZoomTopView() const { return m_zoomBar; }
    QPushButton *imageZoomButton() const { return m_zoomButton; }
    PdfView *pdfView() const { return m_pdfView; }
    MediaPlayer *player() const { return m_player.get(); }
    bool isUserClickOnAnyAction() const { return m_tapGuard; }
    bool isNanError() const { return m_isNanError; }
    // The document's pages could not be drawn within the helper's bounds: continue refuses it.
    bool isDocumentRefused() const { return m_documentRefused; }
    bool isConverting() const { return m_converting; }
    // While the picture is read and prepared off the main thread.
    bool isPreparingPreview() const { return m_preparingPreview; }
    BusyOverlay *busyOverlay() const { return m_busy; }
    // The picture shown, at the size it is shown.
    QImage shownPicture() const { return m_shownImage; }

    // Actions.
    void continueProof();
    void retakeProof();
    // The image full screen, to magnify.
    void openImageZoom();
    // Back from the header or a right swipe: a preview opened from the capture screen retakes,
    // any other pops.
    void backAction();

protected:
    void viewDidLoad() override;
    void prepareToAppear() override;
    void viewWillDisappear(bool animated) override;
    // Closing the host window leaves this step as it is.
    void hostWindowCloseRequested() override { }

private:
    void buildViews();
    void handleOutput(ProofPreviewOutput output);
    void showImage();
    void showVideo();
    void showDocument();
    void documentRefused();
    void convert(VerificationModeType mode);
    void handleCompressionEnd();
    void handleConversionFailed();
    void sendDocumentChipImage();
    void internetDisconnected();
    void previewPrepared(ProofConversion::PreparedPreview prepared);
    void finishImageConversion();

    std::unique_ptr<ProofPreviewViewModelImpl> m_viewModel;
    QLabel *m_heading = nullptr;
    QLabel *m_subheading = nullptr;
    QWidget *m_assetFrame = nullptr;
    ImageView *m_imagePreview = nullptr;
    QWidget *m_zoomBar = nullptr;
    QPushButton *m_zoomButton = nullptr;
    QLabel *m_consentText = nullptr;
    LoadingButton *m_continueButton = nullptr;
    QPushButton *m_retakeButton = nullptr;
    QPointer<PdfView> m_pdfView;
    std::unique_ptr<MediaPlayer> m_player;
    QImage m_shownImage;
    bool m_tapGuard = false;
    bool m_isNanError = false;
    bool m_documentRefused = false;
    bool m_converting = false;
    bool m_preparingPreview = false;
    bool m_convertWhenPrepared = false;
    std::optional<ProofConversion::Result> m_preparedUpload;
    BusyOverlay *m_busy = nullptr;
};

} // namespace NimbraPro
