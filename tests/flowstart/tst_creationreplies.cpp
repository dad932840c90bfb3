/*
 * Checks what the loading view model sends to create a verification and what it does with the
 * answer. One table tests decideCreationReply() alone and another the request map; the other cases
 * run start() against simulated endpoints and compare the requests received, the outputs and the
 * stored completion payload. Replies are awaited with waitUntil() or waitForQuiet(), while delayed
 * steps such as closing the screen move with the virtual clock, so a case first lets the reply in
 * and then advances time.
 */
#include "FlowFixture.h"

#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/CreationReply.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewModelImpl.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "support/RequestLogCapture.h"

#include <QJsonArray>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using FlowFailure = Sim::FlowScenarios::Failure;
using Action = CreationReplyDecision::Action;
using LoadingOutput = DataLoadingScreenOutput;

namespace {

// JSON written with single quotes, which keeps the test texts readable.
QVariantMap creationJson(const char *text)
{
    // Every single quote is replaced, so a text with an apostrophe inside a value would no longer
    // parse. Text that fails to parse, or whose top level is an array, gives an empty map and no
    // error.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object().toVariantMap();
}

// Records the result scene the view model asks for, in place of building it.
class ResultRecorder : public RoutingSceneBuilders
{
public:
    // Returns a bare screen whose object name lets the test recognise it once it has been
    // presented. Of the status only its presence is kept; the dictionary is copied so it can be
    // compared after the call.
    ViewController *result(NavigationController *, const QString &messageString,
        const VerificationStatusModelPtr &status, bool isWaitForStatus, const std::optional<QVariantMap> &resultDict,
        LanguageSelectionDelegate *delegate, const std::shared_ptr<PersistentProfileModel> &) override
    {
        ++builds;
        message = messageString;
        hadStatus = status != nullptr;
        waits = isWaitForStatus;
        dictionary = resultDict;
        // The parameter hides the member of the same name, hence the explicit this.
        this->delegate = delegate;
        auto *screen = new ViewController;
        screen->setObjectName(QStringLiteral("recordedResult"));
        return screen;
    }

    int builds = 0;
    QString message;
    // Both flags start as true, the opposite of what the result case expects, so a false there
    // must have been written by result().
    bool hadStatus = true;
    bool waits = true;
    std::optional<QVariantMap> dictionary;
    LanguageSelectionDelegate *delegate = nullptr;
};

} // namespace

class CreationRepliesTest : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole run: its start is checked once in initTestCase(), and setUp()
    // prepares it again for every case and data row.
    FlowFixture fixture;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<DataLoadingScreenViewModelImpl> viewModel;
    QList<LoadingOutput> outputs;
    QList<QVariantMap> completions;

    // Can be called again within a case: the new view model is built first and the assignment then
    // destroys the one from init(). The replacement reports into the same two lists. Without a
    // navigation controller the router gets null, which suits the cases that open no further
    // scene.
    void makeViewModel(NavigationController *navigation = nullptr)
    {
        viewModel
            = std::make_unique<DataLoadingScreenViewModelImpl>(std::make_unique<DataLoadingScreenRouter>(navigation),
                [this](const QVariantMap &payload) { completions.append(payload); });
        viewModel->output = [this](const LoadingOutput &output) { outputs.append(output); };
    }

