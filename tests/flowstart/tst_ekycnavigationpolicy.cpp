/*
 * Checks decideEKYCNavigation, which maps an address, the place it would load in and the flow's
 * context to a step and, for a switch, a reference. Two tables feed it one row at a time: the
 * first covers the order and exactness of the address rules, the second how the answer depends on
 * page, frame or window. The last case builds its own context for a service on the local machine.
 * No page is loaded; the cases only compare the returned decision.
 */
#include "NimbraPro/scenes/flowstart/EKYCNavigationPolicy.h"

#include <QTest>

using namespace NimbraPro;

// The web flow's judgement of its page's navigations, on parsed addresses.
class EKYCNavigationPolicyTest : public QObject
{
    Q_OBJECT

private:
    // Builds the flow that the tables share. An empty text gives an empty QUrl, the flow without a
    // redirect. The identity provider has an explicit port, while the web app relies on the
    // default one, so ports are tested in both forms.
    static EKYCNavigationContext context(const QString &redirect)
    {
        EKYCNavigationContext context;
        context.redirectUrl = redirect.isEmpty() ? QUrl() : QUrl(redirect);
        context.webApp = QUrl("https://web.example.com");
        context.identityProvider = QUrl("https://idp.example.org:8443");
        context.currentReference = "enc-current";
        return context;
    }

private slots:
    void decisions_data()
    {
        // clang-format off
        QTest::addColumn<QString>("url");
        // False stands for a navigation that asks for a new window.
        QTest::addColumn<bool>("targetsFrame");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<EKYCNavigationStep>("step");
        QTest::addColumn<QString>("reference");
        using S = EKYCNavigationStep;
        const QString back = "https://host.example.net/back";
        // The redirect matches by whole path segments: "/back" and "/back/whatever" end the
        // verification, while "/backdoor" further down only shares the first letters and is an
        // ordinary page.
        QTest::newRow("redirect with any path") << "https://host.example.net/back/whatever" << true << back << S::EndVerification << "";
        QTest::newRow("redirect itself") << "https://host.example.net/back" << true << back << S::EndVerification << "";
        // The redirect rule comes before the new-window rule; otherwise this row would give
        // LoadInPlace.
        QTest::newRow("redirect as a new window") << "https://host.example.net/back/x" << false << back << S::EndVerification << "";
        QTest::newRow("redirect text, longer segment") << "https://host.example.net/backdoor" << true << back << S::Allow << "";
        QTest::newRow("redirect host in the path of another") << "https://evil.example/host.example.net/back" << true << back << S::Allow << "";
        // The redirect names no port, which means 443 for https, so 444 is a different origin.
        QTest::newRow("redirect on another port") << "https://host.example.net:444/back/x" << true << back << S::Allow << "";
        // Plain http is refused outright here and not treated as an ordinary page; the loopback
        // row at the end is the exception.
        QTest::newRow("redirect over http") << "http://host.example.net/back/x" << true << back << S::Refuse << "";
        QTest::newRow("empty redirect never matches") << "https://host.example.net/back" << true << "" << S::Allow << "";
        QTest::newRow("process, this verification") << "https://web.example.com/verification/process/enc-current" << true << "" << S::EndVerification << "";
        QTest::newRow("process, another verification") << "https://web.example.com/verification/process/enc-other" << true << "" << S::SwitchVerification << "enc-other";
        // The last segment is cut off first and decoded afterwards: "a%2F..%3Fb" becomes "a/..?b".
        // Decoding first would turn %2F into a separator and leave only part of the reference.
        QTest::newRow("process, encoded reference") << "https://web.example.com/verification/process/a%2F..%3Fb" << true << "" << S::SwitchVerification << "a/..?b";
        // The process path without a reference names no verification to switch to, so it is
        // refused and not loaded as a page. A trailing slash, as in the next row, leaves the last
        // segment empty in the same way.
        QTest::newRow("process, empty last segment") << "https://web.example.com/verification/process/" << true << "" << S::Refuse << "";
        QTest::newRow("process, trailing slash") << "https://web.example.com/verification/process/enc-other/" << true << "" << S::Refuse << "";
        // Both rules fit this address, since the redirect "/verification" is a leading segment of
        // it. The process rule has to be asked first, or the flow would end and the other
        // verification would be lost.
        QTest::newRow("process wins over redirect") << "https://web.example.com/verification/process/enc-other" << true << "https://web.example.com/verification" << S::SwitchVerification << "enc-other";
        QTest::newRow("another host, same path") << "https://other.example.com/verification/process/enc-current" << true << "" << S::Allow << "";
        QTest::newRow("host as a prefix of another") << "https://web.example.com.evil.test/verification/process/enc-other" << true << "" << S::Allow << "";
        QTest::newRow("longer path segment") << "https://web.example.com/verification/processing/enc-other" << true << "" << S::Allow << "";
        QTest::newRow("process over http") << "http://web.example.com/verification/process/enc-current" << true << "" << S::Refuse << "";
        // The query plays no part in the match, but the port and the whole path segment do, as the
        // next two rows show.
        QTest::newRow("identity provider") << "https://idp.example.org:8443/authorize?client=1" << true << "" << S::OpenIdentityProvider << "";
        QTest::newRow("identity provider, other port") << "https://idp.example.org/authorize" << true << "" << S::Allow << "";
        QTest::newRow("identity provider, other path") << "https://idp.example.org:8443/authorized" << true << "" << S::Allow << "";
        QTest::newRow("ordinary page") << "https://web.example.com/verification/start" << true << "" << S::Allow << "";
        // An ordinary address that asks for a new window is loaded in the existing view.
        QTest::newRow("new window") << "https://web.example.com/help" << false << "" << S::LoadInPlace << "";
        QTest::newRow("local file") << "file:///etc/passwd" << true << "" << S::Refuse << "";
        QTest::newRow("local file, new window") << "file:///etc/passwd" << false << "" << S::Refuse << "";
        QTest::newRow("script address") << "javascript:alert(1)" << true << "" << S::Refuse << "";
        QTest::newRow("blank frame") << "about:blank" << true << "" << S::Allow << "";
        QTest::newRow("loopback over http") << "http://127.0.0.1:8080/page" << true << "" << S::Allow << "";
        // clang-format on
    }

