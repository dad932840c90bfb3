#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/FakeHttpClient.h"
#include "NimbraPro/platform/FakeReachability.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/scenes/contact/MFAHelpViewController.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// The input screen: live check, blanks, length limit, submission and its failure.
class PhoneEmailInputScreenTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VirtualClock> clock;
    FakeHttpClient http;
    FakeReachability reachability { true };
    std::optional<ScopedInstall<HttpClient>> installHttp;
    std::optional<ScopedInstall<Reachability>> installReachability;
    std::unique_ptr<KitWindow> window;
    QPointer<PhoneEmailInputViewController> screen;

    void settle()
    {
        for (int i = 0; i < 5; ++i)
            clock->advance(0.01);
    }

    void open(ServiceType type)
    {
        auto service = std::make_shared<ServiceModel>();
        service->service = type;
        service->key = serviceKey(type);
        service->length = 4;
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
        window = std::make_unique<KitWindow>();
        screen = static_cast<PhoneEmailInputViewController *>(PhoneEmailInputBuilder::build(window->navigation()));
        window->navigation()->pushViewController(screen, false);
        settle();
        QVERIFY(screen);
    }

    void typeText(const QString &text)
    {
        TextField *field = screen->inputField();
        field->replaceAsUser({ int(field->text().size()), 0 }, text);
    }

private slots:
    void init()
    {
        resetKit();
        clock = std::make_unique<VirtualClock>();
        http.clear();
        installHttp.emplace(&http);
        installReachability.emplace(&reachability);
        RequestLog::shared().setTransport([](const QJsonObject &) {});
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        CountryCodeModel pakistan;
        pakistan.iso = QStringLiteral("PK");
        pakistan.phonecode = 92;
        dialCodeCountries = { pakistan };
        CountryModel selected;
        selected.isoCode = QStringLiteral("PK");
        selectedCountry = selected;
    }

    void cleanup()
    {
        window.reset();
        closeKitWindows();
        installReachability.reset();
        installHttp.reset();
        clock.reset();
    }

    void phoneEntry()
    {
        open(ServiceType::phone);
        QVERIFY(!screen->countryCodeView()->isHidden());
        QCOMPARE(screen->countryCodeLabel()->text(), QStringLiteral("+92"));
        typeText(QStringLiteral("30012"));
        QVERIFY(!screen->continueButton()->isEnabled());
        typeText(QStringLiteral("3"));
        QVERIFY(screen->continueButton()->isEnabled());
        // Blanks never get in; a paste over the limit is refused whole.
        typeText(QStringLiteral(" 45 67"));
        QVERIFY(!screen->inputField()->text().contains(QLatin1Char(' ')));
        screen->inputField()->setText(QStringLiteral("3001234567"));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("3001234567"));
        typeText(QString(70, QLatin1Char('1')));
        QCOMPARE(screen->inputField()->text(), QStringLiteral("3001234567"));
        http.enqueue(HttpResponse::reply(200, R"({"error": true})", { { "Content-Type", "application/json" } }));
        screen->sendCode();
        QCOMPARE(screen->inputString(), QStringLiteral("+923001234567"));
        settle();
        QVERIFY(!screen->wrongView()->isHidden());
        QVERIFY(screen->isEnabled());
        const QVariantMap body = QJsonDocument::fromJson(http.lastRequest().body).object().toVariantMap();
        QCOMPARE(body.value("phone").toMap().value("phone_number").toString(), QStringLiteral("+923001234567"));
    }

    void emailEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("two letters") << "jane@example.io" << true;
        QTest::newRow("one letter") << "jane@example.i" << false;
        QTest::newRow("no dot") << "jane@example" << false;
        QTest::newRow("blanks removed") << "ja ne@exam ple.io" << true;
    }

    void emailEntry()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        open(ServiceType::emailVerify);
        QVERIFY(screen->countryCodeView()->isHidden());
        typeText(text);
        QCOMPARE(screen->inputField()->text(), QString(text).remove(QLatin1Char(' ')));
        QCOMPARE(screen->continueButton()->isEnabled(), enabled);
    }

    void emailLimit()
    {
        open(ServiceType::emailVerify);
        typeText(QString(128, QLatin1Char('a')));
        QCOMPARE(screen->inputField()->text().size(), 128);
        typeText(QStringLiteral("b"));
        QCOMPARE(screen->inputField()->text().size(), 128);
    }

    void hintOpensSheetBeforeCode()
    {
        open(ServiceType::phone);
        screen->buttonHintAction();
        settle();
        auto *sheet = qobject_cast<MFAHelpViewController *>(window->navigation()->presentedViewController());
        QVERIFY(sheet);
        QVERIFY(!sheet->postSendCode());
        QVERIFY(!sheet->optionView(3)->isHidden());
        QVERIFY(sheet->subHeaderLabel()->isHidden());
    }
};

QTEST_MAIN(PhoneEmailInputScreenTest)
#include "tst_phoneemailinputscreen.moc"
