#pragma once

#include "EndToEndFixture.h"

#include "NimbraPro/platform/SwipeGestureRecognizer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "simulator/ReplyFaults.h"

#include <QList>
#include <QPair>
#include <functional>
#include <initializer_list>

// The vocabulary of the fault tables: (request x fault -> outcome), where a fault is put on
// every request of one kind from the moment the flow is about to send the first.
namespace FaultTable {

// What goes wrong with every request of its kind.
struct Fault
{
    enum Kind { Reply, Offline, Slow } kind = Reply;
    NimbraPro::Sim::ReplyFault reply = NimbraPro::Sim::ReplyFault::Dropped;
};

// Where the flow ends up; never a screen that takes no touches or spins for ever.
enum class Outcome {
    GoesOn, // the flow gets past the request as without the fault
    Alert, // an alert with a way on or out
    Warning, // the step shows its warning and takes touches again
    Usable, // the step takes touches again, nothing spinning: the user may try once more
    Ends, // the kit ends and the host gets a payload
};

inline const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::GoesOn:
        return "goes on";
    case Outcome::Alert:
        return "alert";
    case Outcome::Warning:
        return "warning";
    case Outcome::Usable:
        return "usable";
    case Outcome::Ends:
        return "ends";
    }
    return "";
}

// Every reply fault the simulator plays, then the lost network: (row name, fault).
inline QList<QPair<QString, Fault>> replyAndOfflineFaults()
{
    QList<QPair<QString, Fault>> faults;
    for (NimbraPro::Sim::ReplyFault reply : NimbraPro::Sim::allReplyFaults())
        faults.append({ NimbraPro::Sim::replyFaultName(reply), Fault { Fault::Reply, reply } });
    faults.append({ QStringLiteral("offline"), Fault { Fault::Offline, NimbraPro::Sim::ReplyFault::Dropped } });
    return faults;
}

using Endpoint = NimbraPro::Sim::ServiceEndpoints::Endpoint;

// Puts a reply or offline fault on `endpoints` (a slow service is set up by the table itself).
inline void applyReplyFault(EndToEndFixture &fixture, const QList<Endpoint> &endpoints, const Fault &fault)
{
    using NimbraPro::Sim::ReplyFault;
    if (fault.kind == Fault::Offline)
        fixture.reachability.setReachable(false);
    // Loopback still answers without a network: what is sent fails as a drop does.
    const ReplyFault reply = fault.kind == Fault::Offline ? ReplyFault::Dropped : fault.reply;
    for (Endpoint endpoint : endpoints)
        fixture.endpoints->script(endpoint, NimbraPro::Sim::faultReply(reply), 0);
}

inline int requestsTo(const EndToEndFixture &fixture, const QList<Endpoint> &endpoints)
{
    int sent = 0;
    for (Endpoint endpoint : endpoints)
        sent += int(fixture.endpoints->requests(endpoint).size());
    return sent;
}

// Whether the screen on top takes touches with nothing spinning on it.
inline bool takesTouches(NimbraPro::ViewController *shown)
{
    if (!shown || !NimbraPro::isUserInteractionEnabled(shown) || !shown->isEnabled())
        return false;
    for (auto *spinner : shown->findChildren<NimbraPro::ActivityIndicatorView *>()) {
        if (spinner->isVisibleTo(shown) && spinner->isAnimating())
            return false;
    }
    return true;
}

// Lets replies come and time pass, through the longest time-out, until `decided` tells where
// the flow went; `answered` says whether the faulty request went out (or could not) since.
inline bool settleThroughTimeouts(
    EndToEndFixture &fixture, const std::function<bool(bool answered)> &decided, const std::function<bool()> &answered)
{
    // The flow acts first (a typed code is checked a moment after the last digit).
    for (double seconds : { 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 65.0, 2.0, 125.0, 2.0, 500.0, 2.0 }) {
        fixture.pass(seconds);
        if (decided(answered()))
            return true;
    }
    return false;
}

// The user's way out from where the flow stands, a few moves at most: an alert's last action
// (the cancel question confirmed), the consent's cancel, a swipe on the loading screen,
// `ownMove` on screens the table knows (true when it moved), else the step header's cancel.
inline bool leave(EndToEndFixture &fixture, const std::function<bool(NimbraPro::ViewController *)> &ownMove)
{
    using namespace NimbraPro;
    for (int move = 0; move < 6; ++move) {
        if (fixture.drive([&fixture] { return fixture.finished(); }, 2, 0.5))
            return true;
        // Only a screen that has come on top takes the move: an alert on its way out (the
        // no-internet one goes by itself once the network is back) goes first.
        fixture.drive([] { return EndToEndFixture::appeared(EndToEndFixture::top()); }, 5);
        ViewController *shown = EndToEndFixture::top();
        if (auto *alert = qobject_cast<AlertController *>(shown)) {
            const QStringList actions = alert->actionTitles();
            if (actions.isEmpty())
                return false;
            alert->triggerAction(actions.contains("Confirm") ? QStringLiteral("Confirm") : actions.last());
        } else if (auto *consent = qobject_cast<UserConsentTakingViewController *>(shown)) {
            consent->cancelAction(); // the warning first
            consent->cancelAction();
        } else if (auto *loading = qobject_cast<DataLoadingScreenViewController *>(shown)) {
            auto *swipe = loading->findChild<SwipeGestureRecognizer *>();
            if (!swipe)
                return false;
            swipe->fire();
        } else if (ownMove && ownMove(shown)) {
            continue;
        } else if (!fixture.cancelFrom(shown)) {
            return false;
        }
    }
    return fixture.finished();
}

} // namespace FaultTable

Q_DECLARE_METATYPE(FaultTable::Fault)
Q_DECLARE_METATYPE(FaultTable::Outcome)
