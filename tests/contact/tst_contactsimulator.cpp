/*
 * Runs the code view model against a simulated contact service, so that both the requests it sends
 * and the outputs it raises can be checked. Each test first parses a simulated set-up reply, which
 * makes the phone or e-mail service the current one, then builds a view model and drives it with
 * start, resendCode or verifyCode. Replies come in through the event loop, so results are awaited
 * with the QTRY macros before counts and request bodies are compared. The fixture and the list of
 * outputs are shared by the tests and are prepared again before each one.
 */
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/contact/ContactRules.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewModelImpl.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "server/ServerFixture.h"
#include "simulator/ContactScenarios.h"
#include "simulator/FlowScenarios.h"

#include <QTest>

using namespace NimbraPro;
using Sim::ContactScenarios;
using Endpoint = Sim::ServiceEndpoints::Endpoint;
using Output = VerifyCodeOutput;

// The code scene against the simulator's contact service over loopback HTTP: the set-ups,
// the counted resends and the accepted code in each reply form.
class ContactSimulatorTest : public QObject
{
    Q_OBJECT

private:
    ServerFixture fixture;
    // Outputs in the order they were raised. Repeats are kept, because thirdSendDeclines counts
    // them.
    QList<Output> outputs;

    // Puts a simulated set-up through the parser in two steps, the services part first and then
    // the lists part, which works on what the first step returned. Tests wrap the result in
    // QVERIFY, so none goes on with a set-up that was not applied.
    bool applySetup(ContactScenarios::Kind kind, const QString &dataToShow, int codeLength)
    {
        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(ContactScenarios::contactSetup(kind, dataToShow, codeLength))
                  .toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        // An empty optional ends the expression here with false, before it is dereferenced.
        return parts && SetupParser::applyListsPart(*parts);
    }

