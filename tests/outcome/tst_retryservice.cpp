/*
 * Drives the retry screen with a fake HTTP client and a virtual clock, and tests the cell that
 * lists decline reasons on its own. A screen test puts services into the shared configuration,
 * opens the screen, prepares the replies, taps retry and advances the clock. It then reads back
 * what was recorded: requests, the alert, the scenes built and the log records. Requests, polling,
 * logging and the service configuration are shared state, so init() and cleanup() set up and take
 * down the same surroundings around every test function and data row.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/outcome/RetryServiceBuilder.h"
#include "NimbraPro/scenes/outcome/RetryServiceViewController.h"
#include "NimbraPro/scenes/outcome/ServiceDeclineReasonCell.h"
#include "NimbraPro/scenes/review/ImageZoomViewController.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/ViewHelpers.h"
#include "support/KitScreenTest.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The status is 200 whatever the body says, so the tests that use this exercise how the body is
// read and not how HTTP errors are handled.
HttpResponse retryReply(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

// PNG is lossless, so a test can compare a pixel of the downloaded thumbnail with exactly the
// colour given here.
HttpResponse png(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it; the array
    // is complete as soon as save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return HttpResponse::reply(200, bytes, { { "Content-Type", "image/png" } });
}

// The raw and the original data differ on purpose: one holds only a proof, the other only a set-up
// flag. A test that later finds them equal has therefore seen the raw data replaced by the
// original.
ServiceModelPtr retryService(const QString &key, ServiceType type)
{
    auto model = std::make_shared<ServiceModel>();
    model->key = key;
    model->service = type;
    model->rawDataObject = QVariantMap { { "proof", "data:image/png;base64,AAAA" } };
    model->originalDataObject = QVariantMap { { "allow_online", "1" } };
    return model;
}

// A set-up reply whose pending steps are `steps` in the order `order`.
QByteArray setupReply(const QJsonObject &steps, const QJsonArray &order, const QJsonObject &extra = {})
{
    // The same order goes out twice, as services and as services_order inside request, so the two
    // lists in a reply cannot disagree.
    QJsonArray services;
    for (const QJsonValue &key : order)
        services.append(key);
    QJsonObject data { { "pending_steps", steps }, { "services", services },
        { "request", QJsonObject { { "services_order", order }, { "reference", "ref" } } },
        { "allowed_countries", QJsonArray { QJsonObject { { "iso", "gb" }, { "nicename", "United Kingdom" } } } } };
    // Runs last, and insert() replaces an existing key, so extra can override a default such as
    // allowed_countries as well as add new keys like ocr_inputs.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject { { "error", false }, { "data", data } }).toJson();
}

// Records the scenes the routing opens; each is a plain screen so the stack grows.
class RetryBuilders : public RoutingSceneBuilders
{
public:
    // Holds names in the order the scenes were opened. Comparing the whole list with a single name
    // also proves that no second scene was built.
    QStringList built;
    ViewController *make(const QString &name)
    {
        built << name;
        auto *screen = new ViewController;
        screen->setObjectName(name);
        return screen;
    }
    ViewController *phoneEmailInput(NavigationController *, LanguageSelectionDelegate *) override
    {
        return make(QStringLiteral("PhoneEmailInput"));
    }
    ViewController *ocrDataInput(
        NavigationController *, const std::vector<OCRFieldModelPtr> &, LanguageSelectionDelegate *, bool) override
    {
        return make(QStringLiteral("OCRDataInput"));
    }
    ViewController *eddService(NavigationController *, LanguageSelectionDelegate *) override
    {
        return make(QStringLiteral("EDDService"));
    }
    ViewController *ekyc(NavigationController *) override { return make(QStringLiteral("EKYC")); }
};

// The proofs a test cell shows.
class RetryProofs : public DeclinedProofSource
{
public:
    QString front;
    QString back;
    QString frontProofAddress() const override { return front; }
    QString backProofAddress() const override { return back; }
    QString instructionsText() const override { return QStringLiteral("Front"); }
    void openProofZoom(const QString &) override { }
};

} // namespace

// The retry scene: the retry reply, the re-read of the verification data and its pauses,
// the dead ends, the routing after the rebuild and the declined proofs' thumbnails.
class RetryServiceTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Declared before installBuilders so that it is destroyed after it; the installation holds a
    // pointer to this object.
    RetryBuilders builders;
    std::optional<ScopedInstall<RoutingSceneBuilders>> installBuilders;
    // Turns null by itself when the screen is destroyed, which lets a test prove that popping the
    // screen really deleted it.
    QPointer<RetryServiceViewController> screen;
    QList<QJsonObject> logged;

    // Advances the virtual clock in small steps instead of one jump, so work scheduled by one step
    // can run in a later one. There are at least five steps: 0.05 s becomes five of 0.01 s, and
    // 1.0 s becomes twenty of 0.05 s.
    void settle(double seconds = 0.05)
    {
        const int steps = std::max(5, int(seconds / 0.05));
        for (int i = 0; i < steps; ++i)
            clock->advance(seconds / steps);
    }

    // Builds the scene through its real builder and pushes it without animation. Shared
    // configuration, phrases and globals have to be set before this call, since the screen loads
    // during it. With isMLRetry the reason is passed directly as "Blurry"; otherwise the reasons
    // come from the status.
    void open(const VerificationStatusModelPtr &status, bool isMLRetry = false)
    {
        window = std::make_unique<KitWindow>();
        screen = static_cast<RetryServiceViewController *>(RetryServiceBuilder::build(
            window->navigation(), isMLRetry ? QStringList { "Blurry" } : QStringList(), status, {}, {}, isMLRetry));
        window->navigation()->pushViewController(screen, false);
        settle();
        QVERIFY(screen);
    }

    // Declines every listed service with one reason each and marks them as retryable. The keys
    // should match those in allServices, as in the tests here that pass "document" or "current".
    static VerificationStatusModelPtr retryStatus(const QStringList &services)
    {
        QVariantMap reasons;
        for (const QString &key : services)
            reasons.insert(key, QStringList { QStringLiteral("Declined") });
        return VerificationStatusModel::fromData({ { "status", "verification.declined" }, { "has_retry", true },
            { "retry_services", services }, { "reason", reasons } });
    }

    // Matches on the URL path alone, so hosts and queries play no part: "front.png" finds the
    // thumbnails of different hosts. The list keeps the order of sending, which is why callers can
    // take first() as the earliest request.
    QList<HttpRequest> requestsTo(const QString &pathPart) const
    {
        QList<HttpRequest> matching;
        for (const HttpRequest &request : http.requests()) {
            if (request.url.path().contains(pathPart))
                matching << request;
        }
        return matching;
    }

    // Compares the message as well as the presence of an alert, so a different alert on top does
    // not count as the standard one.
    bool alertShown() const
    {
        AlertController *alert = AlertController::topmost();
        return alert && alert->message() == QLatin1String("Something went wrong, please try again.");
    }

private slots:
    void init()
    {
        setUpKit();
        // One test object serves all functions and rows, so the recorded scenes and log records
        // would otherwise pile up from one to the next.
        builders.built.clear();
        installBuilders.emplace(&builders);
        logged.clear();
        RequestLog::shared().setTransport([this](const QJsonObject &record) { logged << record; });
        // Expected back as request_id in the body of the retry request. The log records use the
        // same field name for a different value, requestReference.
        encryptedId = QStringLiteral("enc-3");
        // The list and the current service share one model, so a change made through either is
        // seen through both. Tests that need another service type replace both before calling
        // open().
        auto document = retryService(QStringLiteral("document"), ServiceType::document);
        ServicesConfiguration::shared().allServices = { document };
        ServicesConfiguration::shared().currentService = document;
    }

    void cleanup()
    {
        // A successful rebuild leaves polling started, so it is reset here before the kit is torn
        // down; otherwise the next test would begin with it running.
        PollingManager::shared().reset();
        installBuilders.reset();
        tearDownKit();
    }

    void retryReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("continues");
        QTest::addColumn<bool>("alert");
        // clang-format off
        QTest::newRow("error false")      << QByteArray(R"({"error": false})")          << true  << false;
        // The flag is also accepted as the text "false", not just as a JSON boolean.
        QTest::newRow("error text false") << QByteArray(R"({"error": "false"})")        << true  << false;
        QTest::newRow("error true")       << QByteArray(R"({"error": true})")           << false << false;
        // A missing flag is not taken as false: the retry stops, and without the standard alert.
        QTest::newRow("error missing")    << QByteArray(R"({"message": "later"})")      << false << false;
        // An empty body stands for a request that fails in transport; retryReplies() turns it into
        // a ConnectionFailed reply.
        QTest::newRow("transport")        << QByteArray()                               << false << false;
        QTest::newRow("not JSON")         << QByteArray("<html>busy</html>")           << false << true;
        // clang-format on
    }

    // Only "error" false goes on to the verification data; every other reply leaves the screen
    // usable, the unreadable one with the standard alert.
    void retryReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, continues);
        QFETCH(bool, alert);
        open(retryStatus({ "document" }));
        http.enqueue(body.isEmpty() ? HttpResponse::failure(HttpResponse::Error::ConnectionFailed) : retryReply(body));
        screen->retryTapped();
        // Checked before the clock moves: the tap itself must block the screen, so a second tap
        // cannot slip in while the request is under way.
        QVERIFY(!screen->isEnabled());
        settle(0.1);
        // When the retry is accepted, the re-read is sent but no reply is queued for it. It stays
        // open, so the screen is still disabled at the next check; in the other rows it has been
        // enabled again.
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), continues ? 1 : 0);
        QCOMPARE(screen->isEnabled(), !continues);
        QCOMPARE(alertShown(), alert);
        const QJsonObject sent
            = QJsonDocument::fromJson(requestsTo(QStringLiteral("verify/service_retry")).first().body).object();
        // A retry from the decline status sends the services as an array. The automatic retry
        // sends a single name as plain text, as serviceRetryReopensTheService() checks.
        QCOMPARE(sent.value("service_name").toArray(), QJsonArray { "document" });
        QCOMPARE(sent.value("request_id").toString(), QStringLiteral("enc-3"));
        QCOMPARE(sent.value("source").toString(), QStringLiteral("user"));
    }

    void instructionsFollowTheService_data()
    {
        // The service type travels as an int and is cast back in the test, so the enum needs no
        // metatype for the data table.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("document")        << int(ServiceType::document)    << "Front of the document";
        QTest::newRow("second document") << int(ServiceType::documentTwo) << "Front of the document";
        QTest::newRow("address")         << int(ServiceType::address)     << "Front of the document";
        QTest::newRow("face")            << int(ServiceType::face)        << "Your face";
        QTest::newRow("consent")         << int(ServiceType::consent)     << "Your face";
        // A type outside the two groups yields an empty title rather than falling back to one of
        // the phrases.
        QTest::newRow("phone")           << int(ServiceType::phone)       << "";
        // clang-format on
    }

    // The title over the declined front proof names what the service asked for.
    void instructionsFollowTheService()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The first phrase is wrapped in paragraph tags while the expected title has none, so the
        // document rows also check that markup is removed. Documents and address take phrase 1110,
        // face and consent take 7629.
        PhraseManager::shared().loadPhrases({
            QVariantMap { { "phrase_id", "1110" }, { "translation", "<p>Front of the document</p>" } },
            QVariantMap { { "phrase_id", "7629" }, { "translation", "Your face" } },
        });
        auto current = retryService(QStringLiteral("current"), ServiceType(kind));
        ServicesConfiguration::shared().allServices = { current };
        ServicesConfiguration::shared().currentService = current;
        open(retryStatus({ "current" }));
        QCOMPARE(screen->viewModel().instructionsText(), text);
    }

    // The screen's load and the retry tap each leave one text record.
    void logRecords()
    {
        // Set before open() because the first record is written while the screen loads and must
        // already carry this reference.
        requestReference = QStringLiteral("ref-9");
        // Picks records by the status_code nested in data, so other records written along the way
        // do not disturb the counts.
        const auto withCode = [this](const QString &code) {
            QList<QJsonObject> found;
            for (const QJsonObject &record : std::as_const(logged)) {
                if (record["data"].toObject()["status_code"].toString() == code)
                    found << record;
            }
            return found;
        };
        open(retryStatus({ "document" }));
        // Loading writes the first code exactly once and the second not at all. After the tap the
        // first count must still be 1, which shows that retrying does not log the load again.
        QCOMPARE(withCode("KQMOB56").size(), 1);
        QCOMPARE(withCode("KQMOB75").size(), 0);
        http.enqueue(retryReply(R"({"error": true})"));
        screen->retryTapped();
        settle(0.1);
        QCOMPARE(withCode("KQMOB56").size(), 1);
        QCOMPARE(withCode("KQMOB75").size(), 1);
        for (const QString &code : { QStringLiteral("KQMOB56"), QStringLiteral("KQMOB75") }) {
            const QJsonObject record = withCode(code).first();
            QCOMPARE(record["request_id"].toString(), QStringLiteral("ref-9"));
            QCOMPARE(record["screen_name"].toString(), QStringLiteral("Retry ViewController"));
            QCOMPARE(record["data"].toObject()["info"].toObject()["data"], QJsonValue(QString()));
            QVERIFY(!record.contains("platform"));
        }
    }

    // After the service's own status the current service is reopened as it was set up.
    void serviceRetryReopensTheService()
    {
        auto phone = retryService(QStringLiteral("phone"), ServiceType::phone);
        ServicesConfiguration::shared().allServices = { phone };
        ServicesConfiguration::shared().currentService = phone;
        // Without a status and with isMLRetry set, the screen takes the path for a single service.
        // The table then has one row, for the one reason open() passes in.
        open(nullptr, true);
        QCOMPARE(screen->reasonsTableView()->numberOfRows(0), 1);
        http.enqueue(retryReply(R"({"error": false})"));
        screen->retryTapped();
        settle(0.2);
        const QJsonObject sent
            = QJsonDocument::fromJson(requestsTo(QStringLiteral("verify/service_retry")).first().body).object();
        QCOMPARE(sent.value("service_name").toString(), QStringLiteral("phone"));
        // This path skips the re-read of the verification data; the scene is opened from the model
        // already in memory.
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), 0);
        QCOMPARE(builders.built, QStringList { "PhoneEmailInput" });
        // The maps differ when the test starts, so equality means the earlier proof was discarded
        // and the service starts again from its set-up data.
        QCOMPARE(*phone->rawDataObject, *phone->originalDataObject);
    }

    // A transport failure of the re-read is asked again after a pause, for a while only, and
    // not once the screen is gone.
    void verificationDataAskedAgainAfterAPause()
    {
        open(retryStatus({ "document" }));
        // A responder is used in place of queued replies because the number of re-reads is not
        // known beforehand. It accepts the retry and fails every other request.
        http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.path().contains(QStringLiteral("verify/service_retry")))
                return retryReply(R"({"error": false})");
            return HttpResponse::failure(HttpResponse::Error::ConnectionFailed);
        });
        screen->retryTapped();
        settle(0.1);
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), 1);
        // About 0.9 s after the tap there is still one request; 0.3 s later there are two.
        // Together the checks place the pause between attempts at roughly one second.
        settle(0.8);
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), 1);
        settle(0.3);
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), 2);
        // Long enough for the attempts to run out. At about one per second the count lands between
        // 100 and 130, a range that leaves room for step size and for the time each failure takes
        // to arrive.
        settle(125);
        const int asked = requestsTo(QStringLiteral("verify/data/")).size();
        QVERIFY(asked > 100 && asked < 130);
        QVERIFY(alertShown());
        QVERIFY(screen->isEnabled());
        // Five more seconds would bring about five more requests if the repetition were still
        // alive, so an unchanged count shows that it ended with the alert.
        settle(5);
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), asked);
    }

    void verificationDataStopsWithTheScreen()
    {
        open(retryStatus({ "document" }));
        http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.path().contains(QStringLiteral("verify/service_retry")))
                return retryReply(R"({"error": false})");
            return HttpResponse::failure(HttpResponse::Error::ConnectionFailed);
        });
        screen->retryTapped();
        settle(0.1);
        // Popped during the pause, when the next attempt is already due. The following settle()
        // gives the deletion time to happen before the pointer is checked.
        window->navigation()->popViewController(false);
        settle(0.1);
        QVERIFY(!screen);
        // Counted only after the screen is gone. The 5 s that follow cover several pauses, so an
        // attempt that outlived the screen would show up.
        const int asked = requestsTo(QStringLiteral("verify/data/")).size();
        settle(5);
        QCOMPARE(requestsTo(QStringLiteral("verify/data/")).size(), asked);
    }

    void deadEnds_data()
    {
        QTest::addColumn<QByteArray>("data");
        // clang-format off
        QTest::newRow("error true")         << QByteArray(R"({"error": true, "data": {}})");
        QTest::newRow("no data")            << QByteArray(R"({"error": false, "data": {}})");
        QTest::newRow("no pending service") << setupReply({}, {});
        // Written by hand because setupReply() supplies a proper country array by default. Here
        // allowed_countries is text, so the reply is valid JSON of the wrong shape.
        QTest::newRow("no countries list")  << QByteArray(R"({"error": false, "data": {"pending_steps": {}, "services": [], "request": {}, "allowed_countries": "gb"}})");
        // The step is pending and the country list is valid, but no country has been chosen, as
        // deadEnds() clears the code first.
        QTest::newRow("country needed")      << setupReply({ { "document_view", QJsonObject { { "supported_types", QJsonArray { "passport" } } } } }, { "document" });
        // clang-format on
    }

    // Wherever the retry cannot go on, the screen takes touches again and says so.
    void deadEnds()
    {
        QFETCH(QByteArray, data);
        selectedCountryCode.clear();
        open(retryStatus({ "document" }));
        // Replies are used in the order they are queued: the first answers the retry, the second
        // the re-read of the verification data. Swapping them would test a different failure.
        http.enqueue(retryReply(R"({"error": false})"));
        http.enqueue(retryReply(data));
        screen->retryTapped();
        settle(1.0);
        QVERIFY(screen->isEnabled());
        QVERIFY(alertShown());
    }

    void rebuildOpensTheFirstService_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("scene");
        // clang-format off
        QTest::newRow("phone")             << setupReply({ { "phone_view", QJsonObject {} } }, { "phone" }) << "PhoneEmailInput";
        // There is no pending step for this service; it appears only in the order, and its fields
        // come through ocr_inputs. The row shows that such a service still opens a scene, the one
        // for entering data.
        QTest::newRow("background check")  << setupReply({}, { "background_checks" },
            { { "ocr_inputs", QJsonObject { { "steps", QJsonObject { { "background_checks", QJsonObject { { "name", QJsonObject {} } } } } } } } })
                                            << "OCRDataInput";
        // clang-format on
    }

    void rebuildOpensTheFirstService()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, scene);
        open(retryStatus({ "document" }));
        http.enqueue(retryReply(R"({"error": false})"));
        http.enqueue(retryReply(data));
        screen->retryTapped();
        settle(1.0);
        // The whole list is compared, so the rebuild must open exactly one scene, the first
        // service's.
        QCOMPARE(builders.built, QStringList { scene });
        QVERIFY(!alertShown());
        QVERIFY(PollingManager::shared().isPollingStart);
    }

    // A reused cell drops the thumbnail its earlier row was loading; a failed load stops its
    // spinner.
    void staleThumbnailDropped()
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        ServicesConfiguration::shared().selectedProofModel = proof;
        // Returning nullopt leaves a request unanswered, so the slow and quick downloads stay open
        // until the test replies. Only the broken host fails at once.
        http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.host() == QLatin1String("broken.example"))
                return HttpResponse::failure(HttpResponse::Error::ConnectionFailed);
            return std::nullopt;
        });
        RetryProofs first;
        first.front = QStringLiteral("https://slow.example/front.png");
        RetryProofs second;
        second.front = QStringLiteral("https://quick.example/front.png");
        ServiceDeclineReasonCell cell;
        cell.configure({ "document", { "Blurry" } }, &first, false, 300);
        settle();
        // The first download must be running before the cell is configured again; otherwise there
        // would be nothing stale to drop.
        QVERIFY(cell.imageLoader(1)->isAnimating());
        cell.configure({ "face", { "Dark" } }, &second, false, 300);
        settle();
        // The earlier row's load was dropped when the cell was configured again: only the new
        // row's picture can land.
        QCOMPARE(requestsTo(QStringLiteral("front.png")).size(), 2);
        QCOMPARE(http.pendingCount(), 1);
        QCOMPARE(http.pendingRequest(0).url.host(), QStringLiteral("quick.example"));
        // Answers the one open request, which the checks above have shown to belong to the second
        // row.
        QVERIFY(http.respond(png(Qt::green)));
        QVERIFY(waitUntil([&cell] { return !cell.proofImage(1).isNull(); }));
        QCOMPARE(cell.proofImage(1).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(cell.imageView(1)->image().pixelColor(0, 0), QColor(Qt::green));
        QVERIFY(!cell.imageLoader(1)->isAnimating());

        RetryProofs broken;
        broken.front = QStringLiteral("https://broken.example/front.png");
        cell.configure({ "face", { "Dark" } }, &broken, false, 300);
        // The spinner is awaited first, since the empty picture alone would not tell a failed load
        // from one still running. The null image also shows that the green thumbnail of the
        // earlier row was cleared.
        QVERIFY(waitUntil([&cell] { return !cell.imageLoader(1)->isAnimating(); }));
        QVERIFY(cell.proofImage(1).isNull());
    }

    // The arrow bullet belongs to the automatic retry; the other modes show a plain bullet.
    void reasonBulletsFollowTheMode_data()
    {
        QTest::addColumn<bool>("isMLRetry");
        QTest::newRow("automatic retry") << true;
        QTest::newRow("decline") << false;
    }

    void footerUnderTheReasons()
    {
        open(retryStatus({ QStringLiteral("document") }));
        QVERIFY(findSubview(screen, PoweredByNimbraProView::footerTag));
    }

    void reasonBulletsFollowTheMode()
    {
        QFETCH(bool, isMLRetry);
        // The arrow image is compared by content below, so the default images have to be loaded
        // before the cell picks its bullet.
        AppAssetsConfiguration::loadDefaultImages();
        ServiceDeclineReasonCell cell;
        cell.configure({ "document", { "Blurry" } }, nullptr, isMLRetry, 300);
        const QImage bullet = cell.reasonIcon(1)->image();
        // Two null images compare equal, so without this check the automatic row could pass with
        // no bullet at all.
        QVERIFY(!bullet.isNull());
        // Covers both directions: the arrow must be there for the automatic retry and must be
        // absent for a decline.
        QCOMPARE(bullet == retryReasonArrowImage.value(), isMLRetry);
    }

    // A downloaded thumbnail opens the zoom on the retry screen; before it is there, nothing.
    void thumbnailOpensTheZoom()
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        ServicesConfiguration::shared().selectedProofModel = proof;
        window = std::make_unique<KitWindow>();
        // The real view model serves as the cell's proof source here, so a zoom request travels
        // from the cell through the view model and its router to this window's navigation. The
        // window must therefore exist first.
        RetryServiceViewModelImpl viewModel(std::make_unique<RetryServiceRouter>(window->navigation()),
            QStringList { "Blurry" }, nullptr, QStringLiteral("https://proofs.example/front.png"), QString(), true);
        ServiceDeclineReasonCell cell;
        cell.configure({ "document", { "Blurry" } }, &viewModel, true, 300);
        const int depth = int(window->navigation()->viewControllers().size());
        // The download is still unanswered, so this call must leave the stack at the depth just
        // noted. The same call is repeated once the picture has arrived.
        cell.openFrontProofZoom();
        settle();
        QCOMPARE(int(window->navigation()->viewControllers().size()), depth);
        QVERIFY(http.respond(png(Qt::green)));
        QVERIFY(waitUntil([&cell] { return !cell.proofImage(1).isNull(); }));
        cell.openFrontProofZoom();
        settle();
        QVERIFY(qobject_cast<ImageZoomViewController *>(window->navigation()->topViewController()));
    }
};

// The tests create views and images, so they run under a full application object. The moc file is
// included afterwards because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RetryServiceTest)
#include "tst_retryservice.moc"
