#pragma once

#include "RetryServiceRouter.h"
#include "ServiceDeclineReasonCell.h"

#include "NimbraPro/core/RetryServiceModel.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace NimbraPro {

enum class RetryServiceOutput {
    reloadTableView,
    failed, // the service did not reopen the services: the retry may be tapped again
    deadEnd, // the retry cannot go on: the screen takes touches again and says so
};

// The declined services that may be done again: asks the service to reopen them, reads the
// verification data again when a polled status opened the scene, and opens the first
// pending step through the shared next-service routing.
class RetryServiceViewModelImpl :
    public SceneViewModel<RetryServiceOutput>,
    public VerificationStatusDelegate,
    public DeclinedProofSource
{
public:
    // A verification-data request that failed in transport is sent again after this pause,
    // for at most RefetchLimitSeconds.
    static constexpr double RefetchDelaySeconds = 1.0;
    static constexpr double RefetchLimitSeconds = 120.0;

    RetryServiceViewModelImpl(std::unique_ptr<RetryServiceRouter> router, std::optional<QStringList> retryReasons,
        VerificationStatusModelPtr verificationStatusRetry, QString fProof, QString bProof, bool isMLRetry);
    ~RetryServiceViewModelImpl() override;

    const std::unique_ptr<RetryServiceRouter> router;
    const std::optional<QStringList> retryReasons;
    const VerificationStatusModelPtr verificationStatusRetry;
    std::optional<RetryServiceModel> retryService;
    const QString fProof;
    const QString bProof;
    const bool isMLRetry;

    void start();
    void startRetry();

    // "service_name" of the retry request: the status's services as a list, else the current
    // service's key as a text.
    static QVariant serviceName(const VerificationStatusModelPtr &status, const QString &currentKey);

    void handleServiceRetryReply(const QVariant &reply);
    void handleVerificationData(const QVariant &reply);
    void handleQuestionnaire(const QVariant &reply);

    // DeclinedProofSource
    QString frontProofAddress() const override { return fProof; }
    QString backProofAddress() const override { return bProof; }
    QString instructionsText() const override;
    void openProofZoom(const QString &imageBase64) override;

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

private:
    void sendServiceRetry();
    void continueAfterRetry();
    void fetchVerificationData();
    void resumeWithFirstService();
    void fetchQuestionnaire();
    void routeToCurrentServiceOnMain();
    void routeToCurrentService();
    void deadEnd();

    std::optional<qint64> m_firstFailureMs;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