    std::unique_ptr<VerifyCodeViewModelImpl> makeViewModel(const QString &inputData)
    {
        auto viewModel = std::make_unique<VerifyCodeViewModelImpl>(std::make_unique<VerifyCodeRouter>(), inputData);
        // The lambda captures this, so the view model must not outlive the test object; each test
        // holds it in a local unique_ptr.
        viewModel->output = [this](const Output &output) { outputs << output; };
        return viewModel;
    }

private slots:
    // When initTestCase fails, Qt Test runs none of the test functions, so a server that did not
    // start gives one message instead of a time-out in every row.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        fixture.setUp();
        isConsentGiven = true; // what is sent here goes after the person's consent
        outputs.clear();
        encryptedId = QStringLiteral("enc-contact-1");
    }

    void cleanup() { fixture.tearDown(); }

    // The length column is what the set-up asks for, boxes is what the view model gives. Phone
    // lengths 4 and 8 stay as they are and 12 is cut to 10, while e-mail has 6 boxes for both 4
    // and 12.
    void setupReachesTheCodeScene_data()
    {
        QTest::addColumn<ContactScenarios::Kind>("kind");
        QTest::addColumn<QString>("dataToShow");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("phone typed, 4")   << ContactScenarios::Kind::Phone << QString()            << 4  << 4  << "+92*******89";
        QTest::newRow("phone masked, 8")  << ContactScenarios::Kind::Phone << "+44*****1234"      << 8  << 8  << "+44*****1234";
        QTest::newRow("phone typed, 12")  << ContactScenarios::Kind::Phone << QString()            << 12 << 10 << "+92*******89";
        QTest::newRow("e-mail typed, 4")  << ContactScenarios::Kind::Email << QString()            << 4  << 6  << "ali***@example.com";
        QTest::newRow("e-mail masked, 12") << ContactScenarios::Kind::Email << "a***@example.org" << 12 << 6  << "a***@example.org";
        // clang-format on
    }

    void setupReachesTheCodeScene()
    {
        QFETCH(ContactScenarios::Kind, kind);
        QFETCH(QString, dataToShow);
        QFETCH(int, length);
        QFETCH(int, boxes);
        QFETCH(QString, shown);
        QVERIFY(applySetup(kind, dataToShow, length));
        const ServiceModel *service = ServicesConfiguration::shared().currentService.get();
        QVERIFY(service);
        QCOMPARE(
            service->service, kind == ContactScenarios::Kind::Phone ? ServiceType::phone : ServiceType::emailVerify);
        QCOMPARE(service->dataToShow, dataToShow);

        const QString typed = kind == ContactScenarios::Kind::Phone ? QStringLiteral("+923001234589")
                                                                    : QStringLiteral("alice12@example.com");
        auto viewModel = makeViewModel(dataToShow.isEmpty() ? typed : QString());
        QCOMPARE(viewModel->codeLength(), boxes);
        QCOMPARE(viewModel->maskedContact(), shown);
        viewModel->start();
        // This wait gives the exchange time to finish; the request count below is compared at
        // once, without waiting.
        QTRY_VERIFY(outputs.contains(Output::startTimerCode));
        const Endpoint send = kind == ContactScenarios::Kind::Phone ? Endpoint::SendCodePhone : Endpoint::SendCodeEmail;
        QCOMPARE(fixture.endpoints->requests(send).size(), 1);
        QCOMPARE(fixture.endpoints->requests(send).first().json().object().value("request_id").toString(),
            QStringLiteral("enc-contact-1"));
    }

    // Only the text form of 3 leads to a decline. The number 3 and the text 2 end in
    // unableSendCode.
    void thirdSendDeclines_data()
    {
        QTest::addColumn<ContactScenarios::Kind>("kind");
        QTest::addColumn<ContactScenarios::AttemptsForm>("form");
        QTest::addColumn<bool>("declined");
        // clang-format off
        QTest::newRow("phone, text 3")    << ContactScenarios::Kind::Phone << ContactScenarios::AttemptsForm::Text    << true;
        QTest::newRow("e-mail, text 3")   << ContactScenarios::Kind::Email << ContactScenarios::AttemptsForm::Text    << true;
        QTest::newRow("phone, number 3")  << ContactScenarios::Kind::Phone << ContactScenarios::AttemptsForm::Number  << false;
        QTest::newRow("e-mail, text 2")   << ContactScenarios::Kind::Email << ContactScenarios::AttemptsForm::TextTwo << false;
        // clang-format on
    }

    // Sends three codes, one by start and two by resendCode. The timer count goes 1, 2, 2 while
    // the loader is hidden once per resend, which shows that the third send was answered without a
    // new countdown.
    void thirdSendDeclines()
    {
        QFETCH(ContactScenarios::Kind, kind);
        QFETCH(ContactScenarios::AttemptsForm, form);
        QFETCH(bool, declined);
        QVERIFY(applySetup(kind, QString(), 6));
        // Has to be in place before start, because start makes the first of the counted sends.
        ContactScenarios::countSends(*fixture.endpoints, form);
        auto viewModel = makeViewModel(QStringLiteral("+441234567890"));
        viewModel->start();
        QTRY_COMPARE(outputs.count(Output::startTimerCode), 1);
        viewModel->resendCode();
        QTRY_COMPARE(outputs.count(Output::hideLoader), 1);
        QCOMPARE(outputs.count(Output::startTimerCode), 2);

        viewModel->resendCode();
        QTRY_COMPARE(outputs.count(Output::hideLoader), 2);
        QCOMPARE(outputs.count(Output::startTimerCode), 2);
        QCOMPARE(outputs.contains(Output::disableViews), declined);
        QCOMPARE(outputs.contains(Output::unableSendCode), !declined);

        const bool phone = kind == ContactScenarios::Kind::Phone;
        const Endpoint decline = phone ? Endpoint::DeclinePhone : Endpoint::DeclineEmail;
        if (declined) {
            // The decline is a request of its own and may arrive after the outputs, so it is
            // awaited.
            QTRY_COMPARE(fixture.endpoints->requests(decline).size(), 1);
            const QJsonObject body = fixture.endpoints->requests(decline).first().json().object();
            QCOMPARE(body.value("request_id").toString(), QStringLiteral("enc-contact-1"));
            QCOMPARE(body.value("source").toString(), QStringLiteral("user"));
        } else {
            // A later request on the same link arrives after any decline would have.
            viewModel->resendCode();
            QTRY_COMPARE(outputs.count(Output::hideLoader), 3);
            QCOMPARE(fixture.endpoints->requests(decline).size(), 0);
        }
        // A decline belongs to the current service, so the endpoint of the other kind gets none in
        // any row.
        QCOMPARE(fixture.endpoints->requests(phone ? Endpoint::DeclineEmail : Endpoint::DeclinePhone).size(), 0);
    }

    // The code is accepted only if it equals 482913 and the reply can be read. The last row has
    // the right code in a reply that is not JSON, and it still counts as wrong.
    void acceptedCodeOnly_data()
    {
        QTest::addColumn<ContactScenarios::CheckForm>("form");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        // clang-format off
        QTest::newRow("boolean, right")    << ContactScenarios::CheckForm::Boolean   << "482913" << true;
        QTest::newRow("boolean, wrong")    << ContactScenarios::CheckForm::Boolean   << "482914" << false;
        QTest::newRow("text, right")       << ContactScenarios::CheckForm::Text      << "482913" << true;
        QTest::newRow("text, wrong")       << ContactScenarios::CheckForm::Text      << "000000" << false;
        QTest::newRow("event only, right") << ContactScenarios::CheckForm::EventOnly << "482913" << true;
        QTest::newRow("event only, wrong") << ContactScenarios::CheckForm::EventOnly << "111111" << false;
        QTest::newRow("not JSON, right")   << ContactScenarios::CheckForm::NonJson   << "482913" << false;
        // clang-format on
    }

    void acceptedCodeOnly()
    {
        QFETCH(ContactScenarios::CheckForm, form);
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QVERIFY(applySetup(ContactScenarios::Kind::Email, QString(), 6));
        ContactScenarios::acceptCode(*fixture.endpoints, QStringLiteral("482913"), form);
        // Keeps the model that was current before the check, so its flag can be read whatever
        // currentService holds afterwards.
        const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
        auto viewModel = makeViewModel(QStringLiteral("alice@example.com"));
        viewModel->verifyCode(code);
        // Acceptance shows in the service model and refusal in an output, so each branch waits for
        // its own sign and then checks that the other is absent.
        if (accepted) {
            QTRY_VERIFY(service->isVerificationComplete);
            QVERIFY(!outputs.contains(Output::wrongOTP));
        } else {
            QTRY_VERIFY(outputs.contains(Output::wrongOTP));
            QVERIFY(!service->isVerificationComplete);
        }
        const QList<Sim::Request> checks = fixture.endpoints->requests(Endpoint::VerifyCodeEmail);
        // One typed code makes one request, also when it is refused or the reply is unreadable.
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().json().object().value("verification_code").toString(), code);
        // The typed code never reaches the request log.
        for (const QJsonObject &record : std::as_const(fixture.records))
            QVERIFY(!QJsonDocument(record).toJson().contains(code.toUtf8()));
    }
};

QTEST_MAIN(ContactSimulatorTest)
#include "tst_contactsimulator.moc"
