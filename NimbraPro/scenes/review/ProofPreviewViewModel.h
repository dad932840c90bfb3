#pragma once

#include "NimbraPro/core/SelectedProofModel.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/platform/Scene.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// What the preview screen does next.
enum class ProofPreviewOutput {
    showImage,
    showVideo,
    showDocument, // a picked file, shown as a PDF
    dismissSelf, // pop without animation
    imageBase64ConversionAndProofSet, // convert the proof (off the main thread), then hand it back
    videoBase64ConversionAndProofSet,
    docBase64ConversionAndProofSet,
    sendNFCData, // the document-chip socket is up: send the cropped image
    compressionEnd, // the converted proof is in place: log and hand it over
    compressionStart, // show the continue button's loading state
    startNFCReading, // the chip message went out: keep continue busy
    conversionFailed, // no proof came out: the standard alert, continue usable again
};

// The inputs of the preview's view model; the screen calls them on the main thread.
class ProofPreviewViewModelInput
{
public:
    virtual ~ProofPreviewViewModelInput() = default;

    // Once, after the screen set its output: the show case of the proof, the load log.
    virtual void screenDidLoad() = 0;
    // The heading by service and proof kind; empty for other services.
    virtual QString headingText() = 0;
    // Continue: compressionStart, then the conversion case of the proof's kind.
    virtual void startConversion() = 0;
    // The screen's conversion is done: the data URI (bytes), then compressionEnd. An empty
    // result counts as a failed conversion.
    virtual void conversionFinished(const QByteArray &dataUri) = 0;
    // The screen's conversion gave nothing.
    virtual void conversionFailed() = 0;
    virtual void logProofSource() = 0;
    // Stores the converted proof in the current service's record and moves on.
    virtual void handOverProof() = 0;
    // "crop_original_size" and "compress_size" of an image conversion.
    virtual void sendPreviewSizeLog(const QVariantMap &sizes) = 0;
    // Whether image proofs are compressed with the proof quality table (else quality 1.0).
    virtual bool currentServiceUsesProofQuality() const = 0;
    // The connection went: stop the document-chip exchange (on the next main-queue turn).
    virtual void cancelDocumentChipExchange() = 0;
    // The document-chip message with the cropped image (Base64, 64-character lines).
    virtual void sendDocumentChipProof(const QString &frame, const QString &plainFrame) = 0;
    // Retake from the screen: tells the opener.
    virtual void retakeProof() = 0;
};

class ProofPreviewViewModel : public SceneViewModel<ProofPreviewOutput>, public ProofPreviewViewModelInput
{ };

} // namespace NimbraPro
