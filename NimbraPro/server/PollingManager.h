#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/WeakDelegate.h"
#include "VerificationStatusDelegate.h"

#include <QVariant>
#include <memory>
#include <optional>

namespace NimbraPro {

// Polls the verification status until the service reports one, then offers that status once
// a second to its delegate (the view model of the screen on show) until a screen takes it.
//
//   idle:          not polling, no hand-over
//   polling:       isPollingStart, apiPollingTimer running
//   handing over:  isResultScreenShownToUser() == false, statusResponseShownTimer running
//
// A screen that has taken the status ends the hand-over with
// setIsResultScreenShownToUser(true) (the start-up does the same, so no hand-over of an
// earlier verification survives). Main thread.
class PollingManager
{
public:
    static constexpr double HandOverIntervalSeconds = 1.0;

    static PollingManager &shared();

    std::shared_ptr<Timer> apiPollingTimer;
    std::shared_ptr<Timer> statusResponseShownTimer;
    int apiPollingCounter = 0; // kept for callers; the poller does not use it
    bool isPollingStart = false;
    VerificationStatusModelPtr verificationStatus;
    WeakDelegate<VerificationStatusDelegate> delegate;

    // false while a taken status waits for a screen; none when no status waits.
    std::optional<bool> isResultScreenShownToUser() const { return m_isResultScreenShownToUser; }
    // Setting true or none stops the hand-over and leaves the flag none; false only stores it.
    void setIsResultScreenShownToUser(std::optional<bool> value);
    // A screen has taken the waiting status: when the flag holds a value, it is set true, which
    // ends the hand-over; otherwise nothing happens.
    void markStatusShown();

    // Starts polling every `interval` seconds, with a first poll at once; nothing while polling.
    void startPolling(double interval);
    // The poll timer's action.
    void pollingInterval();
    // One status request.
    void pollStatus();
    // Stops polling and starts the hand-over timer.
    void stopPolling();
    // The hand-over timer's action.
    void statusShowToUser();
    // Handles one poll reply: a dictionary whose "error" is false (false, "false" or "0") and
    // whose "data" dictionary makes a status model hands that status over; any other reply is
    // logged and polling goes on.
    void handlePollReply(const QVariant &reply);

    // The kit's reset when it closes: stops polling and any hand-over.
    void reset();
    // Back to the state at process start (timers stopped, status and delegate dropped). For tests.
    void resetForTesting();

private:
    PollingManager() = default;

    std::optional<bool> m_isResultScreenShownToUser;
    // Polls answered after a stop or reset belong to an earlier round.
    quint64 m_pollRound = 0;
};

} // namespace NimbraPro
