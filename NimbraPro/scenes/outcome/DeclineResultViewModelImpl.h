#pragma once

#include "DeclineResultRouter.h"

#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/Scene.h"

#include <QVariant>
#include <memory>

namespace NimbraPro {

enum class DeclineResultOutput {
    reloadData, // the heading, the decline mark and the table
    proceedAfterDataReceived, // the host's payload is ready: leave the flow
    statusResultReceive, // the request-status reply arrived: the proceed button is usable again
};

// The last screen of a declined verification: the declined services with their reasons and
// the proceed that decides what the host receives.
class DeclineResultViewModelImpl : public SceneViewModel<DeclineResultOutput>
{
public:
    DeclineResultViewModelImpl(
        std::unique_ptr<DeclineResultRouter> router, VerificationStatusModelPtr verificationStatus);
    ~DeclineResultViewModelImpl() override;

    const std::unique_ptr<DeclineResultRouter> router;
    const VerificationStatusModelPtr verificationStatus;

    void start();
    // Whether the host started the verification with an encrypted id: then proceed hands over
    // the last polled status without asking the service.
    static bool startedWithEncryptedId();
    // The payload of that way: {"event": the poller's last status, else "request.pending"}.
    static QVariantMap encryptedIdPayload();
    // The other ways: the reference only (registration start), else the request status.
    void callRequestStatus();
    void handleRequestStatusReply(const QVariant &reply);
};

} // namespace NimbraPro