    void decisions()
    {
        QFETCH(QString, url);
        QFETCH(bool, targetsFrame);
        QFETCH(QString, redirect);
        QFETCH(EKYCNavigationStep, step);
        QFETCH(QString, reference);

        // The last argument keeps its default and the context has no start page. Other https hosts
        // then get Allow, unlike the "page" rows of the second table.
        const EKYCNavigationDecision decision = decideEKYCNavigation(QUrl(url), targetsFrame, context(redirect));
        QCOMPARE(decision.step, step);
        // The reference is compared for every row, so it must be empty unless the step is
        // SwitchVerification, even when the address contains the current one.
        QCOMPARE(decision.reference, reference);
    }

    // Where a navigation would load: the page itself, one of its frames, or a new window.
    void pagesFramesAndWindows_data()
    {
        // clang-format off
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("target");
        QTest::addColumn<EKYCNavigationStep>("step");
        using S = EKYCNavigationStep;
        QTest::newRow("web app page") << "https://web.example.com/verification/start" << "page" << S::Allow;
        // Only the host of the start page counts: its own path is "/start/enc-current", yet
        // "/start" with a query and "/help" on that host are accepted too.
        QTest::newRow("start page's host") << "https://pages.example.net/start?x=1" << "page" << S::Allow;
        QTest::newRow("start page's host, new window") << "https://pages.example.net/help" << "window" << S::LoadInPlace;
        QTest::newRow("other host") << "https://other.example.com/" << "page" << S::Refuse;
        // A foreign https host may fill a frame inside the page, but may neither replace the page
        // nor open as a window.
        QTest::newRow("other host, frame") << "https://other.example.com/" << "frame" << S::Allow;
        QTest::newRow("other host, new window") << "https://other.example.com/" << "window" << S::Refuse;
        QTest::newRow("web app over http") << "http://web.example.com/x" << "page" << S::Refuse;
        QTest::newRow("web app, other port") << "https://web.example.com:8443/x" << "page" << S::Refuse;
        // Everything before the @ is user info, so the real host is evil.test. Two rows down, user
        // info is refused even in front of the allowed host.
        QTest::newRow("user info") << "https://web.example.com@evil.test/x" << "page" << S::Refuse;
        QTest::newRow("user info, new window") << "https://web.example.com@evil.test/x" << "window" << S::Refuse;
        QTest::newRow("user info on the allowed host") << "https://someone@web.example.com/x" << "page" << S::Refuse;
        // The host has to be equal as a whole; neither a shared beginning nor, in the next row, a
        // shared ending is enough.
        QTest::newRow("host starting with the allowed one") << "https://web.example.com.evil.test/x" << "page" << S::Refuse;
        QTest::newRow("host ending with the allowed one") << "https://evilweb.example.com/x" << "page" << S::Refuse;
        // The letter U+0435 is Cyrillic and only looks like the Latin e, so this is a different
        // host.
        QTest::newRow("IDN look-alike") << QString::fromUtf8("https://w\u0435b.example.com/x") << "page" << S::Refuse;
        QTest::newRow("IDN look-alike, punycode") << "https://xn--wb-tlc.example.com/x" << "window" << S::Refuse;
        QTest::newRow("data page") << "data:text/html,<script>alert(1)</script>" << "page" << S::Refuse;
        QTest::newRow("data frame") << "data:text/html,<b>x</b>" << "frame" << S::Refuse;
        QTest::newRow("data window") << "data:text/html,<b>x</b>" << "window" << S::Refuse;
        // Refused even though the blob belongs to the web app's own origin: the scheme decides,
        // not the address inside it.
        QTest::newRow("blob of the web app, frame") << "blob:https://web.example.com/0b1c" << "frame" << S::Refuse;
        QTest::newRow("blob of another origin, frame") << "blob:https://evil.test/0b1c" << "frame" << S::Refuse;
        QTest::newRow("blob of another origin, window") << "blob:https://evil.test/0b1c" << "window" << S::Refuse;
        QTest::newRow("blank frame") << "about:blank" << "frame" << S::Allow;
        // A blank frame is harmless to the flow's page, but a blank window would be loaded in
        // place of that page, so it is refused.
        QTest::newRow("blank window") << "about:blank" << "window" << S::Refuse;
        QTest::newRow("about other than blank") << "about:srcdoc" << "frame" << S::Refuse;
        QTest::newRow("about settings") << "about:config" << "page" << S::Refuse;
        QTest::newRow("file frame") << "file:///etc/passwd" << "frame" << S::Refuse;
        QTest::newRow("file window") << "file:///etc/passwd" << "window" << S::Refuse;
        QTest::newRow("script frame") << "javascript:alert(1)" << "frame" << S::Refuse;
        QTest::newRow("script window") << "javascript:alert(1)" << "window" << S::Refuse;
        // QUrl turns the scheme into lower case while parsing, so the spelling makes no difference
        // to the decision.
        QTest::newRow("script, upper case") << "JAVASCRIPT:alert(1)" << "page" << S::Refuse;
        // clang-format on
    }
    void pagesFramesAndWindows()
    {
        QFETCH(QString, url);
        QFETCH(QString, target);
        QFETCH(EKYCNavigationStep, step);
        EKYCNavigationContext flow = context("https://host.example.net/back");
        flow.startPage = QUrl("https://pages.example.net/start/enc-current");
        // The target word becomes two flags: "page" gives true and true, "frame" true and false,
        // "window" false and false.
        const bool targetsFrame = target != QLatin1String("window");
        const bool mainFrame = target == QLatin1String("page");
        QCOMPARE(decideEKYCNavigation(QUrl(url), targetsFrame, flow, mainFrame).step, step);
    }

    void loopbackServiceOverHttp()
    {
        EKYCNavigationContext local;
        local.webApp = QUrl("http://127.0.0.1:4100");
        local.currentReference = "enc-1";
        QCOMPARE(decideEKYCNavigation(QUrl("http://127.0.0.1:4100/verification/process/enc-1"), true, local).step,
            EKYCNavigationStep::EndVerification);
        QCOMPARE(decideEKYCNavigation(QUrl("http://127.0.0.1:4101/verification/process/enc-1"), true, local).step,
            EKYCNavigationStep::Allow);
    }
};

QTEST_MAIN(EKYCNavigationPolicyTest)
#include "tst_ekycnavigationpolicy.moc"
