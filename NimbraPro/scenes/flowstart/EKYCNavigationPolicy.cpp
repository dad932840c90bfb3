/*
 * Decides what happens to each address the web flow wants to open: load it, refuse it, open the
 * identity provider, or end or switch the verification. EKYCNavigationContext::current() gathers
 * the settings and the current id, and decideEKYCNavigation() judges the address against them.
 * Addresses with a meaning in the flow are tested before the general web rules, and that order
 * matters, since the general rules would simply load some of them.
 */
#include "EKYCNavigationPolicy.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

namespace {

// Split before decoding, so an encoded "/" stays inside its segment.
QStringList pathSegments(const QUrl &url)
{
    // The encoded form keeps "%2F" apart from a real slash: "/a%2Fb/c" gives "a/b" and "c".
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    // A trailing slash leaves an empty last segment, "/process/" giving "process" and "", which
    // the callers rely on to see that no id follows.
    QStringList segments;
    for (const QString &segment : path.split(QLatin1Char('/')))
        segments << QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    return !url.host().isEmpty() && ServiceSettings::isAllowedAddress(url);
}

bool isBlankPage(const QUrl &url)
{
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

int portOf(const QUrl &url)
{
    // An address without a port gets its scheme's default, so https with port 443 and https with
    // none count as the same origin.
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &url, const QUrl &origin)
{
    // No user name or password: "https://allowed@evil.test" names the host evil.test anyway,
    // and nothing of the flow's own carries credentials in its address.
    return origin.isValid() && !origin.host().isEmpty() && url.userInfo().isEmpty()
        && url.scheme() == origin.scheme().toLower() && url.host() == origin.host().toLower()
        && portOf(url) == portOf(origin);
}

} // namespace

EKYCNavigationContext EKYCNavigationContext::current()
{
    EKYCNavigationContext context;
    // Strict parsing turns a malformed address into an invalid one, which then matches nothing; a
    // blank setting leaves the member empty to the same effect.
    const QString redirect = redirectURL.trimmed();
    if (!redirect.isEmpty())
        context.redirectUrl = QUrl(redirect, QUrl::StrictMode);
    context.webApp = ServiceSettings::shared().url(QLatin1String(ServiceSettings::WebAppHost));
    context.identityProvider = ServiceSettings::shared().url(QLatin1String(ServiceSettings::IdentityProviderHost));
    const QString start = ekycRedirect.trimmed();
    if (!start.isEmpty())
        context.startPage = QUrl(start, QUrl::StrictMode);
    context.currentReference = encryptedId;
    return context;
}

// Members that were never set have no host and match nothing, so a missing redirect or start page
// does not widen the set.
bool isFlowOrigin(const QUrl &url, const EKYCNavigationContext &context)
{
    for (const QUrl *origin :
        { &context.webApp, &context.identityProvider, &context.redirectUrl, &context.startPage }) {
        if (sameOrigin(url, *origin))
            return true;
    }
    return false;
}

// Compares whole path segments and ignores query and fragment: the prefix "/authorize" matches
// "/authorize/x" but not "/authorized".
bool urlHasPrefix(const QUrl &url, const QUrl &prefix)
{
    if (!url.isValid() || !prefix.isValid() || prefix.host().isEmpty())
        return false;
    if (url.scheme().compare(prefix.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host().compare(prefix.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (url.port(defaultPort) != prefix.port(defaultPort))
        return false;

    QStringList wanted = pathSegments(prefix);
    // A prefix ending in a slash asks for one more segment. "/verification/process/" leaves two to
    // compare and needs three in the address, so "/verification/process" fails, while the same
    // path with a trailing slash passes with an empty third.
    const bool wantsMore = !wanted.isEmpty() && wanted.last().isEmpty();
    if (wantsMore)
        wanted.removeLast();
    const QStringList actual = pathSegments(url);
    if (actual.size() < wanted.size() + (wantsMore ? 1 : 0))
        return false;
    for (int index = 0; index < wanted.size(); ++index) {
        if (actual.at(index) != wanted.at(index))
            return false;
    }
    return true;
}

EKYCNavigationDecision decideEKYCNavigation(
    const QUrl &url, bool targetsFrame, const EKYCNavigationContext &context, bool mainFrame)
{
    const bool redirect = !context.redirectUrl.isEmpty() && urlHasPrefix(url, context.redirectUrl);
    const bool process
        = !context.webApp.isEmpty() && urlHasPrefix(url, withPath(context.webApp, "/verification/process/"));
    const bool authorize
        = !context.identityProvider.isEmpty() && urlHasPrefix(url, withPath(context.identityProvider, "/authorize"));

    if (redirect || process) {
        const QStringList segments = pathSegments(url);
        const QString last = segments.isEmpty() ? QString() : segments.last();
        // A redirect match alone ends the verification; if the address is a process page too, its
        // last segment decides.
        if (!process)
            return { EKYCNavigationStep::EndVerification, {} };
        if (last.isEmpty())
            return { EKYCNavigationStep::Refuse, {} };
        // With "A1" as the current reference, a process page ending in "A1" ends the verification
        // and one ending in "B2" switches to "B2".
        if (last == context.currentReference)
            return { EKYCNavigationStep::EndVerification, {} };
        return { EKYCNavigationStep::SwitchVerification, last };
    }
    // Tested before the general rules, because the identity provider is also a flow origin and
    // would otherwise just be loaded.
    if (authorize)
        return { EKYCNavigationStep::OpenIdentityProvider, {} };
    // With no target frame the address would be loaded in place, so it has to meet the same origin
    // rule as the main frame.
    const bool topLevel = mainFrame || !targetsFrame;
    // A blank page has no host and would fail the web address test below, so it is let through
    // first, and only into an existing frame.
    if (isBlankPage(url) && targetsFrame)
        return { EKYCNavigationStep::Allow, {} };
    // Content of a subframe needs only an allowed web address; a top-level page must also belong
    // to a flow origin.
    if (!isWebAddress(url) || (topLevel && !isFlowOrigin(url, context)))
        return { EKYCNavigationStep::Refuse, {} };
    return { targetsFrame ? EKYCNavigationStep::Allow : EKYCNavigationStep::LoadInPlace, {} };
}

} // namespace NimbraPro
