/*
 * Tests the view model behind the phone and e-mail input without a screen: the dial code it starts
 * with, what it sends and where it goes after the reply. Fakes for HTTP, reachability and the
 * scene builders are installed for the length of each test, and a virtual clock moves pending work
 * forward. A test sets the current service, makes a view model and calls start or submitInput. It
 * then compares the outputs and, for a submission, the request body and the contact handed on to
 * the code scene.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewModelImpl.h"
#include "NimbraPro/server/RequestLog.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace NimbraPro;
using PhoneOutput = PhoneEmailInputOutput;

namespace {

// Status and content type are the same for every body, so a failure in the submission rows comes
// from the body alone.
HttpResponse phoneReply(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

void setService(ServiceType type)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    service->key = serviceKey(type);
    ServicesConfiguration::shared().currentService = service;
}

CountryCodeModel dialEntry(const QString &iso, std::optional<int> code)
{
    CountryCodeModel entry;
    entry.iso = iso;
    entry.phonecode = code;
    return entry;
}

// Notes the contact with which the code scene is asked for and builds no screen. An empty
// codeScenes means that the flow did not move on.
class PhoneBuilders : public RoutingSceneBuilders
{
public:
    QStringList codeScenes;
    ViewController *verifyCode(NavigationController *, const QString &inputData, LanguageSelectionDelegate *) override
    {
        codeScenes << inputData;
        return nullptr;
    }
};

} // namespace

// The phone and e-mail input view model: dialling code, submission and its reply.
class PhoneEmailInputViewModelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Testing::VirtualClock> clock;
    FakeHttpClient http;
    FakeReachability reachability { true };
    // Optionals let init install each fake with emplace and let cleanup end it with reset at a
    // chosen moment.
    std::optional<ScopedInstall<HttpClient>> installHttp;
    std::optional<ScopedInstall<Reachability>> installReachability;
    PhoneBuilders builders;
    std::optional<ScopedInstall<RoutingSceneBuilders>> installBuilders;
    // Belongs to the test: made in init, passed to the router as a plain pointer and deleted in
    // cleanup.
    NavigationController *navigation = nullptr;
    QList<PhoneOutput> outputs;

    std::unique_ptr<PhoneEmailInputViewModelImpl> makeViewModel()
    {
        auto viewModel
            = std::make_unique<PhoneEmailInputViewModelImpl>(std::make_unique<PhoneEmailInputRouter>(navigation));
        viewModel->output = [this](const PhoneOutput &output) { outputs << output; };
        return viewModel;
    }

    // Moves the virtual clock on by 0.05 in five steps, so work queued during one step can still
    // run in a later one.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            clock->advance(0.01);
    }

private slots:
    void init()
    {
        // Comes first, so that the reset cannot wipe the values set below.
        resetKit();
        isConsentGiven = true; // what is sent here goes after the person's consent
        clock = std::make_unique<Testing::VirtualClock>();
        http.clear();
        installHttp.emplace(&http);
        installReachability.emplace(&reachability);
        builders.codeScenes.clear();
        installBuilders.emplace(&builders);
        navigation = new NavigationController;
        outputs.clear();
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-7");
        // PK is listed twice, first with 92 and then with 0. As selectedCountryGivesDialCode
        // expects 92, the later entry must not win.
        dialCodeCountries = { dialEntry("PK", 92), dialEntry("GB", 44), dialEntry("PK", 0) };
    }

    // The navigation goes while the fakes are still installed. These are then removed in the
    // reverse order of their installation, and the clock goes last.
    void cleanup()
    {
        delete navigation;
        installBuilders.reset();
        installReachability.reset();
        installHttp.reset();
        clock.reset();
    }

    // The selected country PK gives 92 at the start. Picking GB changes the dial code to 44 but
    // leaves selectedCountry at PK, so the two are kept apart.
    void selectedCountryGivesDialCode()
    {
        setService(ServiceType::phone);
        CountryModel pakistan;
        pakistan.isoCode = QStringLiteral("PK");
        selectedCountry = pakistan;
        auto viewModel = makeViewModel();
        viewModel->start();
        // Comparing the whole list fixes the order as well: the code view is set before the phone
        // layout is asked for.
        QCOMPARE(outputs, (QList<PhoneOutput> { PhoneOutput::setTheCodeView, PhoneOutput::phoneServiceUI }));
        QCOMPARE(viewModel->dialCode(), QStringLiteral("92"));
        viewModel->countryCodeSelected(dialEntry("GB", 44));
        QCOMPARE(viewModel->dialCode(), QStringLiteral("44"));
        QCOMPARE(selectedCountry->isoCode, QStringLiteral("PK"));
    }

    // ZZ is not in the dial code table, so there is no current country and the dial code falls
    // back to 1.
    void unknownCountryDialsOne()
    {
        setService(ServiceType::phone);
        CountryModel nowhere;
        nowhere.isoCode = QStringLiteral("ZZ");
        selectedCountry = nowhere;
        auto viewModel = makeViewModel();
        viewModel->start();
        QVERIFY(!viewModel->getCurrentCountry());
        QCOMPARE(viewModel->dialCode(), QStringLiteral("1"));
    }

    // PK is selected and in the table, yet with an e-mail service there is no current country.
    void emailHasNoCountry()
    {
        setService(ServiceType::emailVerify);
        CountryModel pakistan;
        pakistan.isoCode = QStringLiteral("PK");
        selectedCountry = pakistan;
        auto viewModel = makeViewModel();
        viewModel->start();
        QVERIFY(!viewModel->getCurrentCountry());
        QCOMPARE(outputs.last(), PhoneOutput::emailServiceUI);
    }

    // A reply is accepted only if its error field reads as false, as a boolean or as text. A
    // missing field fails just like error true or a body that is not JSON.
    void submission_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("phone accepted") << true << QByteArray(R"({"error": false})") << true;
        QTest::newRow("e-mail accepted, text") << false << QByteArray(R"({"error": "false"})") << true;
        QTest::newRow("error true") << true << QByteArray(R"({"error": true})") << false;
        QTest::newRow("no error") << false << QByteArray(R"({"ok": 1})") << false;
        QTest::newRow("not JSON") << true << QByteArray("<html/>") << false;
    }

    void submission()
    {
        QFETCH(bool, phone);
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        setService(phone ? ServiceType::phone : ServiceType::emailVerify);
        const QString value = phone ? QStringLiteral("+923001234567") : QStringLiteral("jane@example.org");
        http.enqueue(phoneReply(reply));
        auto viewModel = makeViewModel();
        viewModel->submitInput(value);
        settle();
        const QVariantMap body = QJsonDocument::fromJson(http.lastRequest().body).object().toVariantMap();
        QCOMPARE(body.value("request_id").toString(), encryptedId);
        // The contact lies one level down, under a key for its service: phone and phone_number, or
        // email_verify and email.
        if (phone)
            QCOMPARE(body.value("phone").toMap().value("phone_number").toString(), value);
        else
            QCOMPARE(body.value("email_verify").toMap().value("email").toString(), value);
        // The two results exclude each other: either the value reaches the code scene and no
        // output is raised, or no scene is asked for and smsNotSend is raised, for e-mail too.
        QCOMPARE(builders.codeScenes, accepted ? QStringList { value } : QStringList());
        QCOMPARE(outputs, accepted ? QList<PhoneOutput>() : QList<PhoneOutput> { PhoneOutput::smsNotSend });
    }

    // Without a connection no request goes out, which is why no reply is queued. The failure is
    // reported by the same output as a refused submission.
    void offlineSubmissionFails()
    {
        reachability.setReachable(false);
        setService(ServiceType::phone);
        auto viewModel = makeViewModel();
        viewModel->submitInput(QStringLiteral("+15550001111"));
        settle();
        QCOMPARE(http.requestCount(), 0);
        QCOMPARE(outputs, QList<PhoneOutput> { PhoneOutput::smsNotSend });
    }
};

QTEST_MAIN(PhoneEmailInputViewModelTest)
#include "tst_phoneemailinputviewmodel.moc"
