#include "EKYCNavigationPolicy.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

namespace {

// Split before decoding, so an encoded "/" stays inside its segment.
QStringList pathSegments(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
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
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true; // the page's own frames
    return !url.host().isEmpty() && ServiceSettings::isAllowedAddress(url);
}

} // namespace

EKYCNavigationContext EKYCNavigationContext::current()
{
    EKYCNavigationContext context;
    const QString redirect = redirectURL.trimmed();
    if (!redirect.isEmpty())
        context.redirectUrl = QUrl(redirect, QUrl::StrictMode);
    context.webApp = ServiceSettings::shared().url(QLatin1String(ServiceSettings::WebAppHost));
    context.identityProvider = ServiceSettings::shared().url(QLatin1String(ServiceSettings::IdentityProviderHost));
    context.currentReference = encryptedId;
    return context;
}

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

EKYCNavigationDecision decideEKYCNavigation(const QUrl &url, bool targetsFrame, const EKYCNavigationContext &context)
{
    const bool redirect = !context.redirectUrl.isEmpty() && urlHasPrefix(url, context.redirectUrl);
    const bool process
        = !context.webApp.isEmpty() && urlHasPrefix(url, withPath(context.webApp, "/verification/process/"));
    const bool authorize
        = !context.identityProvider.isEmpty() && urlHasPrefix(url, withPath(context.identityProvider, "/authorize"));

    if (redirect || process) {
        const QStringList segments = pathSegments(url);
        const QString last = segments.isEmpty() ? QString() : segments.last();
        if (!process)
            return { EKYCNavigationStep::EndVerification, {} };
        if (last.isEmpty())
            return { EKYCNavigationStep::Refuse, {} };
        if (last == context.currentReference)
            return { EKYCNavigationStep::EndVerification, {} };
        return { EKYCNavigationStep::SwitchVerification, last };
    }
    if (authorize)
        return { EKYCNavigationStep::OpenIdentityProvider, {} };
    if (!isWebAddress(url))
        return { EKYCNavigationStep::Refuse, {} };
    return { targetsFrame ? EKYCNavigationStep::Allow : EKYCNavigationStep::LoadInPlace, {} };
}

} // namespace NimbraPro