private slots:
    // A failure here makes QTest skip all the cases, so a simulator that did not start is reported
    // once with its own message.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    // The clock and the temporary defaults are in place before the fixture sets the kit up, and
    // the view model comes last so that it finds all of them. If the set-up did not load, the
    // check returns early and QTest does not run the case.
    void init()
    {
        clock = std::make_unique<VirtualClock>();
        defaults = std::make_unique<TemporaryDefaults>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        outputs.clear();
        completions.clear();
        makeViewModel();
    }

    // The view model goes first, while the clock and the defaults it was built under still exist;
    // the clock goes last.
    void cleanup()
    {
        viewModel.reset();
        closeKitWindows();
        defaults.reset();
        clock.reset();
    }

    // The "sealed" column is the second argument of decideCreationReply(), and "reference" is
    // filled in for FetchSetup rows alone. The rows fall into four groups: no event, a pending
    // request, a finished verification, and everything else.
    void decisionTable_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("reference");

        // Without an event, the error flag and the message decide together. A true or missing flag
        // with a message is Refused, an empty message turns that into Ignore, and a false flag is
        // Ignore even with a message. Being sealed changes nothing for a refusal.
        QTest::newRow("no event") << QByteArray("{'error': false, 'message': 'x'}") << false << Action::Ignore
                                  << QString();
        QTest::newRow("refused without event")
            << QByteArray("{'error': true, 'message': 'Unauthorized'}") << false << Action::Refused << QString();
        QTest::newRow("refused without event, sealed")
            << QByteArray("{'error': 'true', 'message': 'Unauthorized'}") << true << Action::Refused << QString();
        QTest::newRow("refused without a reason")
            << QByteArray("{'error': true, 'message': ''}") << false << Action::Ignore << QString();
        QTest::newRow("no event, no error flag")
            << QByteArray("{'message': 'x'}") << false << Action::Refused << QString();
        // The reference is whatever follows the last slash of the address: a path ending in
        // verify/abc123 gives abc123, and a text with no slash is taken whole.
        QTest::newRow("pending") << QByteArray(
            "{'error': false, 'event': 'request.pending', 'verification_url': 'https://x.test/verify/abc123'}")
                                 << false << Action::FetchSetup << QString("abc123");
        QTest::newRow("pending, no slash")
            << QByteArray("{'error': false, 'event': 'request.pending', 'verification_url': 'abc'}") << false
            << Action::FetchSetup << QString("abc");
        // Nothing follows the last slash, so the reference is empty, yet the set-up is still
        // fetched. QCOMPARE treats a null and an empty QString as equal, so the action column is
        // what tells this row from an ignored one.
        QTest::newRow("pending, trailing slash")
            << QByteArray("{'error': false, 'event': 'request.pending', 'verification_url': 'https://x.test/v/'}")
            << false << Action::FetchSetup << QString("");
        QTest::newRow("pending, error as text false")
            << QByteArray("{'error': 'false', 'event': 'request.pending', 'verification_url': 'a/b'}") << true
            << Action::FetchSetup << QString("b");
        // A pending event is of use only with an address in text form; a missing one and the
        // number 7 in the next row are both ignored.
        QTest::newRow("pending without address")
            << QByteArray("{'error': false, 'event': 'request.pending'}") << false << Action::Ignore << QString();
        QTest::newRow("pending, address not text")
            << QByteArray("{'error': false, 'event': 'request.pending', 'verification_url': 7}") << false
            << Action::Ignore << QString();
        // Creation replies are routed by their event alone; the set-up reply is judged next.
        QTest::newRow("pending with error")
            << QByteArray("{'error': true, 'event': 'request.pending', 'verification_url': 'a/b'}") << false
            << Action::FetchSetup << QString("b");
        QTest::newRow("pending without error flag")
            << QByteArray("{'event': 'request.pending', 'verification_url': 'a/b'}") << false << Action::FetchSetup
            << QString("b");
        QTest::newRow("pending without error flag, sealed")
            << QByteArray("{'event': 'request.pending', 'verification_url': 'a/b'}") << true << Action::FetchSetup
            << QString("b");
        // The three finished events open the result scene when the reply came plain, whatever the
        // error flag says. The same accepted event in a sealed reply ends the kit instead.
        QTest::newRow("accepted, plain") << QByteArray("{'error': false, 'event': 'verification.accepted'}") << false
                                         << Action::ShowResult << QString();
        QTest::newRow("declined, plain") << QByteArray("{'error': false, 'event': 'verification.declined'}") << false
                                         << Action::ShowResult << QString();
        QTest::newRow("cancelled, plain") << QByteArray("{'error': false, 'event': 'verification.cancelled'}") << false
                                          << Action::ShowResult << QString();
        QTest::newRow("accepted, sealed")
            << QByteArray("{'error': false, 'event': 'verification.accepted'}") << true << Action::EndKit << QString();
        QTest::newRow("accepted with error") << QByteArray("{'error': true, 'event': 'verification.accepted'}") << false
                                             << Action::ShowResult << QString();
        QTest::newRow("accepted without error flag")
            << QByteArray("{'event': 'verification.accepted'}") << false << Action::ShowResult << QString();
        QTest::newRow("invalid") << QByteArray("{'error': true, 'event': 'request.invalid', 'message': 'm'}") << false
                                 << Action::EndKit << QString();
        // An event that is present but not text counts as an unknown event and ends the kit,
        // unlike a missing one, which falls under the rules for replies without an event.
        QTest::newRow("event not text") << QByteArray("{'error': false, 'event': 5}") << false << Action::EndKit
                                        << QString();
        // The empty event is still an event, so this reply ends the kit too. It has the same
        // content as the payload expected for a dropped plain request in
        // failuresEndTheKitOrAsk_data().
        QTest::newRow("transport failure") << QByteArray("{'reference': '', 'event': '', 'error': 'Request timeout'}")
                                           << false << Action::EndKit << QString();
    }

    void decisionTable()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, sealed);
        QFETCH(Action, action);
        QFETCH(QString, reference);
        const CreationReplyDecision decision = decideCreationReply(creationJson(reply.constData()), sealed);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.reference, reference);
    }

    // Covers when a redirect address is filled in. With "ekyc" as the sole service, a missing,
    // blank or non-text address is replaced by the back-office one, and a usable address of the
    // host's own is kept. Beside another service, or without "ekyc", the request carries whatever
    // the host stored.
    void verificationRequest_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariant>("redirect"); // invalid: no "redirect_url" in the request

        // The case does not set this address itself, so it has to match the one in force after
        // fixture.setUp().
        const QString backOffice = QStringLiteral("https://backoffice.example.test/done");
        QTest::newRow("web flow only, no address")
            << QVariantMap { { "ekyc", QVariantMap {} } } << QVariant(backOffice);
        QTest::newRow("web flow only, blank address")
            << QVariantMap { { "ekyc", QVariantMap {} }, { "redirect_url", " \n\t" } } << QVariant(backOffice);
        QTest::newRow("web flow only, address not text")
            << QVariantMap { { "ekyc", QVariantMap {} }, { "redirect_url", 5 } } << QVariant(backOffice);
        QTest::newRow("web flow only, own address")
            << QVariantMap { { "ekyc", QVariantMap {} }, { "redirect_url", "https://host.test/back" } }
            << QVariant(QStringLiteral("https://host.test/back"));
        // value() returns an invalid QVariant for a key that is absent, so an empty QVariant()
        // here means the request must not contain the key at all.
        QTest::newRow("web flow and face")
            << QVariantMap { { "ekyc", QVariantMap {} }, { "face", QVariantMap {} } } << QVariant();
        // With a second service the blank address is passed on as it stands: neither replaced nor
        // dropped.
        QTest::newRow("web flow and kyb, blank") << QVariantMap { { "ekyc", QVariantMap {} }, { "kyb", QVariantMap {} },
            { "redirect_url", "" } } << QVariant(QStringLiteral(""));
        QTest::newRow("no web flow") << QVariantMap { { "document", QVariantMap {} } } << QVariant();
    }

    void verificationRequest()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariant, redirect);
        // Planted so that the checks can show requestReference winning over a reference supplied
        // by the host.
        stored.insert("reference", "the host's own reference");
        storedRequestObject = stored;
        requestReference = QStringLiteral("ref-42");

        const QVariantMap request = viewModel->makeVerificationRequest();

        QCOMPARE(request.value("reference"), QVariant(QStringLiteral("ref-42")));
        // The type is checked on its own because the flag has to travel as the text 0, not as a
        // Boolean or a number.
        QCOMPARE(request.value("show_feedback_form").typeId(), QMetaType::QString);
        QCOMPARE(request.value("show_feedback_form"), QVariant(QStringLiteral("0")));
        QCOMPARE(request.value("initiated_source"), QVariant(QStringLiteral("ios_ruzido")));
        QCOMPARE(request.value("initiated_source_version"), QVariant(QStringLiteral("1.0.0")));
        QCOMPARE(request.value("redirect_url"), redirect);
        // Only the reference goes back into the stored object.
        stored.insert("reference", QStringLiteral("ref-42"));
        // The whole map is compared, so a feedback flag, a source entry or a filled-in redirect
        // address leaking from the request into the stored object would fail here.
        QCOMPARE(storedRequestObject, stored);
    }

    void plainCreationFetchesTheSetup()
    {
        // Taken before start(), which has to send the very same map; this also relies on building
        // the request twice giving equal results.
        const QVariantMap expected = viewModel->makeVerificationRequest();
        viewModel->start();
        // The cancelled payload is in force before any reply.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
        QVERIFY(waitUntil([this] { return outputs.contains(LoadingOutput::dataLoaded); }));

        const QList<QJsonObject> bodies = fixture.bodies(Endpoint::ApiRoot);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().toVariantMap(), expected);
        // Basic authorization is the client id and the secret key joined by a colon and encoded as
        // Base64.
        QCOMPARE(fixture.endpoints->requests(Endpoint::ApiRoot).first().header("Authorization"),
            "Basic " + QByteArray("client-flow:secret-flow-key").toBase64());
        QCOMPARE(encryptedId, QString(Sim::FlowScenarios::EncryptedId));
        const QList<Sim::Request> fetches = fixture.endpoints->requests(Endpoint::VerificationData);
        QCOMPARE(fetches.size(), 1);
        // The identifier kept in encryptedId becomes the last path segment. No language segment
        // follows it here, unlike in aKnownIdFetchesAtOnce().
        QCOMPARE(fetches.first().target, QByteArray("/api/v2/verify/data/enc-flow-0001?version=sdk"));
        // An empty value means that the set-up is fetched without the credentials used for the
        // creation request.
        QCOMPARE(fetches.first().header("Authorization"), QByteArray());

        // The request and the reply are logged, the request without its secrets.
        const QList<QJsonObject> logged = fixture.recordsWithCode("KQMOB42");
        QCOMPARE(logged.size(), 2);
        QCOMPARE(ServerFixture::details(logged.at(1)).toObject().value("event").toString(), QString("request.pending"));
        // The screen hears of the new identifier before it hears that the data is loaded.
        QCOMPARE(outputs.first(), LoadingOutput::updateEncryptedKey);
        QVERIFY(!outputs.contains(LoadingOutput::selfDismiss));
        QVERIFY(completions.isEmpty());
    }

    void sealedCreationOpensTheReply()
    {
        encryptRequestEnabled = true;
        const QVariantMap expected = viewModel->makeVerificationRequest();
        viewModel->start();
        QVERIFY(waitUntil([this] { return outputs.contains(LoadingOutput::dataLoaded); }));

        const QList<QJsonObject> bodies = fixture.bodies(Endpoint::ApiRoot);
        QCOMPARE(bodies.size(), 1);
        // QJsonObject returns its keys sorted, so the order of this list is fixed. The check also
        // shows that no readable field travels beside the sealed data.
        QCOMPARE(bodies.first().keys(), QStringList({ "e_data", "e_method" }));
        // Opening the body with the client's secret key must give back the same map that the plain
        // road would send. The optional is checked before it is dereferenced, because decryption
        // can fail.
        const std::optional<QVariantMap> opened = EncryptionHelper::decrypt(
            bodies.first().value("e_data").toString(), QLatin1String(FlowFixture::SecretKey));
        QVERIFY(opened);
        QCOMPARE(*opened, expected);
        QCOMPARE(encryptedId, QString(Sim::FlowScenarios::EncryptedId));
        QVERIFY(fixture.recordsWithCode("KQMOB42").isEmpty()); // nothing logged on this road
    }

    void anAccessTokenSendsThePlainRequest()
    {
        // Sealing is switched on and a token is set as well, to show that the token wins: the body
        // goes out readable, without "e_data".
        encryptRequestEnabled = true;
        accessToken = QStringLiteral("token-1");
        // The simulated server has to know the token too, or it would have no reason to accept
        // this request.
        fixture.endpoints->setCredentials(
            QLatin1String(FlowFixture::ClientId), QLatin1String(FlowFixture::SecretKey), QStringLiteral("token-1"));
        viewModel->start();
        QVERIFY(waitUntil([this] { return outputs.contains(LoadingOutput::dataLoaded); }));
        QVERIFY(!fixture.bodies(Endpoint::ApiRoot).first().contains("e_data"));
        QCOMPARE(fixture.bodies(Endpoint::ApiRoot).first().value("reference").toString(),
            QString(FlowFixture::HostReference));
    }

    void aKnownIdFetchesAtOnce()
    {
        // Chosen for its awkward characters. The slash becomes %2F, as a bare one would split the
        // identifier into two path segments; the space becomes %20, and ä becomes its two UTF-8
        // bytes, %C3%A4.
        encryptedId = QStringLiteral("known/id ä");
        languageCode = QStringLiteral("ar");
        viewModel->start();
        QVERIFY(waitUntil([this] { return !fixture.endpoints->requests(Endpoint::VerificationData).isEmpty(); }));
        // An identifier that is already known makes start() skip creation, so the API root must
        // stay untouched.
        QVERIFY(fixture.endpoints->requests(Endpoint::ApiRoot).isEmpty());
        // The id and the language enter the path percent-encoded.
        QCOMPARE(fixture.endpoints->requests(Endpoint::VerificationData).first().target,
            QByteArray("/api/v2/verify/data/known%2Fid%20%C3%A4/ar?version=sdk"));
        // The request, then the set-up taken in, as the service's log reads them.
        QVERIFY(waitUntil([this] { return outputs.contains(LoadingOutput::dataLoaded); }));
        QStringList logged;
        for (const QJsonObject &record : fixture.recordsWithCode("KQMOB44"))
            logged << RequestLogCapture::line(record);
        // The lines are compared character for character, so a change of wording in the log has to
        // be made here as well. The identifier is logged as it was set, not percent-encoded.
        QCOMPARE(logged,
            (QStringList { R"(KQMOB44 |  | {"Request_Refrence":"known/id ä"})",
                R"(KQMOB44 |  | {"Message":"Succesfully responce recieved"})" }));
    }

    // "ends" separates two outcomes. When true, the payload is replaced and the screen is told to
    // dismiss itself; when false, loadingFailed is reported and the cancelled payload stays. The
    // same failure can differ by road: a dropped plain request ends the kit, a dropped sealed one
    // does not.
    void failuresEndTheKitOrAsk_data()
    {
        QTest::addColumn<FlowFailure>("failure");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QByteArray>("payload"); // when the kit ends

        QTest::newRow("request invalid") << FlowFailure::CreationRequestInvalid << false << true
                                         << QByteArray("{'error': true, 'event': 'request.invalid', 'reference': '', "
                                                       "'message': 'The reference has been used before'}");
        QTest::newRow("dropped") << FlowFailure::CreationDropped << false << true
                                 << QByteArray("{'reference': '', 'event': '', 'error': 'Request timeout'}");
        QTest::newRow("no event") << FlowFailure::CreationWithoutEvent << false << false << QByteArray();
        // Refused credentials give the same two-entry payload on both roads, with no "error" or
        // "reference" entry in it.
        QTest::newRow("credentials refused") << FlowFailure::CreationUnauthorized << false << true
                                             << QByteArray("{'event': 'request.invalid', "
                                                           "'message': 'Invalid client id or secret key'}");
        QTest::newRow("sealed, credentials refused") << FlowFailure::CreationUnauthorized << true << true
                                                     << QByteArray("{'event': 'request.invalid', "
                                                                   "'message': 'Invalid client id or secret key'}");
        QTest::newRow("sealed, dropped") << FlowFailure::CreationDropped << true << false << QByteArray();
        QTest::newRow("sealed, unreadable") << FlowFailure::SealedReplyUnreadable << true << false << QByteArray();
        // The server answers in plain text where a sealed reply is expected, so its
        // request.invalid event does not end the kit as it does in the first row.
        QTest::newRow("sealed, not sealed") << FlowFailure::CreationRequestInvalid << true << false << QByteArray();
    }

    void failuresEndTheKitOrAsk()
    {
        QFETCH(FlowFailure, failure);
        QFETCH(bool, sealed);
        QFETCH(bool, ends);
        QFETCH(QByteArray, payload);
        encryptRequestEnabled = sealed;
        Sim::FlowScenarios::script(*fixture.endpoints, failure);

        viewModel->start();
        // The request must have reached the server before the wait for quiet; otherwise the check
        // that no set-up was fetched could pass simply because nothing had happened yet.
        QVERIFY(waitUntil([this] { return !fixture.endpoints->requests(Endpoint::ApiRoot).isEmpty(); }));
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QVERIFY(fixture.endpoints->requests(Endpoint::VerificationData).isEmpty());
        if (!ends) {
            // No way on: the screen is told, and the cancelled payload stays for the way out.
            QCOMPARE(outputs, QList<LoadingOutput> { LoadingOutput::loadingFailed });
            // Five seconds go well past the one-second close of the other branch, so a late
            // dismissal or a repeated report would show up.
            clock->advance(5);
            QCOMPARE(outputs, QList<LoadingOutput> { LoadingOutput::loadingFailed });
            QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
            return;
        }
        // The payload is in place before the clock moves, so it is ready by the time the screen
        // closes.
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, creationJson(payload.constData()));
        // Pins the delay to one second: at 0.9 the screen must still be open, and at 0.9 + 0.1 =
        // 1.0 the dismissal has to be there, as the sole output.
        clock->advance(0.9);
        QVERIFY(!outputs.contains(LoadingOutput::selfDismiss));
        clock->advance(0.1);
        QCOMPARE(outputs, QList<LoadingOutput> { LoadingOutput::selfDismiss });
        QVERIFY(completions.isEmpty()); // the screen closes the kit, not the reply
    }

    void aResultEventOpensTheResultScene()
    {
        // Declared before the guard that installs it, so that it is destroyed after the guard and
        // the installed pointer stays valid throughout.
        ResultRecorder recorder;
        ScopedInstall<RoutingSceneBuilders> installBuilders(&recorder);
        auto *navigation = new NavigationController(new ViewController);
        // The navigation controller has to be on screen itself before the result scene can be
        // presented from it.
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        makeViewModel(navigation);
        fixture.endpoints->script(Endpoint::ApiRoot,
            Sim::Reply::json(200,
                QJsonDocument(
                    QJsonObject { { "error", false }, { "event", "verification.accepted" }, { "reference", "r" } })));
        viewModel->start();
        // result() counts its calls, which gives the wait something to watch for; a scene built
        // twice would not match the 1.
        QVERIFY(waitUntil([&] { return recorder.builds == 1; }));
        QCOMPARE(recorder.message, QString());
        QVERIFY(!recorder.hadStatus);
        QVERIFY(!recorder.waits);
        QCOMPARE(recorder.dictionary,
            std::optional<QVariantMap>(
                creationJson("{'error': false, 'event': 'verification.accepted', 'reference': 'r'}")));
        // The view model passes itself as the language delegate. The cast is needed because a
        // pointer to a base class may differ from the pointer to the whole object.
        QCOMPARE(recorder.delegate, static_cast<LanguageSelectionDelegate *>(viewModel.get()));
        QVERIFY(navigation->presentedViewController());
        QCOMPARE(navigation->presentedViewController()->objectName(), QString("recordedResult"));
        // The kit goes on: the payload stays, nothing ends it.
        clock->advance(2);
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
        QVERIFY(!outputs.contains(LoadingOutput::selfDismiss));
    }

    void aLateReplyFindsNoViewModel()
    {
        // The lambda is called on the spot to set a delay on the reply. Its event is one the
        // decision table answers with EndKit, so handling it would replace the cancelled payload
        // and make the last checks fail.
        fixture.endpoints->script(Endpoint::ApiRoot, [] {
            Sim::Reply reply
                = Sim::Reply::json(200, QJsonDocument(QJsonObject { { "error", true }, { "event", "x" } }));
            reply.delayMs = 50;
            return reply;
        }());
        viewModel->start();
        // Destroyed straight after start(), well within the 50 ms delay, so the reply comes back
        // to an owner that no longer exists.
        viewModel.reset();
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // Two seconds cover the one-second close delay, so a dismissal already scheduled would
        // have been recorded by now.
        clock->advance(2);
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, cancelledPayload());
        QVERIFY(outputs.isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc output has to be included after it for the
// test to link.
QTEST_MAIN(CreationRepliesTest)
#include "tst_creationreplies.moc"
