#include "NimbraPro/platform/HtmlText.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>

using namespace NimbraPro;

class TestHtmlText : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void loadsNothingTheHtmlPointsAt();
};

void TestHtmlText::conversion_data()
{
    // clang-format off
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("plain text") << "Take a photo of your ID card" << "Take a photo of your ID card";
    QTest::newRow("plain text with trailing space") << "Continue " << "Continue ";
    QTest::newRow("inline tags") << "<b>Hold</b> your <i>phone</i> <span style='color:red'>still</span>"
                                 << "Hold your phone still";
    QTest::newRow("named entities") << "Tom &amp; Jerry &lt;3&gt; &quot;yes&quot; &apos;no&apos; caf&eacute; &hellip;"
                                    << QString::fromUtf8("Tom & Jerry <3> \"yes\" 'no' café …");
    QTest::newRow("numeric references") << "&#39;&#x41;&#8364;&#x1F600;" << QString::fromUtf8("'A€😀");
    QTest::newRow("non-breaking space") << "10&nbsp;MB" << "10 MB";
    QTest::newRow("paragraphs") << "<p>First</p><p>Second</p>" << "First\nSecond";
    QTest::newRow("line break") << "One<br>Two<br/>Three" << "One\nTwo\nThree";
    QTest::newRow("list") << "<ul><li>Passport</li><li>ID card</li></ul>" << "Passport\nID card";
    QTest::newRow("no trailing line break") << "<p>Done</p><br>" << "Done";
    QTest::newRow("white space collapses") << "a  b\n c" << "a b c";
    QTest::newRow("link keeps its text") << "Read the <a href='https://example.com/p'>policy</a>." << "Read the policy.";
    QTest::newRow("script and style dropped") << "<style>p{color:red}</style><script>alert(1)</script><p>Shown</p>" << "Shown";
    QTest::newRow("comment dropped") << "a<!-- hidden -->b" << "ab";
    QTest::newRow("image leaves no placeholder") << "<img src='logo.png'>Welcome" << "Welcome";
    QTest::newRow("stray less-than is text") << "Age < 18 and 5<6" << "Age < 18 and 5<6";
    QTest::newRow("less-than at the end") << "x <" << "x <";
    QTest::newRow("right-to-left text") << QString::fromUtf8("<p dir='rtl'>مرحبا بك</p>") << QString::fromUtf8("مرحبا بك");
    // clang-format on
}

void TestHtmlText::conversion()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(htmlToPlainText(html), text);
}

void TestHtmlText::loadsNothingTheHtmlPointsAt()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString html = QStringLiteral("<html><head><link rel='stylesheet' href='%1style.css'></head>"
                                        "<body background='%1background.png'><img src='%1logo.png'>"
                                        "<table background='%1table.png'><tr><td>Cell</td></tr></table>"
                                        "Hello</body></html>")
                             .arg(base);

    // An application may give every document a loader that goes to the network.
    QList<QUrl> requested;
    QTextDocument::setDefaultResourceProvider([&requested](const QUrl &url) {
        requested << url;
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        socket.waitForConnected(1000);
        return QVariant();
    });
    auto pumpBriefly = [] {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // A plain document does use that loader, so the server would see it.
    {
        QTextDocument plain;
        plain.setHtml(html);
        plain.size();
    }
    pumpBriefly();
    QVERIFY(!requested.isEmpty());
    QVERIFY(connections > 0);

    requested.clear();
    connections = 0;
    const QString text = htmlToPlainText(html);
    pumpBriefly();
    QTextDocument::setDefaultResourceProvider({});

    QVERIFY(text.contains(QStringLiteral("Cell")));
    QVERIFY(text.endsWith(QStringLiteral("Hello")));
    QCOMPARE(requested, QList<QUrl>());
    QCOMPARE(connections, 0);
}

QTEST_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
