#pragma once

#include "CreationReply.h"
#include "DataLoadingScreenRouter.h"
#include "DataLoadingScreenViewModel.h"
#include "LanguageSelectionDelegate.h"

#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace NimbraPro {

// The data-loading scene's logic: creates the verification (plain or sealed) or fetches its
// set-up, spreads the set-up over the shared configuration, opens the first step, follows
// language changes made anywhere in the flow, and ends the kit with the host's payload.
//
// Replies arrive on the main thread; a reply that comes after the view model is gone is
// dropped. Every delay runs on the scheduler.
class DataLoadingScreenViewModelImpl : public DataLoadingScreenViewModel, public LanguageSelectionDelegate
{
public:
    using CompletionHandler = std::function<void(const QVariantMap &payload)>;

    // Seconds between a reply that ends the kit and the end.
    static constexpr double EndDelaySeconds = 1.0;
    // Interval of the verification-status polling started with the set-up.
    static constexpr double StatusPollingIntervalSeconds = 10.0;

    DataLoadingScreenViewModelImpl(std::unique_ptr<DataLoadingScreenRouter> router, CompletionHandler completion);
    ~DataLoadingScreenViewModelImpl() override;

    const std::unique_ptr<DataLoadingScreenRouter> router;

    // Inputs.
    void start() override;
    void close() override;
    void tearDownVerification() override;
    void callCompletion(const QVariantMap &payload) override;
    // Whether the host's completion has been called.
    bool hasCompleted() const { return m_completed; }

    // The verification request body, built fresh from the stored request object (whose
    // "reference" becomes the request reference).
    QVariantMap makeVerificationRequest();
    void handleCreationReply(const QVariantMap &reply);
    void handleEncryptedCreationReply(const QVariantMap &reply);

    // Set-up.
    void fetchVerificationData();
    void handleVerificationData(const QVariantMap &reply);
    void applyVerificationLists(const QVariantMap &data, const QVariantMap &request);
    void applyServerTheme(const QVariantMap &theme);
    void fetchQuestionnaire();
    void storeQuestionnaire(const QVariant &reply);
    void handleInvalidRequest(const QVariantMap &reply);

    // First step.
    void routeToFirstStep();
    void routeCurrentService();

    // LanguageSelectionDelegate: a language chosen anywhere fetches the set-up again.
    void languageSelected(const LanguageModelPtr &language) override;
    void languageScreenClosed() override;

private:
    void applyCreationDecision(const CreationReplyDecision &decision, const QVariantMap &reply);
    void showResult(const QVariantMap &reply);
    void endAfterDelay();
    void reportLoadingFailed();

    CompletionHandler m_completionHandler;
    bool m_completed = false;
};

} // namespace NimbraPro
