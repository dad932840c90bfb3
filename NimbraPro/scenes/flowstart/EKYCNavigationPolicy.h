#pragma once

#include <QString>
#include <QUrl>

namespace NimbraPro {

// What the web flow does with one navigation of its page.
enum class EKYCNavigationStep {
    Allow, // the page goes on
    LoadInPlace, // a new-window link: loaded in the same view, the action cancelled
    EndVerification, // the web verification is over: cancelled, the next service follows
    SwitchVerification, // the page moved to another verification: cancelled, set-up again
    OpenIdentityProvider, // allowed, handed to the system as well, and the flow ends
    Refuse, // cancelled, nothing else
};

struct EKYCNavigationDecision
{
    EKYCNavigationStep step = EKYCNavigationStep::Refuse;
    QString reference; // the other verification's reference (SwitchVerification)
};

// The addresses the decision compares with.
struct EKYCNavigationContext
{
    QUrl redirectUrl; // the request's "redirect_url"; empty never matches
    QUrl webApp; // scheme, host and port of the service's web pages
    QUrl identityProvider; // scheme, host and port of the outside sign-in
    QUrl startPage; // the page the flow opened with, from the service
    QString currentReference;

    // The context of the running verification: the request's redirect address, the hosts
    // from the service settings, the service's page and the current reference.
    static EKYCNavigationContext current();
};

// Whether `url` lies under `prefix`: the same scheme, host and port, and the prefix's path
// segments leading the address's (whole segments; a prefix path ending in "/" asks for a
// further segment). Query and fragment of the prefix are not compared.
bool urlHasPrefix(const QUrl &url, const QUrl &prefix);

// Whether `url` has the scheme, host and port of one of the flow's own addresses (the web app,
// the identity provider, the redirect address or the start page).
bool isFlowOrigin(const QUrl &url, const EKYCNavigationContext &context);

// The web flow's decision for a navigation to `url` (`targetsFrame` false for a link that
// would open a new window, `mainFrame` true for the page itself rather than one of its frames):
//   R: under the redirect address; P: under <web app>/verification/process/; A: under
//   <identity provider>/authorize.
//   R or P: the last path segment C; P with C other than the current reference switches to
//   verification C (an empty C is refused); otherwise the verification has ended.
//   A: the sign-in is allowed and handed to the system.
//   Anything else: allowed in its frame, loaded in place when it targets none. Only https (or
//   http on a loopback host) and, in frames, about:blank load; data:, blob:, other about:,
//   file: and javascript: addresses are refused everywhere. The page itself and new windows
//   load only addresses of the flow's origins.
EKYCNavigationDecision decideEKYCNavigation(
    const QUrl &url, bool targetsFrame, const EKYCNavigationContext &context, bool mainFrame = false);

} // namespace NimbraPro
