/*
 * Drives the code step for the current contact service. start() picks the phone or email layout
 * and asks for the first code; resendCode() and verifyCode() send their requests, and each reply
 * goes to a handle method that turns it into an output for the screen. The current service is read
 * from the shared configuration at each use, not kept, so this object can serve a following
 * service through runSameScene(). An accepted code or exhausted attempts continue on a later
 * main-queue turn.
 */
#include "VerifyCodeViewModelImpl.h"

#include "ContactRules.h"

#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"

#include <QPointer>

namespace NimbraPro {

namespace {

// A borrowed pointer, null when no service is current. Fetch it anew in each method instead of
// storing it, since the current service changes while this scene lives.
const ServiceModel *currentContactService()
{
    return ServicesConfiguration::shared().currentService.get();
}

// Also false when there is no service, so a caller that treats false as email has to rule out null
// first, as start() does.
bool currentIsPhone()
{
    const ServiceModel *service = currentContactService();
    return service && service->service == ServiceType::phone;
}

// Replies are logged as they came when they are dictionaries.
void logReply(const QVariant &reply)
{
    if (const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply))
        RequestLog::shared().sendLog(QStringLiteral("KQMOB46"), *map);
}

} // namespace

VerifyCodeViewModelImpl::VerifyCodeViewModelImpl(std::unique_ptr<VerifyCodeRouter> router, const QString &inputData)
    : m_router(std::move(router))
    , m_inputData(inputData)
{ }

VerifyCodeViewModelImpl::~VerifyCodeViewModelImpl() = default;

void VerifyCodeViewModelImpl::start()
{
    const ServiceModel *service = currentContactService();
    if (!service)
        return;
    const bool phone = currentIsPhone();
    emitOutput(phone ? VerifyCodeOutput::phoneServiceUI : VerifyCodeOutput::emailServiceUI);
    if (phone && service->dataToShow.isEmpty())
        emitOutput(VerifyCodeOutput::showChangePhone);
    // With consent due this only notes the pending send; the log entry below is written either
    // way.
    sendCode();
    RequestLog::shared().sendLog(QStringLiteral("KQMOB85"),
        QVariantMap { { QStringLiteral("service"), phone ? QStringLiteral("Phone") : QStringLiteral("Email Verify") },
            { QStringLiteral("screen Name"), QStringLiteral("OTP Verify Screen") } });
}

int VerifyCodeViewModelImpl::codeLength() const
{
    return ContactRules::codeLength(currentContactService());
}

QString VerifyCodeViewModelImpl::maskedContact() const
{
    return ContactRules::maskedContact(currentContactService(), m_inputData);
}

void VerifyCodeViewModelImpl::sendCode()
{
    // The code goes to the person's phone or mailbox: not before they have consented.
    if (consentDue()) {
        // Only the fact that a send is due is kept. consentGiven() runs sendCode() afresh, which
        // tests the consent again and sets the flag once more if it is still due.
        m_sendWaitsForConsent = true;
        return;
    }
    // Cleared before the request goes out, so a second consentGiven() does not ask for another
    // code.
    m_sendWaitsForConsent = false;
    QPointer<VerifyCodeViewModelImpl> self = this;
    // True marks the first send, while resendCode() passes false. The reply may come after the
    // scene is gone; the guarded pointer is then null and the reply is dropped.
    ServiceEndpoints::sendCode(true, [self](const QVariant &reply) {
        if (self)
            self->handleSendResponse(reply);
    });
}

void VerifyCodeViewModelImpl::consentGiven()
{
    if (m_sendWaitsForConsent)
        sendCode();
}

void VerifyCodeViewModelImpl::handleSendResponse(const QVariant &reply)
{
    logReply(reply);
    // A send that failed in transport, or came back unreadable, still offers the resend.
    if (ContactRules::readSendReply(reply) == ContactRules::SendOutcome::CodeSent)
        emitOutput(VerifyCodeOutput::startTimerCode);
    else
        emitOutput(VerifyCodeOutput::unableSendCode);
}

void VerifyCodeViewModelImpl::resendCode()
{
    emitOutput(VerifyCodeOutput::showLoader);
    if (!currentContactService()) {
        // The loader is already on show here, so leaving early has to take it down.
        emitOutput(VerifyCodeOutput::hideLoader);
        return;
    }
    QPointer<VerifyCodeViewModelImpl> self = this;
    ServiceEndpoints::sendCode(false, [self](const QVariant &reply) {
        if (self)
            self->handleResendResponse(reply);
    });
}

void VerifyCodeViewModelImpl::handleResendResponse(const QVariant &reply)
{
    switch (ContactRules::readResendReply(reply)) {
    case ContactRules::SendOutcome::CodeSent:
        emitOutput(VerifyCodeOutput::startTimerCode);
        break;
    case ContactRules::SendOutcome::AttemptsExhausted:
        emitOutput(VerifyCodeOutput::disableViews);
        // Queued, so that the disabled views and the hidden loader are announced before the
        // decline request starts.
        MainQueue::async(this, [this] { declineService(); });
        break;
    case ContactRules::SendOutcome::SendFailed:
        emitOutput(VerifyCodeOutput::unableSendCode);
        break;
    }
    emitOutput(VerifyCodeOutput::hideLoader);
}

void VerifyCodeViewModelImpl::verifyCode(const QString &code)
{
    if (!currentContactService())
        return;
    QPointer<VerifyCodeViewModelImpl> self = this;
    ServiceEndpoints::verifyCode(code, [self](const QVariant &reply) {
        if (self)
            self->handleVerifyResponse(reply);
    });
}

void VerifyCodeViewModelImpl::handleVerifyResponse(const QVariant &reply)
{
    logReply(reply);
    // A refused code leaves the service current, so the user can type another.
    if (ContactRules::readCheckReply(reply))
        MainQueue::async(this, [this] { goToNextService(); });
    else
        emitOutput(VerifyCodeOutput::wrongOTP);
}

void VerifyCodeViewModelImpl::declineService()
{
    ServiceEndpoints::declineContact();
}

void VerifyCodeViewModelImpl::goToNextService()
{
    NextServiceRouting routing(RoutingCaller::VerifyCode, m_router->navigationController);
    // The routing may call it on the next turn: only while this scene is still there.
    QPointer<VerifyCodeViewModelImpl> self = this;
    // Set before goToNextService(), which may need it at once.
    routing.setSameSceneHandler([self] {
        if (!self)
            return;
        self->runSameScene();
    });
    routing.goToNextService();
}

void VerifyCodeViewModelImpl::runSameScene()
{
    sendCode();
    emitOutput(VerifyCodeOutput::phoneServiceUI);
    emitOutput(VerifyCodeOutput::updateViewForPhone);
}

void VerifyCodeViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are rebuilt for each new status, on the navigation controller the router holds at
    // that moment.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(m_router->navigationController));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
