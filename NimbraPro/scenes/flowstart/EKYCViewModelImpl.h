#pragma once

#include "EKYCRouter.h"
#include "EKYCViewModel.h"

#include <QUrl>
#include <QVariant>
#include <memory>
#include <variant>

namespace NimbraPro {

struct EKYCShowContent
{
    QUrl url;
};
// The host's payload is stored; the kit's flow ends.
struct EKYCProceedAfterDataReceived
{ };
// Nothing usable came: the screen gives the user back the controls and the standard alert.
struct EKYCShowFailure
{ };

using EKYCOutput = std::variant<EKYCShowContent, EKYCProceedAfterDataReceived, EKYCShowFailure>;

// The web flow's logic: the page address, the next-service step after the web verification,
// and, when the web flow was the only service, the final answer that becomes the host's
// payload. A status question that fails is asked again after 1 s, for at most 2 minutes; then
// the failure is shown.
class EKYCViewModelImpl : public SceneViewModel<EKYCOutput>, public EKYCViewModel
{
public:
    static constexpr double RetryDelaySeconds = 1.0;
    static constexpr double RetryLimitSeconds = 120.0;
    static constexpr double ProceedDelaySeconds = 0.4;

    explicit EKYCViewModelImpl(std::unique_ptr<EKYCRouter> router);

    const std::unique_ptr<EKYCRouter> router;

    void start() override;
    void goToNextService() override;

    // Steps of the final answer.
    void callRequestStatus();
    void callVerificationStatus();

    // The page address of the request's "ekyc_redirect": https, or http on a loopback host.
    static std::optional<QUrl> contentUrl(const QString &text);

private:
    enum class Question { RequestStatus, VerificationStatus };

    void completeOnlyService();
    void handleRequestStatus(const QVariant &reply);
    void handleVerificationStatus(const QVariant &reply);
    void askAgain(Question question);
    void answered() { m_failingSince.reset(); }

    std::optional<double> m_failingSince;
};

} // namespace NimbraPro
