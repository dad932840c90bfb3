#pragma once

#include "ResultRouter.h"
#include "ResultViewModel.h"

#include "NimbraPro/core/OCRFieldModel.h"
#include "NimbraPro/core/PersistentProfileModel.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

// What the result view model tells its screen. `text` and `reason` carry the texts of the
// cases that have them, `flag` the new user-interaction flag of stopUserInteraction.
struct ResultOutput
{
    enum class Case {
        invalidShowFromWebView, // text: the message
        showVerificationStatus, // text: a status text, or empty
        showResultResultDict, // text: the event; reason: the declined reason
        stopUserInteraction, // flag: false blocks touches
        updateDataBeforeRequest,
        callAPI,
        showLoaderForStatus,
        proceedAfterDataReceived,
        errorShow,
        OCRAPICallStart,
        showPendingScreen,
        dismissSelf,
        cancelVerification,
        serviceStatusApiCallingStart,
        waitForResultLabel,
        statusResultReceive,
        dismissSelfView,
        solidBackground,
        showLoaderForPersistentWait,
    };
    Case kind = Case::errorShow;
    QString text;
    QString reason;
    bool flag = false;

    friend bool operator==(const ResultOutput &, const ResultOutput &) = default;
};

// The result scene's logic: the final submission of the current service, the service status
// and the step after it (retry, OCR data, next service), waiting for the verification status,
// and the request status that ends the kit. Main thread; replies come through CallApi.
class ResultViewModelImpl :
    public SceneViewModel<ResultOutput>,
    public ResultViewModel,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate,
    public VerificationStatusDelegate
{
public:
    using Case = ResultOutput::Case;

    static constexpr double StatusRecheckSeconds = 10.0;
    static constexpr double OCRPollSeconds = 1.0;
    // The OCR watchdog gives up at this count of ticks with a usable network.
    static constexpr int OCRPollLimit = 121;
    // A failed request is asked again after this pause, not at once.
    static constexpr double FailedRetryDelaySeconds = 1.0;
    // Re-sends of one request stop after this long.
    static constexpr double ResendLimitSeconds = 120.0;

    ResultViewModelImpl(std::unique_ptr<ResultRouter> router, const QString &messageString,
        const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
        const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
        const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile = nullptr);
    ~ResultViewModelImpl() override;

    ResultRouter &router() { return *m_router; }

    // ResultViewModel
    void start() override;
    void screenWillAppear() override;
    void prepareSubmissionData() override;
    void showRetryScreen() override;
    void callServiceStatus() override;
    void callOCRStatus() override;
    void callRequestStatus() override;
    void setNoInternetErrorResult() override;
    QString phraseText(const QString &id) const override;
    QString waitingMessageText() const override;
    QString acceptedFaceOnlyNoteText() const override;
    QString acceptedNoteText() const override;
    bool isinMemory() const override { return m_isinMemory; }
    void setIsinMemory(bool inMemory) override { m_isinMemory = inMemory; }
    bool isStatusApiCalled() const override { return m_isStatusApiCalled; }
    bool isOCRApiCalled() const override { return m_isOCRApiCalled; }
    void setIsStatusAPIResponseReceived(bool received) override { m_isStatusAPIResponseReceived = received; }
    VerificationStatusModelPtr verificationStatus() const override { return m_verificationStatus; }
    const std::optional<FinalUpload::Body> &dataForSubmitToServer() const override { return m_dataForSubmitToServer; }

    // Service status and the step after it.
    void receiveServiceStatusReply(const QVariant &reply);
    void handleServiceStatusResponse(const QVariantMap &reply);
    void decideAfterServiceStatus();
    void checkOCRWanted();
    void handleOCRStatusResponse(const QVariant &reply, const QString &serviceKey);
    void ocrPollTick();
    void ocrDataReady();
    void showManualOCREntry();
    void submitOCRData(const std::vector<OCRFieldModelPtr> &fields);
    void handleOCRSubmitResponse(const QVariant &reply, const QVariantMap &body);

    // A saved profile chosen for the current service: the service is told, then asked until
    // its wait ends, and the flow goes on from the set-up read again.
    void setPersistentProfile(const QString &profileId);
    void callPersistentServiceStatus();
    void reloadVerificationData();
    static constexpr double PersistentPollSeconds = 2.0;

    // Next service and request status.
    void goToNextService();
    void continueToNextService();
    void handleRequestStatusReply(const QVariant &reply);

    // The status poller's hand-over.
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

    // Consent and language scenes.
    void presentConsentIfNeeded();
    void languageButtonClicked() override;
    void consentCancelled() override;
    void consentAccepted() override;
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;

    // State, for the screen and tests.
    bool isRetry() const { return m_isRetry; }
    QStringList retryReasons() const { return m_retryReasons; }
    std::optional<QString> retryProofUrl() const { return m_retryProofStringValue; }
    std::optional<QString> retryAdditionalProofUrl() const { return m_retryAdditionalProofStringValue; }
    bool isRequestReceived() const { return m_isRequestReceived; }
    bool isVerificationResultShowed() const { return m_isVerificationResultShowed; }
    bool isCreditDebitDoc() const { return m_isCreditDebitDoc; }
    const std::vector<OCRFieldModelPtr> &ocrFieldsData() const { return m_ocrFieldsData; }
    bool isOCRPollingRunning() const { return m_OCRPollingTimer != nullptr; }
    int ocrPollingCounter() const { return m_OCRPollingCounter; }
    bool isStatusRecheckRunning() const { return m_checkingQualityTimer != nullptr; }

    // The OCR submission body of a list of fields.
    static QVariantMap ocrSubmissionBody(const std::vector<OCRFieldModelPtr> &fields, const QString &requestId);
    // Whether a service of known kind follows the current one.
    static bool hasNextService();

private:
    void emitOnDisplay(const ResultOutput &output);
    void emitNow(const ResultOutput &output);
    void emitCase(Case kind) { emitNow({ kind, {}, {}, false }); }
    void startFinalSubmission();
    void waitingEntry();
    void startStatusRecheckTimer();
    void statusRecheckTick();
    void startOCRWatchdog();
    void stopOCRPolling();
    void ocrPollingExpired();
    void showPending();
    // Whether a re-send that began at `firstAttemptSeconds` may still go (R12 bound).
    static bool mayResend(std::optional<double> &firstAttemptSeconds);
    void routeNextService(bool continuing);
    void endOfServicesWithRequestStatus();
    void endOfServicesWaiting();
    VerificationStatusRoutes statusRoutes();

    std::unique_ptr<ResultRouter> m_router;
    std::optional<FinalUpload::Body> m_dataForSubmitToServer;
    std::optional<QVariantMap> m_resultDict;
    QString m_messageString;
    bool m_isRetry = false;
    QStringList m_retryReasons;
    std::shared_ptr<Timer> m_OCRPollingTimer;
    int m_OCRPollingCounter = 0;
    std::vector<OCRFieldModelPtr> m_ocrFieldsData;
    VerificationStatusModelPtr m_verificationStatus;
    bool m_isWaitForStatus = false;
    bool m_isVerificationResultShowed = false;
    SceneDelegate<LanguageSelectionDelegate> m_delegate;
    bool m_isinMemory = true;
    bool m_isStatusApiCalled = false;
    bool m_isOCRApiCalled = false;
    bool m_isCreditDebitDoc = false;
    std::optional<QString> m_retryProofStringValue;
    std::optional<QString> m_retryAdditionalProofStringValue;
    bool m_isRequestReceived = false;
    std::shared_ptr<Timer> m_checkingQualityTimer;
    bool m_isStatusAPIResponseReceived = false;
    // When the current run of service-status, OCR-status and OCR-data re-sends began.
    std::optional<double> m_statusResendSince;
    // The service-status request in flight: one at a time, cancelled with the screen.
    HttpTaskHandle m_serviceStatusTask;
    std::optional<double> m_ocrResendSince;
    std::optional<double> m_ocrSubmitResendSince;
    std::optional<double> m_persistentResendSince;
    std::shared_ptr<PersistentProfileModel> m_selectedPersistentProfile;
    // The manual OCR form was opened: OCR-status requests stop.
    bool m_ocrFormOpened = false;
    // The upload was held back until the person consents.
    bool m_submissionWaitsForConsent = false;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
