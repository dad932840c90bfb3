#pragma once

#include "ProofRoute.h"

#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>
#include <optional>
#include <variant>

namespace NimbraPro {

// Holds the kit's navigation controller for the proof options scene; its steps are the
// capture scene in a mode and the upload scene.
class ProofSubmitOptionsRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
    void showProofCapturing(VerificationModeType mode) const;
    void showUploadProof() const;
};

namespace ProofSubmitOptionsOutput {
// Each carries whether the option is hidden.
struct ImageCaptureView
{
    bool hidden;
};
struct UploadFileView
{
    bool hidden;
};
struct VideoRecordView
{
    bool hidden;
};
} // namespace ProofSubmitOptionsOutput

using ProofSubmitOptionsOutputValue = std::variant<ProofSubmitOptionsOutput::ImageCaptureView,
    ProofSubmitOptionsOutput::UploadFileView, ProofSubmitOptionsOutput::VideoRecordView>;

// The proof options scene's logic: which of photo, upload and video the current service
// allows, the capture scene in the mode of the option taken, and the polled status.
class ProofSubmitOptionsViewModelImpl :
    public SceneViewModel<ProofSubmitOptionsOutputValue>,
    public VerificationStatusDelegate
{
public:
    explicit ProofSubmitOptionsViewModelImpl(std::unique_ptr<ProofSubmitOptionsRouter> router);

    const std::unique_ptr<ProofSubmitOptionsRouter> router;

    std::optional<VerificationModeType> selectedProofMode() const { return m_selectedProofMode; }

    // Inputs.
    void start();
    void takePhoto();
    void uploadProof();
    void recordVideo();

    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

private:
    void showAvailableOptions();

    std::optional<VerificationModeType> m_selectedProofMode;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
