/*
 * Checks the path from a piece of HTML to an opened address. htmlToLinkedText turns markup into
 * plain text plus link ranges, LinkedTextLabel shows these as markup of its own, and a tap goes
 * through the installed UrlOpener. Ranges are kept whatever the scheme; the scheme is judged when
 * a link is opened or drawn. A fake opener records the addresses, so no test leaves the process.
 */
#include "NimbraPro/platform/HtmlText.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/UrlOpener.h"

#include <QTest>

using namespace NimbraPro;

namespace {
using Links = QList<TextLink>;

// Start and length count UTF-16 units of the plain text, not positions in the HTML.
TextLink link(qsizetype start, qsizetype length, const char *url)
{
    return TextLink { start, length, QUrl(QString::fromUtf8(url)) };
}

// A fake opener, installed for the lifetime of the object.
struct ScopedOpener
{
    FakeUrlOpener opener;
    // Declared after the opener it points to: members are destroyed in reverse order, so the
    // installation ends while the opener still exists.
    ScopedInstall<UrlOpener> installed { &opener };
};
} // namespace

class TestLinkedText : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Links>("links");
        QTest::newRow("no link") << "<b>Hold</b> still"
                                 << "Hold still" << Links {};
        // "Read the " is 9 characters long and "policy" 6.
        QTest::newRow("one link") << "Read the <a href='https://example.com/p'>policy</a>."
                                  << "Read the policy." << Links { link(9, 6, "https://example.com/p") };
        // The bold word splits the text into three runs with one address, which must come out as
        // one range: 5 + 1 + 3 + 1 + 10 = 20.
        QTest::newRow("styled link text stays one link")
            << "<a href='https://a.example/'>terms <b>and</b> conditions</a>"
            << "terms and conditions" << Links { link(0, 20, "https://a.example/") };
        // Touching ranges with different addresses must not be joined.
        QTest::newRow("two links in a row")
            << "<a href='https://a.example/'>A</a><a href='https://b.example/'>B</a>"
            << "AB" << Links { link(0, 1, "https://a.example/"), link(1, 1, "https://b.example/") };
        // The same address on both sides of plain text must not be joined either; "mail or " puts
        // the second start at 8.
        QTest::newRow("same address twice apart")
            << "<a href='mailto:help@example.com'>mail</a> or <a href='mailto:help@example.com'>write</a>"
            << "mail or write"
            << Links { link(0, 4, "mailto:help@example.com"), link(8, 5, "mailto:help@example.com") };
        // The offset counts from the trimmed text: "See " gives 4, with nothing added for the
        // empty paragraph in front.
        QTest::newRow("leading paragraphs trimmed") << "<p></p><p>See <a href='https://x.example/'>this</a></p><br>"
                                                    << "See this" << Links { link(4, 4, "https://x.example/") };
        // The picture leaves no character in the text, so the link starts at 0.
        QTest::newRow("image before a link") << "<img src='logo.png'><a href='https://x.example/'>go</a>"
                                             << "go" << Links { link(0, 2, "https://x.example/") };
        // The emoji takes two UTF-16 units: 1 for "&", 1 for the space, 2 for the emoji and 1 for
        // the next space make 5.
        QTest::newRow("entities and emoji before a link")
            << QString::fromUtf8("&amp; 😀 <a href='https://x.example/'>go</a>") << QString::fromUtf8("& 😀 go")
            << Links { link(5, 2, "https://x.example/") };
        // The paragraph break counts as one character, so "One" and the break put the link at 4.
        QTest::newRow("second paragraph") << "<p>One</p><p><a href='https://x.example/'>Two</a></p>"
                                          << "One\nTwo" << Links { link(4, 3, "https://x.example/") };
        QTest::newRow("unsafe link kept as range") << "<a href='javascript:alert(1)'>click</a>"
                                                   << "click" << Links { link(0, 5, "javascript:alert(1)") };
        QTest::newRow("anchor without address") << "<a name='top'>Top</a>"
                                                << "Top" << Links {};
    }

    void ranges()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(Links, links);
        const LinkedText linked = htmlToLinkedText(html);
        QCOMPARE(linked.text, text);
        QCOMPARE(linked.links, links);
        QCOMPARE(htmlToPlainText(html), text);
    }

    void tapsOpenOnlyWebAndMailLinks_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/privacy" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        QTest::newRow("mailto") << "mailto:support@example.com" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html;base64,PGI+" << false;
        QTest::newRow("relative") << "/privacy" << false;
        QTest::newRow("custom scheme") << "tel:+123456" << false;
    }

    void tapsOpenOnlyWebAndMailLinks()
    {
        QFETCH(QString, href);
        QFETCH(bool, opened);
        ScopedOpener scoped;
        const LinkedText linked
            = htmlToLinkedText(QStringLiteral("Tap <a href='%1'>here</a> now").arg(href.toHtmlEscaped()));
        QCOMPARE(linked.links.size(), 1);

        // "Tap " fills 0 to 3 and "here" 4 to 7, so 2 misses the link and 5 hits it.
        QVERIFY(!linked.openLinkAt(2)); // not on the link
        QCOMPARE(linked.openLinkAt(5), opened);
        LinkedTextLabel label;
        label.setLinkedText(linked);
        QCOMPARE(label.activateLink(0), opened);
        // There is one link, so index 1 is past the end and must be refused.
        QVERIFY(!label.activateLink(1));
        // Through the label's own signal, as a click on the link sends it.
        emit label.linkActivated(QStringLiteral("#0"));
        // Three routes reach the opener: openLinkAt(5), activateLink(0) and the label's signal.
        // The two misses add nothing.
        QCOMPARE(scoped.opener.openedUrls.size(), opened ? 3 : 0);
        if (opened)
            QCOMPARE(scoped.opener.openedUrls.first(), QUrl(href));
        // Only links that may be opened are shown as links.
        QCOMPARE(label.text().contains(QLatin1String("<a ")), opened);
    }

    void labelShowsServerTextAsText()
    {
        ScopedOpener scoped;
        LinkedTextLabel label;
        const QString text = QStringLiteral("<img src=x> & <b>not bold</b> more");
        // The range is taken from the raw text. Escaping lengthens the markup, so the label has to
        // apply the range before or apart from escaping.
        label.setLinkedText(LinkedText { text, { link(text.indexOf("more"), 4, "https://x.example/") } });
        // Set after the text, so the label must rebuild its markup for the colour to appear in it.
        label.setLinkColor(QColor("#ff0000"));
        // The markup the label makes holds the server's characters escaped and no address.
        QVERIFY(label.text().contains(QLatin1String("&lt;img src=x&gt;")));
        QVERIFY(label.text().contains(QLatin1String("&lt;b&gt;not bold&lt;/b&gt;")));
        QVERIFY(!label.text().contains(QLatin1String("x.example")));
        QVERIFY(!label.text().contains(QLatin1String("<img")));
        QVERIFY(label.text().contains(QLatin1String(">more</a>")));
        QVERIFY(label.text().contains(QLatin1String("#ff0000")));
        // The label's links carry an index such as "#0"; an address arriving through the signal
        // matches none and opens nothing.
        emit label.linkActivated(QStringLiteral("https://evil.example/")); // not one of ours
        QVERIFY(scoped.opener.openedUrls.isEmpty());
        emit label.linkActivated(QStringLiteral("#0"));
        QCOMPARE(scoped.opener.openedUrls, QList<QUrl> { QUrl("https://x.example/") });
    }
};

QTEST_MAIN(TestLinkedText)
#include "tst_linkedtext.moc"
