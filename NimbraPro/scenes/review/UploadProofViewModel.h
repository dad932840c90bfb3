#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/Scene.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <optional>

namespace NimbraPro {

// What the upload screen does next.
enum class UploadProofOutput {
    showAlertMaxSize, // the 20 MB alert
    moveToNextScreen, // 0.2 s later: goToPreview()
    backSideProofConfiguration, // re-read the instruction: the back side is next
    pdfShow, // the accepted-kind tags
    photoShow,
    videoShow,
    dismissMaxSizePopup, // a status arrived while the 20 MB alert shows
};

// The inputs of the upload scene's view model; the screen calls them on the main thread.
class UploadProofViewModelInput
{
public:
    virtual ~UploadProofViewModelInput() = default;

    // The picker's media type of a gallery item ("public.image" for pictures).
    virtual void setMediaType(const std::optional<QString> &mediaType) = 0;

    // The load log, the back-side question and the accepted kinds.
    virtual void start() = 0;
    virtual void askBacksideRequired() = 0;
    virtual void showAcceptedProofKinds() = 0;
    virtual QString instructionText() const = 0;
    virtual QString maxSizeText() const = 0;
    virtual QString dataToShow() const = 0;
    virtual QString serviceTitle() const = 0;
    virtual bool canCaptureAddress() const = 0;
    // The picked item's size in MiB: 20 or more is refused.
    virtual void checkFileSize(double megabytes) = 0;
    virtual void goToPreview() = 0;
    virtual SelectedProofModelPtr makeSelectedProofModel() const = 0;
};

class UploadProofViewModel : public SceneViewModel<UploadProofOutput>, public UploadProofViewModelInput
{
public:
    std::optional<VerificationModeType> currentSelectedAssetMode;
    std::optional<QUrl> selectedAssetURL; // a picked file in the private store
    std::optional<QImage> selectedImage; // a prepared gallery picture
    bool backProofStart = false;
    bool isMaxSizePopUpShow = false;
    std::optional<QString> mediaType() const { return m_mediaType; }

protected:
    std::optional<QString> m_mediaType;
};

} // namespace NimbraPro
