#pragma once

#include "VerifyCodeRouter.h"
#include "VerifyCodeViewModel.h"

#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

namespace NimbraPro {

enum class VerifyCodeOutput {
    phoneServiceUI,
    emailServiceUI,
    showChangePhone, // the user typed the number: offer to change it
    showLoader, // a resend is under way
    hideLoader,
    unableSendCode, // the code was not sent
    wrongOTP, // the code was not accepted
    startTimerCode, // a code is on its way: the countdown starts
    disableViews, // third sending attempt: the service is declined
    updateViewForPhone, // the screen serves the next code service
};

// The code scene: sends the code, resends it on request, checks the typed code, declines the
// service after the service counted three sending attempts, and moves on to the next service.
class VerifyCodeViewModelImpl :
    public SceneViewModel<VerifyCodeOutput>,
    public VerifyCodeViewModel,
    public VerificationStatusDelegate
{
public:
    VerifyCodeViewModelImpl(std::unique_ptr<VerifyCodeRouter> router, const QString &inputData);
    ~VerifyCodeViewModelImpl() override;

    VerifyCodeRouter &router() { return *m_router; }

    void start() override;
    void resendCode() override;
    void verifyCode(const QString &code) override;
    int codeLength() const override;
    QString maskedContact() const override;
    QString inputData() const override { return m_inputData; }

    // Asks the service to send a code to the current service's contact; while the person's
    // consent is due the request waits for consentGiven().
    void sendCode();
    // The person consented: a code held back for it is asked for now.
    void consentGiven();
    // Declines the current contact service; the reply is not read.
    void declineService();
    // The code was accepted: completes the service and opens the next one (or keeps this
    // screen for a following code service whose contact the set-up carries).
    void goToNextService();

    void handleSendResponse(const QVariant &reply);
    void handleResendResponse(const QVariant &reply);
    void handleVerifyResponse(const QVariant &reply);

    // The status poller's hand-over.
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

private:
    // The next service shown in this same scene.
    void runSameScene();
    std::unique_ptr<VerifyCodeRouter> m_router;
    QString m_inputData;
    VerificationStatusRouting m_statusRouting;
    bool m_sendWaitsForConsent = false;
};

} // namespace NimbraPro
