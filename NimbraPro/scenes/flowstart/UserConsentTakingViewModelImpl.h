#pragma once

#include "LanguageClickDelegate.h"
#include "UserConsentTakingRouter.h"
#include "UserConsentTakingViewModel.h"

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QVariant>
#include <memory>

namespace NimbraPro {

// The consent scene's logic: posts the consent, records that it was given, and tells the
// presenting scene (its LanguageClickDelegate) what the user decided.
//
// The delegate is not owned. When it is a QObject it is followed weakly: calls stop once it
// is destroyed.
class UserConsentTakingViewModelImpl : public UserConsentTakingViewModel
{
public:
    // How long the screen waits for the consent reply before it gives the user control back.
    // The request itself times out earlier; this covers replies that never reach the
    // completion (a body that is no JSON).
    static constexpr double ReplyWaitSeconds = 65;
    static constexpr const char *ScreenName = "Consent Declaration Screen";

    UserConsentTakingViewModelImpl(std::unique_ptr<UserConsentTakingRouter> router, LanguageClickDelegate *delegate);
    ~UserConsentTakingViewModelImpl() override;

    const std::unique_ptr<UserConsentTakingRouter> router;

    LanguageClickDelegate *delegate() const;
    void setDelegate(LanguageClickDelegate *delegate);

    // Inputs.
    void start() override;
    void acceptConsent() override;
    void languageTapped() override;
    void cancelConsent() override;

    // The consent reply: accepted only for a dictionary whose "error" is the Boolean false.
    void handleConsentResponse(const QVariant &reply);
    bool isWaitingForReply() const { return m_waiting; }

private:
    void failConsent();
    void stopWaiting();

    SceneDelegate<LanguageClickDelegate> m_delegate;
    bool m_waiting = false;
    TaskId m_replyWatch = 0;
};

} // namespace NimbraPro
