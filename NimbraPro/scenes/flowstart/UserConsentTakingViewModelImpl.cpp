/*
 * Posts the user's consent, waits a limited time for the answer and reports the result to the
 * screen and to the presenting scene. acceptConsent opens the wait, whose state is m_waiting and
 * the scheduled task m_replyWatch; a good reply, a bad reply or the watch running out closes it
 * through stopWaiting. A good reply reaches the delegate first and dismisses the screen second. A
 * bad one emits consentFailed and leaves the view model ready for another attempt.
 */
#include "UserConsentTakingViewModelImpl.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/server/ServiceURLs.h"

namespace NimbraPro {

UserConsentTakingViewModelImpl::UserConsentTakingViewModelImpl(
    std::unique_ptr<UserConsentTakingRouter> router, LanguageClickDelegate *delegate)
    : router(std::move(router))
{
    setDelegate(delegate);
}

UserConsentTakingViewModelImpl::~UserConsentTakingViewModelImpl()
{
    // The watch may still be pending when the screen goes away before a reply arrives.
    MainQueue::cancel(m_replyWatch);
}

LanguageClickDelegate *UserConsentTakingViewModelImpl::delegate() const
{
    return m_delegate.get();
}

void UserConsentTakingViewModelImpl::setDelegate(LanguageClickDelegate *delegate)
{
    m_delegate = delegate;
}

void UserConsentTakingViewModelImpl::start()
{
    // Until the service accepts, ending the flow here is a cancelled verification.
    CompletionConfiguration::shared().setCancelled();
    RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB22"), QString(), QLatin1String(ScreenName));
    emitOutput(UserConsentTakingOutput::updateUI);
}

void UserConsentTakingViewModelImpl::acceptConsent()
{
    if (m_waiting)
        return;
    // Without a service in progress, or without an address to post to, nothing can be
    // recorded: the screen must not be left waiting for a reply that never comes.
    if (!ServicesConfiguration::shared().currentService || ServiceURLs::userConsentURL().isEmpty()) {
        emitOutput(UserConsentTakingOutput::consentFailed);
        return;
    }
    m_waiting = true;
    // The watch clears its own id first because the task is already running, so stopWaiting has no
    // pending task left to cancel.
    m_replyWatch = MainQueue::asyncAfter(ReplyWaitSeconds, this, [this] {
        m_replyWatch = 0;
        failConsent();
    });
    // The reply can come after this view model is destroyed; the guard is null by then and the
    // reply is dropped.
    QPointer<UserConsentTakingViewModelImpl> guard(this);
    ServiceEndpoints::consentGiven([guard](const QVariant &reply) {
        if (guard)
            guard->handleConsentResponse(reply);
    });
}

void UserConsentTakingViewModelImpl::handleConsentResponse(const QVariant &reply)
{
    // An invalid reply or one that is no map, such as a list, fails here and is not logged.
    if (!reply.isValid() || reply.typeId() != QMetaType::QVariantMap) {
        failConsent();
        return;
    }
    const QVariantMap body = reply.toMap();
    RequestLog::shared().sendLog(QStringLiteral("KQMOB69"), body);

    if (!ServiceReply::succeeded(body)) {
        failConsent();
        return;
    }
    stopWaiting();
    isConsentGiven = true;
    // The delegate is looked up when the queued task runs, not when it is queued, so one that has
    // been destroyed in between is skipped.
    MainQueue::async(this, [this] {
        if (LanguageClickDelegate *presenter = delegate())
            presenter->consentAccepted();
        emitOutput(UserConsentTakingOutput::dismissSelf);
    });
}

void UserConsentTakingViewModelImpl::languageTapped()
{
    if (LanguageClickDelegate *presenter = delegate())
        presenter->languageButtonClicked();
    emitOutput(UserConsentTakingOutput::dismissSelf);
}

void UserConsentTakingViewModelImpl::cancelConsent()
{
    // Emits no output, unlike languageTapped: only the delegate learns of the cancellation.
    if (LanguageClickDelegate *presenter = delegate())
        presenter->consentCancelled();
}

void UserConsentTakingViewModelImpl::failConsent()
{
    // A failure after the wait already ended (the watch fired first) was reported then.
    if (!m_waiting)
        return;
    stopWaiting();
    emitOutput(UserConsentTakingOutput::consentFailed);
}

void UserConsentTakingViewModelImpl::stopWaiting()
{
    m_waiting = false;
    MainQueue::cancel(m_replyWatch);
    m_replyWatch = 0;
}

} // namespace NimbraPro
