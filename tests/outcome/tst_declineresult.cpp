/*
 * Opens the decline screen in a test window and checks its rows, its log entry and the completion
 * data left for the host. Before each test, init() fills the shared kit state: phrases, current
 * service and selected country. A test then sets whatever globals it needs, builds a status with
 * declined(), shows it through open(), and reads rows through cell() or calls proceed(). Results
 * are read from global state as well as from the screen: the completion dictionary, the finished
 * flag and the recorded HTTP requests. Globals are set before open() or proceed(), because those
 * calls are what the checks observe.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/scenes/outcome/DeclineReasons.h"
#include "NimbraPro/scenes/outcome/DeclineResultBuilder.h"
#include "NimbraPro/scenes/outcome/DeclineResultViewController.h"
#include "NimbraPro/scenes/outcome/ServiceDeclineReasonCell.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/RequestLogCapture.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// Goes through VerificationStatusModel::fromData() instead of filling a model by hand, so the
// parsing of reasons is tested too. The bytes {"document": ["Blurry photo"]} end up as a map under
// "reason", with "document" holding a list of one text.
VerificationStatusModelPtr declined(const QByteArray &reasonJson)
{
    QVariantMap data { { "status", "verification.declined" } };
    // An empty argument leaves the key out altogether, which is a different input from an empty
    // reason map. The tests that need no cards rely on this.
    if (!reasonJson.isEmpty())
        data.insert("reason", QJsonDocument::fromJson(reasonJson).object().toVariantMap());
    return VerificationStatusModel::fromData(data);
}

// QVariant copies each const char * into a QString, read as UTF-8, so the pointers need to stay
// valid just until this call returns.
void loadPhrases(const QList<std::pair<const char *, const char *>> &phrases)
{
    QVariantList list;
    for (const auto &[id, text] : phrases)
        list << QVariantMap { { "phrase_id", id }, { "translation", text } };
    PhraseManager::shared().loadPhrases(list);
}

} // namespace

// The decline screen: one card per declined service with its reasons, and what proceed
// hands to the host.
class DeclineResultTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Does not own the screen. It turns null when the screen is destroyed, so it cannot dangle
    // once a window has gone.
    QPointer<DeclineResultViewController> screen;

    // The window has to exist first, since the builder takes its navigation. The push is not
    // animated, and the pointer is checked after settling, so a screen destroyed while events ran
    // is noticed here.
    void open(const VerificationStatusModelPtr &status)
    {
        window = std::make_unique<KitWindow>();
        // The cast is unchecked, so it depends on build() returning this very class.
        screen = static_cast<DeclineResultViewController *>(DeclineResultBuilder::build(window->navigation(), status));
        window->navigation()->pushViewController(screen, false);
        settle();
        QVERIFY(screen);
    }

    // Gives null when the table has no cell at that row or the cell is of another class, so
    // callers check the result before using it. Rows count from 0.
    ServiceDeclineReasonCell *cell(int row) const
    {
        return qobject_cast<ServiceDeclineReasonCell *>(screen->tableView()->cellForRow({ 0, row }));
    }

private slots:
    // QtTest runs this before each test function and, for data-driven ones, before each row, so a
    // test may change the service or the phrases without putting them back for the next.
    void init()
    {
        setUpKit();
        // Entries handed to this transport are dropped, so opening a screen in a test passes no
        // log entry on.
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        // Phrase 7626 is the title text cardsPerService() expects, and 77 is the name of the
        // country selected below.
        loadPhrases({ { "12", "Document" }, { "3430", "No reason given" }, { "7626", "Verification declined" },
            { "900", "<b>Passport</b>" }, { "77", "Pakistan" } });
        // DeclineReasons::reasonText() is expected to give an empty text when there is no current
        // service, so each test starts with one.
        auto service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        service->verificationDocType = DocumentType::passport;
        ServicesConfiguration::shared().currentService = service;
        CountryModel country;
        country.phraseID = QStringLiteral("77");
        selectedCountry = country;
    }

    // QtTest calls this even when a check has failed and returned early from the test, so the
    // teardown is not skipped.
    void cleanup() { tearDownKit(); }

    // The service's request log hears of the decline screen once, with the status shown.
    void openingLog_data()
    {
        QTest::addColumn<bool>("withStatus");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("declined") << true << QStringList { "KQMOB7 | Result Screen | verification.declined" };
        // Without a status the entry is still written. Its last field is empty, and the space
        // after the separator stays.
        QTest::newRow("no status") << false << QStringList { "KQMOB7 | Result Screen | " };
    }

    // The capture is created before open(), because the entry is written while the screen opens.
    // The reference is set earlier still, so that the record can carry it.
    void openingLog()
    {
        QFETCH(bool, withStatus);
        QFETCH(QStringList, logged);
        requestReference = QStringLiteral("ref-9");
        RequestLogCapture log;
        open(withStatus ? declined(R"({"document": ["Blurry photo"]})") : nullptr);
        // The extra time lets a repeated entry turn up. The whole list is compared afterwards, so
        // a second line fails the test just as a missing one does.
        settle(1.0);
        QCOMPARE(log.lines({ "KQMOB7" }), logged);
        QCOMPARE(log.records.first().value("request_id").toString(), QStringLiteral("ref-9"));
    }

    // The head is the part up to and including the first colon, and it is empty when the text has
    // no colon. The tail keeps the space that follows the colon.
    void reasonText_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // clang-format off
        QTest::newRow("plain")        << "Blurry photo"                      << ""        << "Blurry photo";
        QTest::newRow("head")         << "Glare: the photo shows glare"       << "Glare:"  << " the photo shows glare";
        // The text has three pieces around its two colons. The first two become head and tail, and
        // the last, " retake", is dropped.
        QTest::newRow("two colons")   << "Glare: too bright: retake"          << "Glare:"  << " too bright";
        // {0} becomes the service name, {1} the document type and {2} the country. Nothing fills
        // {3}, so it disappears along with the space before it, and "valid {3}." ends as "valid."
        QTest::newRow("placeholders") << "{0} {1} from {2} is not valid {3}." << ""        << "Document Passport from Pakistan is not valid.";
        QTest::newRow("html")         << "<b>Expired</b> document"            << ""        << "Expired document";
        // clang-format on
    }

    // Runs the two steps in order: reasonText() fills the placeholders and strips markup, then
    // split() cuts the result into head and tail.
    void reasonText()
    {
        QFETCH(QString, reason);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        // This copy keeps the service alive while the shared pointer is reset further down.
        const auto service = ServicesConfiguration::shared().currentService;
        // The passport phrase is stored under the id the kit itself looks up, with tags that must
        // be gone from the expected text. The temporary behind constData() lives until the end of
        // this statement, which is enough because loadPhrases() copies the text.
        loadPhrases({ { "12", "Document" }, { "77", "Pakistan" },
            { documentTypePhraseId(DocumentType::passport).toUtf8().constData(), "<b>Passport</b>" } });
        const DeclineReasons::Parts parts = DeclineReasons::split(DeclineReasons::reasonText(reason));
        QCOMPARE(parts.head, head);
        QCOMPARE(parts.tail, tail);
        ServicesConfiguration::shared().currentService.reset();
        QCOMPARE(DeclineReasons::reasonText(reason), QString());
        ServicesConfiguration::shared().currentService = service;
    }

    // Reasons as texts and as objects, rows in the fixed service order, at most ten reasons.
    void cardsPerService()
    {
        // Twelve texts go in and labels 1 to 10 are checked, so the first ten have to show in the
        // order given.
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("Reason %1").arg(i);
        // The face reason is an object with its text under "decline_phrase", while the document
        // reasons are plain texts. Both shapes have to end up as label text.
        const QByteArray reasons
            = QJsonDocument(QJsonObject {
                                { "face", QJsonArray { QJsonObject { { "decline_phrase", "Face: not matching" } } } },
                                { "document", QJsonArray::fromStringList(twelve) },
                            })
                  .toJson();
        open(declined(reasons));
        QCOMPARE(screen->tableView()->numberOfRows(0), 2);
        ServiceDeclineReasonCell *document = cell(0);
        ServiceDeclineReasonCell *face = cell(1);
        // Stops here if a row is missing or has another kind of cell, since both pointers are used
        // below.
        QVERIFY(document && face);
        QCOMPARE(document->service()->key, QStringLiteral("document"));
        QCOMPARE(face->service()->key, QStringLiteral("face"));
        // Reason views are numbered from 1, unlike table rows, so view 1 shows "Reason 1".
        for (int row = 1; row <= 10; ++row) {
            QVERIFY(!document->reasonTopView(row)->isHidden());
            QCOMPARE(document->reasonLabel(row)->text(), QStringLiteral("Reason %1").arg(row));
        }
        QVERIFY(!face->reasonTopView(1)->isHidden());
        QVERIFY(face->reasonTopView(2)->isHidden());
        QCOMPARE(face->reasonLabel(1)->textFormat(), Qt::RichText);
        // "Face: not matching" is split after the colon and the head is wrapped in a span. The
        // tail follows the closing tag with its leading space, which is why the label must be in
        // rich text format.
        QVERIFY(face->reasonLabel(1)->text().contains(QStringLiteral("Face:</span> not matching")));
        // The decline screen shows the title strip and no proofs.
        QVERIFY(!document->serviceTopView()->isHidden());
        QVERIFY(document->instructionsLabel()->isHidden());
        QVERIFY(document->proofsView()->isHidden());
        QCOMPARE(screen->verificationText()->text(), QStringLiteral("Verification declined"));
        // The mark on its round backdrop in the decline colour, and the footer under it all.
        const QImage backdrop = screen->loaderBG()->renderedImage();
        // Samples the middle column an eighth of the way down, for example (40, 10) in an 80 by 80
        // image, to hit the backdrop above the mark. Comparing rgb() leaves the alpha of the pixel
        // out.
        QCOMPARE(backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 8).rgb(), QColor("#F95469").rgb());
        QVERIFY(findSubview(screen, PoweredByNimbraProView::footerTag));
    }

    void noReasonObjectShowsNoRows()
    {
        open(declined(QByteArray()));
        QCOMPARE(screen->tableView()->numberOfRows(0), 0);
    }

    // The verdict on show is the host's from the moment it shows, however the kit then closes;
    // the request-status reply of Proceed may replace it.
    void theVerdictOnShowIsKeptForTheHost()
    {
        clientId = QStringLiteral("client-1");
        secretKey = QStringLiteral("secret-1");
        requestReference = QStringLiteral("ref-9");
        // Puts a different outcome in place first, so the checks below prove that opening the
        // screen replaced it. proceed() is not called in this test.
        CompletionConfiguration::shared().setCancelled();
        open(declined(R"({"document": ["Blurry photo"]})"));
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("event").toString(),
            QStringLiteral("verification.declined"));
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("reference").toString(),
            QStringLiteral("ref-9"));
    }

    // The event comes from the polled status, not from the one on screen. With nothing polled it
    // is "request.pending", although the screen shows a declined status.
    void proceedWithEncryptedId_data()
    {
        QTest::addColumn<QString>("polled");
        QTest::addColumn<QString>("event");
        QTest::newRow("no polled status") << QString() << "request.pending";
        QTest::newRow("polled declined") << "verification.declined"
                                         << "verification.declined";
    }

    // With an encrypted id from the host, proceed() finishes without any HTTP request.
    void proceedWithEncryptedId()
    {
        QFETCH(QString, polled);
        QFETCH(QString, event);
        hostEncryptedId = QStringLiteral("enc-host");
        if (!polled.isEmpty())
            PollingManager::shared().verificationStatus = VerificationStatusModel::fromData({ { "status", polled } });
        open(declined(QByteArray()));
        screen->proceed();
        settle();
        // The whole map is compared, so an additional key such as a reference would fail the test.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, (QVariantMap { { "event", event } }));
        QVERIFY(isVerificationFinished);
        QCOMPARE(http.requests().size(), 0);
    }

    // A client id with an empty secret: proceed() finishes at once, and the completion data still
    // carries the reference.
    void registrationStartSendsNothing()
    {
        clientId = QStringLiteral("client-1");
        secretKey.clear();
        requestReference = QStringLiteral("ref-9");
        open(declined(QByteArray()));
        screen->proceed();
        settle();
        QVERIFY(isVerificationFinished);
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("reference").toString(),
            QStringLiteral("ref-9"));
        // Counts requests by the end of their path, so requests to other endpoints do not affect
        // the result.
        int statusRequests = 0;
        for (const HttpRequest &request : http.requests())
            statusRequests += request.url.path().endsWith(QStringLiteral("sdk/request/status"));
        QCOMPARE(statusRequests, 0);
    }

    // The second column tells whether the reply ends the verification. An error object does, and
    // reaches the host unchanged; a list is valid JSON but not an object, so the screen stays.
    void requestStatusReplyReachesTheHost_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("object") << QByteArray(R"({"event": "verification.declined", "reference": "r"})") << true;
        QTest::newRow("error object") << QByteArray(R"({"error": true, "message": "x"})") << true;
        QTest::newRow("list") << QByteArray(R"([1, 2])") << false;
    }

    void requestStatusReplyReachesTheHost()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, leaves);
        clientId = QStringLiteral("client-1");
        secretKey = QStringLiteral("secret-1");
        open(declined(QByteArray()));
        // The reply is queued before proceed() so that it is ready when the request goes out.
        http.enqueue(HttpResponse::reply(200, body, { { "Content-Type", "application/json" } }));
        screen->proceed();
        // The short wait shows that the flow has not finished yet, and the longer one gives the
        // reply time to be handled.
        settle(0.1);
        QVERIFY(!isVerificationFinished);
        settle(0.5);
        QCOMPARE(bool(isVerificationFinished), leaves);
        if (leaves)
            QCOMPARE(CompletionConfiguration::shared().completionDictionaryData,
                QJsonDocument::fromJson(body).object().toVariantMap());
        // Holds for both outcomes, so a user whose screen stayed open can press the button again.
        QVERIFY(screen->proceedButton()->isEnabled());
    }

    // Runs with just the phrases from init() loaded and needs no screen, as the method is static.
    // Only the start of the text is compared.
    void privacyNoteFallsBack()
    {
        QVERIFY(DeclineResultViewController::privacyText().startsWith(
            QStringLiteral("Nimbra Pro acknowledges your right to request access or erasure of your data.")));
    }
};

// The screen is made of widgets and needs a full application object. The moc file is included
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DeclineResultTest)
#include "tst_declineresult.moc"
