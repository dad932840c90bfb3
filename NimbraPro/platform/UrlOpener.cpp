/*
 * Checks an address by its scheme, then passes it to an opener. openLink() makes the check for
 * every opener, so a subclass supplies only the opening step. install() swaps the one that
 * shared() returns, held as a plain pointer that the opener's destructor clears.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace NimbraPro {

namespace {
UrlOpener *installedOpener = nullptr;
} // namespace

UrlOpener::~UrlOpener()
{
    if (installedOpener == this)
        installedOpener = nullptr;
}

bool UrlOpener::isAllowedLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return !url.host().isEmpty();
    // The recipient is the path of a mailto address, so "mailto:?subject=x" is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

bool UrlOpener::openLink(const QUrl &url)
{
    if (!isAllowedLink(url)) {
        qWarning("UrlOpener: refused to open %s", qPrintable(url.toDisplayString()));
        return false;
    }
    return openAllowedUrl(url);
}

UrlOpener &UrlOpener::shared()
{
    static QtUrlOpener qtOpener;
    return installedOpener ? *installedOpener : static_cast<UrlOpener &>(qtOpener);
}

void UrlOpener::install(UrlOpener *opener)
{
    installedOpener = opener;
}

bool QtUrlOpener::openAllowedUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool FakeUrlOpener::openAllowedUrl(const QUrl &url)
{
    openedUrls.append(url);
    return succeeds;
}

} // namespace NimbraPro
