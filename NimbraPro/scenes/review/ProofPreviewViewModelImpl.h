#pragma once

#include "ProofPreviewRouter.h"
#include "ProofPreviewViewModel.h"
#include "RetakeProofDelegate.h"

#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/contact/NFCDataModel.h"
#include "NimbraPro/server/SocketManagerDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

namespace NimbraPro {

// The check digit of a machine-readable-zone field: "0"-"9" count 0-9, "<" and the blank 0,
// "A"-"Z" 10-35, weighted 7, 3, 1 in turn; the sum modulo 10. Any other character gives 0.
int mrzCheckDigit(const QString &text);

// The preview's logic: which proof it shows, the heading, and what happens to the proof on
// continue. The converted proof (a data URI, bytes) goes into the current service's record,
// under "proof" or, when the service already holds one, "additional_proof", with its upload
// method; then the back side is asked of the opener or the result scene is presented.
//
// Nothing empty is ever handed over: a hand-over without a converted proof emits
// conversionFailed and stores nothing.
//
// The document-chip exchange (no step of the flow starts it; connectDocumentChipSocket() does):
// the cropped document image goes to the document-chip service over the auto-capture socket
// with a token; an accepted reply gives the machine-readable-zone data for a chip reader, any
// other reply, or none within 15 ticks, hands the proof over as usual. Reading a chip is not
// possible on this platform.
class ProofPreviewViewModelImpl :
    public ProofPreviewViewModel,
    public VerificationStatusDelegate,
    public SocketManagerDelegate
{
public:
    static constexpr double dismissDelay = 0.3;
    static constexpr double documentChipTickInterval = 1.0;
    static constexpr int documentChipTimeoutTicks = 15;
    // Reconnections while no reply has come; the connection is not reopened without end.
    static constexpr int maximumDocumentChipReconnects = 3;
    static constexpr double documentChipReconnectDelay = 1.0;
    static inline const QString mrzPlaceholder = QString(24, QLatin1Char('<'));

    ProofPreviewViewModelImpl(std::unique_ptr<ProofPreviewRouter> router, SelectedProofModelPtr selectedProofModel,
        RetakeProofDelegate *delegate, std::optional<bool> isAutoCapture, QString resultMessageML);
    ~ProofPreviewViewModelImpl() override;

    const std::unique_ptr<ProofPreviewRouter> router;
    const SelectedProofModelPtr selectedProofModel;
    WeakDelegate<RetakeProofDelegate> delegate;
    const std::optional<bool> isAutoCapture;
    const QString resultMessageML;
    // The converted proof, written when the conversion has finished.
    QByteArray base64SelectedProof;
    std::optional<VerificationModeType> currentSelectedAssetMode;

    void screenDidLoad() override;
    QString headingText() override;
    void startConversion() override;
    void conversionFinished(const QByteArray &dataUri) override;
    void conversionFailed() override;
    void logProofSource() override;
    void handOverProof() override;
    void sendPreviewSizeLog(const QVariantMap &sizes) override;
    bool currentServiceUsesProofQuality() const override;
    void retakeProof() override;

    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

    // Document-chip exchange.
    QString documentNo;
    QString expiryDate;
    QString dob;
    QString appendedMrzString = mrzPlaceholder;
    std::optional<NFCDataModel> NFCDataModelObject;
    std::shared_ptr<Timer> timer;
    double runCounter = 0;
    bool isEmitResponse = false;
    bool isMLKitGotData = false;
    int documentChipReconnects() const { return m_documentChipReconnects; }

    void connectDocumentChipSocket();
    void cancelDocumentChipExchange() override;
    void stopDocumentChipExchange();
    void sendDocumentChipProof(const QString &frame, const QString &plainFrame) override;
    void handleDocumentChipReply(const QString &text);
    QString makeMRZCheckString();
    void updateDuration();

    // SocketManagerDelegate
    void socketDidReceive(const QString &text) override;
    void socketDidConnect() override;
    void socketDidDisconnect() override;
    void socketDidFail() override { }

    // Stores the proof as storeProofAndContinue does, without logging or moving on.
    void storeProof();
    QString currentServiceLogTitle() const;

    // The service kinds whose proofs the preview hands over.
    static bool takesProofs(std::optional<ServiceType> service);

private:
    void showSelectedProof();
    void storeProofAndContinue();
    void continueAfterFirstProof();
    void openResultScene();
    void requestNextSide();
    void logCaptureKind();

    void finishDocumentChipHandOff();

    VerificationStatusRouting m_statusRouting;
    int m_documentChipReconnects = 0;
    bool m_documentChipStopped = false;
};

} // namespace NimbraPro
