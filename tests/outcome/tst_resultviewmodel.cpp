/*
 * Runs a ResultViewModelImpl through its start, polling, OCR and hand-over paths without a real
 * network or real waiting. A test sets the global settings and services, scripts the HTTP replies,
 * makes one call and moves the fixture's clock. It then checks the outputs the view model sent,
 * the requests the fixture recorded and the scenes that were built or are on top. The services and
 * settings are shared, process-wide state, so they have to be in place before the call that reads
 * them. Outputs are mostly compared as whole ordered lists, so an extra or reordered output fails
 * a test just as a missing one does.
 */
#include "core/RoutingFixture.h"

#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/scenes/outcome/ResultViewModelImpl.h"
#include "NimbraPro/server/PollingManager.h"

#include <QJsonDocument>
#include <QTest>

using namespace NimbraPro;
using Case = ResultOutput::Case;

namespace {

// Builds a JSON reply. The status defaults to 200, so refusals in these tests are told by the
// body's error key and not by the HTTP code.
HttpResponse statusReply(const QByteArray &body, int status = 200)
{
    return HttpResponse::reply(status, body, { { "Content-Type", "application/json" } });
}

// Builds a status as polling would deliver it. hasRetry decides between the retry scene and the
// decline scene for a declined status, as the polledStatuses rows show.
VerificationStatusModelPtr status(const QString &text, bool hasRetry = false)
{
    auto model = std::make_shared<VerificationStatusModel>();
    model->status = text;
    model->hasRetry = hasRetry;
    return model;
}

} // namespace

// The result scene's logic against scripted replies, on the virtual clock: the start modes,
// the service status and what follows it, the OCR step, waiting for the status and the end.
class ResultViewModelTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can give every test a fresh one. The view models borrow its
    // navigation for their router, so a view model has to be gone before the fixture is.
    std::unique_ptr<RoutingFixture> fixture;
    // Everything the view model has sent since init, or since a test cleared it, in the order of
    // sending.
    QList<ResultOutput> outputs;

    // With no arguments this gives the plain submission mode; each argument that is set selects
    // another start mode. The output handler is attached after construction, so outputs are
    // recorded from the first call onwards. The handler captures this test object, whose list
    // outlives the view model.
    std::unique_ptr<ResultViewModelImpl> makeViewModel(const VerificationStatusModelPtr &verificationStatus = nullptr,
        bool wait = false, const std::optional<QVariantMap> &resultDict = std::nullopt, const QString &message = {})
    {
        auto viewModel = std::make_unique<ResultViewModelImpl>(std::make_unique<ResultRouter>(fixture->navigation),
            message, verificationStatus, wait, resultDict, nullptr);
        viewModel->output = [this](const ResultOutput &output) { outputs << output; };
        return viewModel;
    }

    // Reduces the outputs to their kinds so that a test can compare order alone. Text, reason and
    // flag are dropped here and have to be read from outputs.
    QList<Case> cases() const
    {
        QList<Case> kinds;
        for (const ResultOutput &output : outputs)
            kinds << output.kind;
        return kinds;
    }

    // The cast gives a plain int, so QCOMPARE sees the same type on both sides when the expected
    // value is a literal.
    int count(Case kind) const { return int(cases().count(kind)); }

    QStringList paths() const
    {
        QStringList list;
        for (const HttpRequest &request : fixture->http.requests())
            list << request.url.path();
        return list;
    }

    // Matches by substring, so the part has to be specific enough: "service/status" also counts a
    // path holding "persistent/service/status". The total covers the whole life of the fixture,
    // which is why tests compare it before and after an advance.
    int requestsTo(const QString &pathPart) const
    {
        int total = 0;
        for (const QString &path : paths())
            total += path.contains(pathPart) ? 1 : 0;
        return total;
    }

    // Gives an empty string when the stack has no controller. The tests read "root" as the sign
    // that no scene was pushed.
    QString topName() const
    {
        ViewController *top = fixture->navigation->topViewController();
        return top ? top->objectName() : QString();
    }

    // Installs a single document service at index 0, which makes it both the current and the last
    // one: moving on from it leads to the end of the request, not to another service. The optional
    // field and the form flag are the two service-side inputs of the OCR rule.
    static void documentService(bool withOCRFields, bool showOCRForm = false)
    {
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        if (withOCRFields) {
            auto field = std::make_shared<OCRFieldModel>();
            field->type = InputTypeOCR::docNumber;
            document->OCRFields = { field };
        }
        document->showOCRForm = showOCRForm;
        RoutingFixture::setServices({ document }, 0);
    }

