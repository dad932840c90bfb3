#pragma once

#include "RetakeProofDelegate.h"
#include "UploadProofRouter.h"
#include "UploadProofViewModel.h"

#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/server/BacksideProofRequireOrNotDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

namespace NimbraPro {

// The upload scene's logic: the instruction for the current proof kind, the accepted kinds,
// the back-side question, the 20 MB rule and the hand-over of a picked item to the preview.
class UploadProofViewModelImpl :
    public UploadProofViewModel,
    public RetakeProofDelegate,
    public BacksideProofRequireOrNotDelegate,
    public VerificationStatusDelegate
{
public:
    // Items of this many MiB or more are refused.
    static constexpr double maximumMegabytes = 20.0;

    explicit UploadProofViewModelImpl(std::unique_ptr<UploadProofRouter> router);
    ~UploadProofViewModelImpl() override;

    const std::unique_ptr<UploadProofRouter> router;

    void setMediaType(const std::optional<QString> &mediaType) override;
    void start() override;
    void askBacksideRequired() override;
    void showAcceptedProofKinds() override;
    QString instructionText() const override;
    QString maxSizeText() const override;
    QString dataToShow() const override;
    QString serviceTitle() const override;
    bool canCaptureAddress() const override;
    void checkFileSize(double megabytes) override;
    void goToPreview() override;
    SelectedProofModelPtr makeSelectedProofModel() const override;

    // The mode of the current service, else of the request, else image only.
    static VerificationModeType effectiveMode();

    // RetakeProofDelegate
    void retakeProof() override;
    void proceedToBackSide() override;
    // BacksideProofRequireOrNotDelegate
    void backsideProofRequired(bool required) override;
    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

private:
    QString documentInstructionText(bool passport) const;
    QString selectedCountryName() const;

    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
