#pragma once

#include <QList>
#include <QUrl>

namespace NimbraPro {

// Hands an address to the system (the browser, the mail client, a document viewer). Only
// web pages and mail addresses are handed over: links that come with texts from outside the
// kit could otherwise run scripts, read local files or carry inline payloads.
//
// Main thread.
class UrlOpener
{
public:
    virtual ~UrlOpener(); // uninstalls itself when installed

    // https and http addresses with a host, and mailto addresses with a recipient.
    static bool isAllowedLink(const QUrl &url);
    // Opens `url` when it is an allowed link; false when it is refused or the system could
    // not open it.
    bool openLink(const QUrl &url);

    // The installed opener, or the Qt one.
    static UrlOpener &shared();
    // Installs an opener (not owned), for tests; nullptr restores the Qt opener.
    static void install(UrlOpener *opener);

protected:
    // Opens an address that passed the check.
    virtual bool openAllowedUrl(const QUrl &url) = 0;
};

// Opens through the desktop's URL handlers.
class QtUrlOpener final : public UrlOpener
{
protected:
    bool openAllowedUrl(const QUrl &url) override;
};

// Records what would have been opened.
class FakeUrlOpener final : public UrlOpener
{
public:
    QList<QUrl> openedUrls;
    // What openAllowedUrl reports, as a system without a handler would.
    bool succeeds = true;

protected:
    bool openAllowedUrl(const QUrl &url) override;
};

} // namespace NimbraPro