private slots:
    // Runs before each test and each data row. Consent starts as given, so start goes straight to
    // the submission unless a test withdraws it. The id, reference and token have different
    // values, which lets the checks tell which one ended up in a path, body or header.
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        outputs.clear();
        encryptedId = QStringLiteral("enc 7");
        requestReference = QStringLiteral("ref-7");
        accessToken = QStringLiteral("token-7");
        isConsentGiven = true;
    }

    // Runs after the test function has returned, when its local view model is already destroyed,
    // so the router does not outlive the navigation it uses.
    void cleanup() { fixture.reset(); }

    // The mode is one number because a row sets at most one constructor argument; mode 3 sets
    // none. For the reply dictionary the show-results setting changes the second output: the
    // result itself when on, the pending screen when off.
    void startModes_data()
    {
        // clang-format off
        QTest::addColumn<int>("mode"); // 0 reply dictionary, 1 waiting, 2 status, 3 submission, 4 message
        QTest::addColumn<bool>("results"); // the show-results setting
        QTest::addColumn<QList<Case>>("expected");
        QTest::newRow("reply, results") << 0 << true << QList<Case> { Case::solidBackground, Case::showResultResultDict };
        QTest::newRow("reply, no results") << 0 << false << QList<Case> { Case::solidBackground, Case::showPendingScreen };
        QTest::newRow("waiting, results") << 1 << true << QList<Case> { Case::solidBackground, Case::showLoaderForStatus };
        QTest::newRow("status") << 2 << true << QList<Case> { Case::solidBackground, Case::showVerificationStatus };
        QTest::newRow("submission") << 3 << true << QList<Case> { Case::updateDataBeforeRequest, Case::callAPI };
        QTest::newRow("message") << 4 << true << QList<Case> { Case::invalidShowFromWebView };
        // clang-format on
    }

    void startModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, results);
        QFETCH(QList<Case>, expected);
        // Set before the view model is made, so the setting holds at whatever point it is read.
        showResults = results;
        const QVariantMap reply { { "event", "verification.declined" }, { "declined_reason", "Blurred" } };
        auto viewModel = makeViewModel(mode == 2 ? status("verification.accepted") : nullptr, mode == 1,
            mode == 0 ? std::optional<QVariantMap>(reply) : std::nullopt, mode == 4 ? "Invalid link" : "");
        viewModel->start();
        // Gives delayed steps time to run, so the comparison covers what follows start as well as
        // what it sends at once.
        fixture->advance(0.3);
        QCOMPARE(cases(), expected);
        if (mode == 0) {
            // The dictionary reaches the completion data whether or not results are shown, so the
            // host's answer does not depend on that setting.
            QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, reply);
            if (results) {
                // Index 1 is the result output that follows solidBackground. Its text comes from
                // event and its reason from declined_reason.
                QCOMPARE(outputs.at(1).text, QString("verification.declined"));
                QCOMPARE(outputs.at(1).reason, QString("Blurred"));
            }
            // The request counts as received only on the pending path: false for the row with
            // results on, true for the row with them off.
            QCOMPARE(viewModel->isRequestReceived(), !results);
        }
        if (mode == 4)
            QCOMPARE(outputs.first().text, QString("Invalid link"));
    }

    // With consent due the screen takes no touches and the proofs wait: nothing is prepared or
    // sent until the consent is accepted.
    void consentFirstBlocksTouches()
    {
        isConsentGiven = false;
        auto viewModel = makeViewModel();
        viewModel->start();
        // A whole second passes to show that the submission is held back by the missing consent
        // and not just delayed. Without consent the single output has flag false, which is touches
        // off.
        fixture->advance(1.0);
        QCOMPARE(cases(), (QList<Case> { Case::stopUserInteraction }));
        QCOMPARE(outputs.last().flag, false);
        // The global flag is set by hand first, then the view model is told, so consent already
        // reads as given when the flow resumes.
        isConsentGiven = true;
        viewModel->consentAccepted();
        fixture->advance(0.3);
        QCOMPARE(cases(),
            (QList<Case> {
                Case::stopUserInteraction, Case::stopUserInteraction, Case::updateDataBeforeRequest, Case::callAPI }));
        // Touches come back on before the data is prepared. Comparing the whole output also checks
        // that it carries no text or reason.
        QCOMPARE(outputs.at(1), (ResultOutput { Case::stopUserInteraction, {}, {}, true }));
    }

    // The body is built from the current service's raw data. The proof bytes go in unchanged, data
    // prefix included, and the request id is encryptedId ("enc 7"), not the request reference.
    void submissionBodyFromTheCurrentService()
    {
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        face->rawDataObject
            = QVariantMap { { "proof", QByteArray("data:image/png;base64,AAAA") }, { "proof_upload_method", "auto" } };
        RoutingFixture::setServices({ face }, 0);
        auto viewModel = makeViewModel();
        // Nothing exists before prepareSubmissionData runs, so a caller has to prepare first and
        // must expect an empty result otherwise.
        QVERIFY(!viewModel->dataForSubmitToServer());
        viewModel->prepareSubmissionData();
        QVERIFY(viewModel->dataForSubmitToServer());
        QCOMPARE(viewModel->dataForSubmitToServer()->serviceKey, QString("face"));
        QCOMPARE(viewModel->dataForSubmitToServer()->requestId, QString("enc 7"));
        QCOMPARE(viewModel->dataForSubmitToServer()->proof, QByteArray("data:image/png;base64,AAAA"));
    }

    void serviceStatusRequest()
    {
        documentService(false);
        auto viewModel = makeViewModel();
        // The request leaves during the call itself, with no clock advance, so the count can be
        // checked straight away. No reply is scripted because only the outgoing side matters here.
        viewModel->callServiceStatus();
        QVERIFY(viewModel->isStatusApiCalled());
        QCOMPARE(fixture->http.requestCount(), 1);
        const HttpRequest request = fixture->http.lastRequest();
        // QUrl::path returns the decoded form by default, so the space in "enc 7" appears as a
        // space here.
        QCOMPARE(request.url.path(), QString("/api/v2/service/status/enc 7"));
        QCOMPARE(request.url.query(), QString("version=sdk"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-7"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object().toVariantMap(),
            (QVariantMap { { "current_retry_service", "document" }, { "source", "user" } }));
        QCOMPARE(cases(), QList<Case> { Case::serviceStatusApiCallingStart });
    }

    void retryReplyOpensTheRetryScene()
    {
        documentService(false);
        auto viewModel = makeViewModel();
        // The reply mixes usable and unusable entries. The reason without a decline_phrase is
        // skipped, leaving "Too dark" and "Cut off" in order. The second proof's url is the number
        // 4, not a string, so the additional proof url stays unset while the rest of the reply
        // still counts.
        fixture->http.enqueue(statusReply(QByteArray(
            "{\"error\": false, \"request_retry\": true,"
            "\"initial_verification_reasons\": [{\"decline_phrase\": \"Too dark\"}, {\"other\": 1}, {\"decline_phrase\": \"Cut off\"}],"
            "\"proofs\": [{\"name\": \"proof\", \"url\": \"https://files.example/front.jpg\"}, {\"name\": \"additional_proof\", \"url\": 4}]}")));
        viewModel->callServiceStatus();
        fixture->advance(0.5);
        QVERIFY(viewModel->isRetry());
        QCOMPARE(viewModel->retryReasons(), (QStringList { "Too dark", "Cut off" }));
        QCOMPARE(viewModel->retryProofUrl(), std::optional<QString>("https://files.example/front.jpg"));
        QCOMPARE(viewModel->retryAdditionalProofUrl(), std::optional<QString>());
        // The result screen asks to be dismissed and the retry scene ends up on top, so both
        // halves of the hand-over are checked.
        QVERIFY(cases().contains(Case::dismissSelfView));
        QCOMPARE(topName(), QString("RetryServiceViewController"));
    }

    void onlyTheFirstReplyIsTaken()
    {
        documentService(false);
        auto viewModel = makeViewModel();
        // Both replies arrive before the clock moves. The first asks for a retry and the second
        // does not; if the later one won, isRetry would be false and the retry scene would not be
        // on top.
        viewModel->receiveServiceStatusReply(QVariantMap { { "error", false }, { "request_retry", true } });
        viewModel->receiveServiceStatusReply(QVariantMap { { "error", false }, { "request_retry", false } });
        fixture->advance(0.5);
        QVERIFY(viewModel->isRetry());
        QCOMPARE(topName(), QString("RetryServiceViewController"));
    }

    // A reply passes only if it is a map with an error key that is false. A missing key, an empty
    // value and a list all take the same road as an explicit error.
    void refusedOrEmptyReplyShowsTheError_data()
    {
        // clang-format off
        QTest::addColumn<QVariant>("reply");
        QTest::newRow("error true") << QVariant(QVariantMap { { "error", true }, { "message", "No" } });
        QTest::newRow("no error key") << QVariant(QVariantMap { { "message", "?" } });
        QTest::newRow("no reply") << QVariant();
        QTest::newRow("a list") << QVariant(QVariantList { 1, 2 });
        // clang-format on
    }

    void refusedOrEmptyReplyShowsTheError()
    {
        QFETCH(QVariant, reply);
        documentService(false);
        auto viewModel = makeViewModel();
        // The reply is handed over directly, without HTTP, so that values no JSON object could
        // produce, such as an empty QVariant, can be tried as well.
        viewModel->receiveServiceStatusReply(reply);
        fixture->advance(0.5);
        QCOMPARE(count(Case::errorShow), 1);
        QCOMPARE(fixture->builders.built.size(), 0);
        QCOMPARE(topName(), QString("root"));
    }

    void failedIsAskedAgainAfterAPauseAndNotForever()
    {
        documentService(false);
        // A responder is used instead of a queued reply because every attempt has to fail, however
        // many there are.
        fixture->http.setResponder(
            [](const HttpRequest &) { return HttpResponse::failure(HttpResponse::Error::ConnectionFailed); });
        auto viewModel = makeViewModel();
        viewModel->callServiceStatus();
        // Traced on the clock: one request by 0.5 s and a second by 1.5 s. At 119.5 s the view
        // model is still asking and shows no error. By 129.5 s it has given up with one error, and
        // the next 30 s bring no more requests.
        fixture->advance(0.5);
        QCOMPARE(requestsTo("service/status"), 1);
        fixture->advance(1.0);
        QCOMPARE(requestsTo("service/status"), 2);
        fixture->advance(118);
        const int sent = requestsTo("service/status");
        // The bounds are loose on purpose of the pause: more than 50 shows steady retrying, and at
        // most 121 in 119.5 s shows about one request a second at the fastest.
        QVERIFY(sent > 50 && sent <= 121);
        QCOMPARE(count(Case::errorShow), 0);
        fixture->advance(10);
        QCOMPARE(count(Case::errorShow), 1);
        const int final = requestsTo("service/status");
        fixture->advance(30);
        QCOMPARE(requestsTo("service/status"), final);
    }

    void nothingOutlivesTheViewModel()
    {
        // Starts several repeating activities at once: the re-check from screenWillAppear, the
        // retries after failed status requests, and OCR polling, which goes on because its replies
        // carry no fields.
        documentService(true, true);
        fixture->http.setResponder([](const HttpRequest &request) -> std::optional<HttpResponse> {
            if (request.url.path().contains("ocr/status"))
                return statusReply(R"({"error": false})");
            return HttpResponse::failure(HttpResponse::Error::ConnectionFailed);
        });
        auto viewModel = makeViewModel();
        viewModel->screenWillAppear();
        viewModel->callServiceStatus();
        viewModel->checkOCRWanted();
        fixture->advance(2);
        QVERIFY(viewModel->isOCRPollingRunning());
        // Proves that the timers were really running; otherwise the unchanged count after the
        // reset would show nothing.
        QVERIFY(fixture->http.requestCount() > 2);
        viewModel.reset();
        const int sent = fixture->http.requestCount();
        fixture->advance(60);
        QCOMPARE(fixture->http.requestCount(), sent);
    }

    void statusRecheckRunsOnce()
    {
        auto viewModel = makeViewModel();
        viewModel->screenWillAppear();
        QVERIFY(viewModel->isStatusRecheckRunning());
        // A second appearance, as when the user comes back to the screen, must not start a second
        // re-check.
        viewModel->screenWillAppear();
        documentService(false);
        viewModel->callServiceStatus(); // never answered
        fixture->advance(10.05);
        // The re-check waits for the open request instead of sending another beside it.
        QCOMPARE(requestsTo("service/status"), 1);
        // The delegate is held as the base type. The cast converts the view model's pointer to
        // that base first, since with several bases the two addresses can differ.
        QCOMPARE(PollingManager::shared().delegate.get(), static_cast<VerificationStatusDelegate *>(viewModel.get()));
    }

    // A silent service: the re-check never has more than one status request open, and the
    // screen's end cancels the last.
    void statusRecheckKeepsOneRequestOpen()
    {
        documentService(false);
        auto viewModel = makeViewModel();
        viewModel->screenWillAppear();
        viewModel->callServiceStatus();
        int mostOpen = 0;
        // The clock moves in one-second steps so that open requests are sampled 130 times. One
        // long advance would show only the final count and miss an overlap in between.
        for (int step = 0; step < 130; ++step) {
            fixture->advance(1.0);
            mostOpen = qMax(mostOpen, fixture->http.pendingCount());
        }
        QCOMPARE(mostOpen, 1);
        // Asked again after each time-out, so the service was not given up on.
        QVERIFY(requestsTo("service/status") >= 2);
        viewModel.reset();
        // The short advance lets the cancellation take effect before the open requests are
        // counted.
        fixture->advance(0.1);
        QCOMPARE(fixture->http.pendingCount(), 0);
    }

    // The rule in the rows: without OCR fields nothing is asked, even with both forms on. With
    // fields, the service's own form is enough for any type shown, while the request-wide form
    // works for address and not for face.
    void ocrWantedRule_data()
    {
        // clang-format off
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fields");
        QTest::addColumn<bool>("serviceForm");
        QTest::addColumn<bool>("requestForm");
        QTest::addColumn<bool>("asksOCR");
        QTest::newRow("no fields") << int(ServiceType::document) << false << true << true << false;
        QTest::newRow("service form") << int(ServiceType::face) << true << true << false << true;
        QTest::newRow("request form, address") << int(ServiceType::address) << true << false << true << true;
        QTest::newRow("request form off") << int(ServiceType::address) << true << false << false << false;
        QTest::newRow("request form, face") << int(ServiceType::face) << true << false << true << false;
        // clang-format on
    }

    void ocrWantedRule()
    {
        QFETCH(int, kind);
        QFETCH(bool, fields);
        QFETCH(bool, serviceForm);
        QFETCH(bool, requestForm);
        QFETCH(bool, asksOCR);
        ServiceModelPtr service = RoutingFixture::service(ServiceType(kind));
        if (fields)
            service->OCRFields = { std::make_shared<OCRFieldModel>() };
        service->showOCRForm = serviceForm;
        RoutingFixture::setServices({ service }, 0);
        requestShowOCRForm = requestForm;
        auto viewModel = makeViewModel();
        viewModel->checkOCRWanted();
        fixture->advance(0.5);
        QCOMPARE(requestsTo("ocr/status"), asksOCR ? 1 : 0);
        // Either way of asking has the watchdog that bounds the wait.
        QCOMPARE(viewModel->isOCRPollingRunning(), asksOCR);
        // The two outcomes exclude each other: either OCR is asked for, or the screen goes
        // straight to waiting for the result.
        QCOMPARE(cases().contains(Case::waitForResultLabel), !asksOCR);
    }

    void ocrFieldsOpenTheForm()
    {
        documentService(true, true);
        // The card type sets the credit or debit flag. The inputs give two fields, document_number
        // and the first_name nested under name, although the service itself lists one field, so
        // the count shows that the form is filled from the reply.
        fixture->http.enqueue(statusReply(QByteArray(
            "{\"error\": false, \"data\": {\"ml_selected_type\": \"credit_or_debit_card\","
            "\"ocr_inputs\": {\"steps\": {\"document\": {\"document_number\": \"X1\", \"name\": {\"first_name\": \"Ada\"}}}}}}")));
        auto viewModel = makeViewModel();
        viewModel->checkOCRWanted();
        fixture->advance(1.0);
        QVERIFY(viewModel->isCreditDebitDoc());
        QCOMPARE(int(viewModel->ocrFieldsData().size()), 2);
        QCOMPARE(fixture->builders.scenes(), QStringList { "OCRDataInput" });
        QCOMPARE(fixture->builders.built.first().arguments.value("isCreditDebitDoc"), QVariant(true));
        // Opening the form also ends the watchdog; left running, it could open the form a second
        // time.
        QVERIFY(!viewModel->isOCRPollingRunning());
    }

    void ocrStatusStopsOnceTheFormOpens()
    {
        documentService(true, true);
        // Every reply is accepted but has no data, so the OCR step never gets fields and only the
        // watchdog can end the wait.
        fixture->http.setResponder([](const HttpRequest &) { return statusReply(R"({"error": false})"); });
        auto viewModel = makeViewModel();
        viewModel->checkOCRWanted();
        fixture->advance(125);
        // The watchdog opened the form after 121 ticks and a second.
        QCOMPARE(fixture->builders.scenes(), QStringList { "OCRDataInput" });
        // The form opens with no fields, because none arrived before the wait ran out.
        QCOMPARE(fixture->builders.built.first().arguments.value("fields"), QVariant(0));
        const int sent = requestsTo("ocr/status");
        QVERIFY(sent >= 100);
        fixture->advance(30);
        QCOMPARE(requestsTo("ocr/status"), sent);
    }

    void watchdogCountsOnlyTicksWithANetwork()
    {
        documentService(true, true);
        auto viewModel = makeViewModel();
        viewModel->checkOCRWanted();
        // The network goes away right after the first tick, which is counted at once. Thirty
        // seconds offline therefore leave the counter at 1.
        fixture->reachability.setReachable(false);
        fixture->advance(30);
        QCOMPARE(viewModel->ocrPollingCounter(), 1);
        fixture->reachability.setReachable(true);
        // Back online, 119.5 s add 119 ticks and bring the counter to 120, one short of the limit.
        // The next 3 s hold tick 121 and the one-second delay after it, so the form opens there.
        fixture->advance(119.5);
        QVERIFY(fixture->builders.built.isEmpty());
        fixture->advance(3);
        QCOMPARE(fixture->builders.scenes(), QStringList { "OCRDataInput" });
    }

    void ocrSubmissionBody()
    {
        const auto field = [](InputTypeOCR type, const QString &value) {
            auto model = std::make_shared<OCRFieldModel>();
            model->type = type;
            model->value = value;
            return model;
        };
        // The function is static and takes the request id, so no view model is needed. Of two
        // fields with the same type the later one wins: "A B" is replaced by "C D". Types that are
        // not passed leave no key behind.
        const QVariantMap body = ResultViewModelImpl::ocrSubmissionBody(
            { field(InputTypeOCR::fullName, "A B"), field(InputTypeOCR::fullName, "C D"),
                field(InputTypeOCR::address, "1 Road"), field(InputTypeOCR::dod, "2000-01-02") },
            "enc 7");
        QCOMPARE(body,
            (QVariantMap { { "request_id", "enc 7" }, { "source", "user" },
                { "document",
                    QVariantMap { { "full_address", "1 Road" }, { "dob", "2000-01-02" },
                        { "name", QVariantMap { { "full_name", "C D" } } } } } }));

        // Every field type under its own key, each with its own value.
        const QVariantMap whole = ResultViewModelImpl::ocrSubmissionBody(
            { field(InputTypeOCR::fullName, "v1"), field(InputTypeOCR::firstName, "v2"),
                field(InputTypeOCR::middleName, "v3"), field(InputTypeOCR::lastName, "v4"),
                field(InputTypeOCR::dod, "v5"), field(InputTypeOCR::expiryDate, "v6"),
                field(InputTypeOCR::issueData, "v7"), field(InputTypeOCR::docNumber, "v8"),
                field(InputTypeOCR::gender, "v9"), field(InputTypeOCR::address, "v10"),
                field(InputTypeOCR::nationality, "v11"), field(InputTypeOCR::businessName, "v12"),
                field(InputTypeOCR::incorporationDate, "v13"), field(InputTypeOCR::companyRegistrationNumber, "v14"),
                field(InputTypeOCR::companyName, "v15") },
            "enc 8");
        // Four of the fifteen types are gathered in the nested name map; the other eleven sit
        // beside it. Distinct values v1 to v15 make any two swapped keys visible. Several keys
        // differ from the enumerator's name, for example address goes out as full_address.
        const QVariantMap name { { "full_name", "v1" }, { "first_name", "v2" }, { "middle_name", "v3" },
            { "last_name", "v4" } };
        const QVariantMap document { { "name", name }, { "dob", "v5" }, { "expiry_date", "v6" }, { "issue_date", "v7" },
            { "document_number", "v8" }, { "gender", "v9" }, { "full_address", "v10" }, { "nationality", "v11" },
            { "business_name", "v12" }, { "business_incorporation_date", "v13" },
            { "company_registration_number", "v14" }, { "company_name", "v15" } };
        QCOMPARE(whole, (QVariantMap { { "request_id", "enc 8" }, { "source", "user" }, { "document", document } }));
    }

    // A missing error key counts as a refusal, the same strict reading as for the service status.
    void ocrSubmissionMovesOnOnlyWhenAccepted_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("movesOn");
        QTest::newRow("accepted") << QByteArray(R"({"error": false})") << true;
        QTest::newRow("refused") << QByteArray(R"({"error": true, "message": "bad"})") << false;
        QTest::newRow("no error key") << QByteArray(R"({"message": "?"})") << false;
        // clang-format on
    }

    void ocrSubmissionMovesOnOnlyWhenAccepted()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, movesOn);
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        // Both tests that expect ProofCapturing to open next make the face service online first.
        face->isOnline = true;
        RoutingFixture::setServices({ document, face }, 0);
        fixture->http.enqueue(statusReply(reply));
        auto viewModel = makeViewModel();
        // An empty field list is still sent. Moving on depends on the reply alone, and a refusal
        // leaves the user on this screen with one error.
        viewModel->submitOCRData({});
        fixture->advance(0.5);
        QCOMPARE(fixture->http.lastRequest().url.path(), QString("/"));
        QCOMPARE(fixture->builders.scenes(), movesOn ? QStringList { "ProofCapturing" } : QStringList());
        QCOMPARE(count(Case::errorShow), movesOn ? 0 : 1);
    }

    // The two declined rows with results on differ just in hasRetry, which picks the scene. With
    // results off, a declined and an unknown status both end on the pending screen, so the outcome
    // is not revealed. An accepted status is shown on this screen, so the top stays "root".
    void polledStatuses_data()
    {
        // clang-format off
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasRetry");
        QTest::addColumn<bool>("results");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QList<Case>>("expected");
        QTest::newRow("accepted") << "verification.accepted" << false << true << "root"
                                  << QList<Case> { Case::showVerificationStatus };
        QTest::newRow("declined") << "verification.declined" << false << true << "DeclineResultViewController"
                                  << QList<Case> { Case::dismissSelfView };
        QTest::newRow("declined, retry") << "verification.declined" << true << true << "RetryServiceViewController"
                                         << QList<Case> { Case::dismissSelfView };
        QTest::newRow("declined, no results") << "verification.declined" << false << false << "root"
                                              << QList<Case> { Case::showPendingScreen };
        QTest::newRow("unknown, no results") << "odd" << false << false << "root"
                                             << QList<Case> { Case::showPendingScreen };
        // clang-format on
    }

    void polledStatuses()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasRetry);
        QFETCH(bool, results);
        QFETCH(QString, top);
        QFETCH(QList<Case>, expected);
        showResults = results;
        documentService(true, true);
        auto viewModel = makeViewModel();
        // OCR polling is started first to show that an arriving status ends it. The outputs it
        // causes are cleared so that only the status's own effects are compared.
        viewModel->checkOCRWanted();
        outputs.clear();
        // The leading :: is needed because the fetched QString named status hides the helper
        // function of the same name.
        const VerificationStatusModelPtr polled = ::status(status, hasRetry);
        viewModel->didReceiveVerificationStatus(polled);
        viewModel->didReceiveVerificationStatus(polled); // handed again: acted on once
        fixture->advance(0.5);
        QList<Case> seen = cases();
        // The OCR step begun above can report its own call as well, which is no effect of the
        // status.
        seen.removeAll(Case::OCRAPICallStart);
        QCOMPARE(seen, expected);
        QCOMPARE(topName(), top);
        QVERIFY(viewModel->isVerificationResultShowed());
        QVERIFY(!viewModel->isOCRPollingRunning());
        if (status == "verification.accepted") {
            QCOMPARE(outputs.last().text, status);
            QCOMPARE(viewModel->verificationStatus(), polled);
        }
    }

    void lastServiceAsksTheRequestStatus()
    {
        // Both credentials are set because this request signs in with Basic authorisation, unlike
        // the service status, which uses the bearer token.
        secretKey = "secret";
        clientId = "client";
        documentService(false);
        fixture->http.enqueue(
            statusReply(R"({"error": false, "event": "verification.accepted", "reference": "ref-7"})"));
        auto viewModel = makeViewModel();
        viewModel->goToNextService();
        // The request waits a moment: none has gone out at 0.1 s and one has by 0.3 s. The reply's
        // event then lands in the completion data before the flow goes on.
        fixture->advance(0.1);
        QCOMPARE(requestsTo("sdk/request/status"), 0);
        fixture->advance(0.2);
        QCOMPARE(requestsTo("sdk/request/status"), 1);
        QCOMPARE(fixture->http.lastRequest().header("Authorization").left(6), QByteArray("Basic "));
        fixture->advance(1.0);
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData.value("event"),
            QVariant("verification.accepted"));
        QCOMPARE(cases(), (QList<Case> { Case::statusResultReceive, Case::proceedAfterDataReceived }));
        QCOMPARE(RoutingFixture::logRecords("KQMOB63").size(), 1);
    }

    void lastServiceWaitsForTheStatus()
    {
        documentService(false);
        auto viewModel = makeViewModel();
        viewModel->continueToNextService();
        // The waiting label shows first and polling starts later, by 0.25 s. The first status
        // request goes out as polling starts and does not wait for the 5 s interval.
        fixture->advance(0.1);
        QCOMPARE(cases(), (QList<Case> { Case::solidBackground, Case::waitForResultLabel }));
        fixture->advance(0.15);
        QVERIFY(PollingManager::shared().isPollingStart);
        QCOMPARE(PollingManager::shared().apiPollingTimer->interval(), 5.0);
        QCOMPARE(requestsTo("verification/status"), 1);
    }

    void nextServiceLeavesThisScreenFirst()
    {
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        ServiceModelPtr face = RoutingFixture::service(ServiceType::face);
        face->isOnline = true;
        RoutingFixture::setServices({ document, face }, 0);
        auto viewModel = makeViewModel();
        viewModel->continueToNextService();
        // The dismissal is sent during the call, while the next scene is built once the clock
        // moves. Opening it first would put the new scene over a screen that is about to leave.
        QCOMPARE(cases(), QList<Case> { Case::dismissSelfView });
        fixture->advance(0.1);
        QCOMPARE(fixture->builders.scenes(), QStringList { "ProofCapturing" });
        QCOMPARE(ServicesConfiguration::shared().currentService, face);
    }

    void customerRoadAsksNothing()
    {
        // With no secret key the status is not asked for, even though a client id is set. The
        // completion data then holds just the reference, and the flow goes on at once.
        secretKey.clear();
        clientId = "client";
        auto viewModel = makeViewModel();
        viewModel->callRequestStatus();
        QCOMPARE(fixture->http.requestCount(), 0);
        QCOMPARE(
            CompletionConfiguration::shared().completionDictionaryData, (QVariantMap { { "reference", "ref-7" } }));
        QCOMPARE(cases(), QList<Case> { Case::proceedAfterDataReceived });
    }

    void demoAppKeepsTheWholeReply()
    {
        isDemoApp = true;
        secretKey = "secret";
        clientId = "client";
        auto viewModel = makeViewModel();
        // Besides the usual entries, the demo app gets the whole reply again under body. The reply
        // is handed in directly, so no request is involved.
        viewModel->handleRequestStatusReply(QVariantMap { { "event", "request.pending" } });
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData,
            (QVariantMap {
                { "event", "request.pending" }, { "body", QVariantMap { { "event", "request.pending" } } } }));
    }

    void savedProfileWaitsThenOpensTheFirstPendingStep()
    {
        ServiceModelPtr document = RoutingFixture::service(ServiceType::document);
        RoutingFixture::setServices({ document }, 0);
        int statusPolls = 0;
        fixture->http.setResponder([&statusPolls](const HttpRequest &request) -> std::optional<HttpResponse> {
            const QString path = request.url.path();
            if (path.endsWith("set_persistent_profile"))
                return statusReply(R"({"error": false})");
            // The first two polls answer that the wait goes on and the third ends it. The prefix
            // increment makes the count include the request being answered.
            if (path.contains("persistent/service/status"))
                return statusReply(++statusPolls < 3 ? R"({"error": false, "end_persistent_wait_time": false})"
                                                     : R"({"error": false, "end_persistent_wait_time": true})");
            // The adjacent raw strings join into one JSON object. Its pending step replaces the
            // document service set above, so the current service becomes face.
            if (path.contains("verify/data"))
                return statusReply(R"({"error": false, "data": {"pending_steps": {"face_view": {"is_online": "1"}},)"
                                   R"("services": ["face"], "request": {}, "allowed_countries": []}})");
            return std::nullopt;
        });
        auto profile = std::make_shared<PersistentProfileModel>();
        profile->requestID = QStringLiteral("old-request");
        // Built by hand because makeViewModel takes no profile; the output handler therefore has
        // to be attached here too.
        auto viewModel = std::make_unique<ResultViewModelImpl>(std::make_unique<ResultRouter>(fixture->navigation),
            QString(), nullptr, false, std::nullopt, nullptr, profile);
        viewModel->output = [this](const ResultOutput &output) { outputs << output; };
        viewModel->start();
        fixture->advance(0.5);
        QCOMPARE(cases(), QList<Case> { Case::showLoaderForPersistentWait });
        // The first request links the saved profile to this request: encrypted_id is the current
        // id and profile_id is the old request's.
        QCOMPARE(QJsonDocument::fromJson(fixture->http.requests().first().body).object().toVariantMap(),
            (QVariantMap { { "encrypted_id", "enc 7" }, { "profile_id", "old-request" }, { "source", "user" } }));
        QCOMPARE(statusPolls, 1);
        // Polls by time: one by 0.5 s, two by 2.5 s, three by 5 s. The third ends the wait, and
        // the verification data is then fetched once.
        fixture->advance(2.0);
        QCOMPARE(statusPolls, 2);
        fixture->advance(2.5);
        QCOMPARE(statusPolls, 3);
        QCOMPARE(requestsTo("verify/data"), 1);
        QVERIFY(!paths().contains("/")); // nothing uploaded again
        QCOMPARE(ServicesConfiguration::shared().currentService->key, QString("face"));
        // The face step's scene opens under this screen, which goes first.
        QCOMPARE(fixture->builders.built.size(), 1);
        QVERIFY(fixture->builders.scenes().first() != "Result");
        QVERIFY(cases().contains(Case::dismissSelfView));
    }

    // A view model that waits without a message has no waiting or accepted text before start. The
    // no-internet result fills in the completion data itself, with the reference taken from the
    // global setting, so the host gets an answer even when the server cannot be reached.
    void texts()
    {
        auto viewModel = makeViewModel(nullptr, true);
        QCOMPARE(viewModel->waitingMessageText(), QString());
        QCOMPARE(viewModel->acceptedNoteText(), QString());
        viewModel->setNoInternetErrorResult();
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData,
            (QVariantMap { { "event", "verification.error" }, { "message", "No Internet Connection" },
                { "reference", "ref-7" } }));
    }
};

// Supplies main with a Qt application and runs the private slots as tests. The moc include after
// it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ResultViewModelTest)
#include "tst_resultviewmodel.moc"
