/*
 * Checks what resetVerificationState undoes when a verification ends and what it has to leave for
 * the host. fillVerificationState puts a verification in progress, from the realistic set-up and
 * values set by hand; the tests then tear down and look at globals, shared managers, pictures,
 * fonts, worker threads, the camera and sockets. Some of the effects come only after a delay, so
 * the tests for fonts, default pictures and idle workers move a virtual clock on by 2 before they
 * look. The fixture lives as long as the test object, the clock for one test.
 */
#include "FlowFixture.h"

#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/BundleImages.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/PollingManagerInternet.h"
#include "NimbraPro/server/SocketHelperVKQ.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"
#include "NimbraPro/server/SocketManagerNSServer.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"

#include <QFile>
#include <QFontDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

class TeardownTest : public QObject
{
    Q_OBJECT

private:
    FlowFixture fixture;
    // Held by pointer so that each test gets a new clock. Delayed work runs when a test calls
    // advance, not when real time passes.
    std::unique_ptr<VirtualClock> clock;

    // A verification in full swing: the realistic set-up applied and every value set.
    void fillVerificationState()
    {
        const QVariantMap reply = Sim::FlowScenarios::setupReply(Sim::FlowScenarios::realisticSetup()).toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        // A failing QVERIFY returns from this helper only. The calling test goes on with a state
        // that is filled in part, so the first failure reported is the one to look at.
        QVERIFY(parts);
        QVERIFY(SetupParser::applyListsPart(*parts));
        QVERIFY(!ServicesConfiguration::shared().allServices.empty());
        // These come after the set-up because its theme also writes the loader colour and would
        // overwrite the value.
        configuredLoaderColor = QStringLiteral("#111111");
        configuredLoaderTextColor = QColor("#222222");
        configuredThemeColor = QColor("#333333");
        ekycRedirect = QStringLiteral("https://web.example.test/flow");
        redirectURL = QStringLiteral("https://host.example.test/back");
        customLogoImage = QImage(2, 2, QImage::Format_ARGB32);
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedImage = QImage(4, 4, QImage::Format_RGB32);
        proof->croppedImage = QImage(2, 2, QImage::Format_RGB32);
        proof->selectedUrl = QUrl::fromLocalFile(QStringLiteral("/private/statement.pdf"));
        ServicesConfiguration::shared().selectedProofModel = proof;
        isFooterHidden = true;
        isLogsSocketEnabled = true;
        BehaviouralManager::shared().insideTheSDK = true;
        encryptedId = QStringLiteral("enc-1");
        isConsentGiven = true;
        CompletionConfiguration::shared().setRequestReceived();
        // Both pollers are left running, so that the teardown has timers to stop.
        PollingManager::shared().startPolling(10);
        PollingManagerInternet::shared().restartTimer();
    }

private slots:
    // Runs once before the first test. If it fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init()
    {
        // The clock has to be in place before the fixture is set up, so that timers started from
        // then on belong to this test's clock.
        clock = std::make_unique<VirtualClock>();
        fixture.setUp();
        QVERIFY2(fixture.setupLoaded, qPrintable(fixture.setupError));
        // The background of the theme replaces this one when the realistic set-up is applied,
        // which is why the first test expects #FAFBFC after the teardown and not #0A0B0C.
        applyAppSettings({ { "background_color", "#0A0B0C" } });
    }

    void cleanup() { clock.reset(); }

    void clearsTheVerificationAndKeepsTheRun()
    {
        fillVerificationState();
        const QVariantMap payload = CompletionConfiguration::shared().completionDictionaryData;
        const QString api = apiBaseURL;
        const QString app = appApiV2BaseURL;
        // The two layers of colour part ways at a teardown: the configured primary colour is
        // cleared, the one in use has to stay as it was.
        const std::optional<QColor> effectivePrimary = primaryButtonBackgroundColor;
        // If no timer ran at this point, finding none after the teardown would prove nothing.
        QVERIFY(PollingManager::shared().apiPollingTimer);
        // QImage's cacheKey identifies the picture's data. The same key later would mean that the
        // picture came from the cache, another key that it was drawn anew.
        const QImage drawn = BundleImages::image(QStringLiteral("remove"), QSizeF(24, 24), 3.0);
        QVERIFY(!drawn.isNull());

        resetVerificationState();

        // Cleared.
        QVERIFY(ServicesConfiguration::shared().allServices.empty());
        QVERIFY(!ServicesConfiguration::shared().currentService);
        QVERIFY(!ServicesConfiguration::shared().selectedProofModel);
        QVERIFY(!configuredLoaderColor);
        QVERIFY(!configuredLoaderTextColor);
        // Eleven colours of the theme. The configured background is left out on purpose: it
        // belongs to the values that are kept, further down.
        for (const std::optional<QColor> *colour :
            { &configuredPrimaryButtonBackgroundColor, &configuredPrimaryButtonTextColor,
                &configuredPrimaryButtonBorderColor, &configuredSecondaryButtonTextColor,
                &configuredSecondaryButtonBorderColor, &configuredSecondaryButtonBackgroundColor,
                &configuredHeaderBackgroundColor, &configuredFooterBackgroundColor, &configuredPrimaryHeadingColor,
                &configuredSecondaryHeadingColor, &configuredNormalTextColor })
            QVERIFY(!colour->has_value());
        QCOMPARE(selectedCountryCode, QString());
        QCOMPARE(languageCode, QString());
        QCOMPARE(ekycRedirect, QString());
        QCOMPARE(redirectURL, QString());
        // The kit's pictures drawn at its screens' sizes are drawn again when next asked for.
        QVERIFY(BundleImages::image(QStringLiteral("remove"), QSizeF(24, 24), 3.0).cacheKey() != drawn.cacheKey());
        QVERIFY(!isLogsSocketEnabled);
        QVERIFY(!BehaviouralManager::shared().insideTheSDK);
        QVERIFY(!customLogoSVG);
        QVERIFY(!customLogoImage);
        QVERIFY(!isFooterHidden);
        QVERIFY(!selectedCountry);
        QVERIFY(storedRequestObject.isEmpty());
        QVERIFY(PhraseManager::shared().phrasesArray.empty());
        QVERIFY(!PollingManager::shared().isPollingStart);
        QVERIFY(!PollingManager::shared().apiPollingTimer);
        QVERIFY(!PollingManager::shared().statusResponseShownTimer);
        QVERIFY(!PollingManager::shared().isResultScreenShownToUser());
        QVERIFY(!PollingManagerInternet::shared().internetPollingTimer);

        // Kept: what the host configured for the run, what the host is about to receive and
        // what the cancellation after the teardown needs.
        QCOMPARE(configuredBackgroundColor, std::optional<QColor>(QColor("#FAFBFC"))); // the theme's, as applied
        QCOMPARE(configuredThemeColor, std::optional<QColor>(QColor("#333333")));
        QCOMPARE(primaryButtonBackgroundColor, effectivePrimary);
        QCOMPARE(clientId, QString(FlowFixture::ClientId));
        QCOMPARE(secretKey, QString(FlowFixture::SecretKey));
        QCOMPARE(encryptedId, QString("enc-1"));
        QCOMPARE(apiBaseURL, api);
        QCOMPARE(appApiV2BaseURL, app);
        QCOMPARE(requestReference, QString("flow-start-reference"));
        QCOMPARE(CompletionConfiguration::shared().completionDictionaryData, payload);
        QVERIFY(isConsentGiven);
        QVERIFY(whiteLabelSolutionEnabled);
        // The lists stay although the phrases and the selected country are gone.
        QCOMPARE(supportedLanguages.size(), size_t(3));
        QCOMPARE(allowedCountries.size(), size_t(6));

        // Nothing keeps running on the clock.
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        // Counted once things are quiet, so that a request already under way at the teardown is
        // not taken for a new one.
        const int statusPolls = fixture.endpoints->requests(Sim::ServiceEndpoints::Endpoint::VerificationStatus).size();
        // Well beyond the 10 that startPolling was given, so a timer left alive would have had the
        // time to send another request.
        clock->advance(30);
        QVERIFY(NimbraPro::Testing::waitForQuiet());
        QCOMPARE(fixture.endpoints->requests(Sim::ServiceEndpoints::Endpoint::VerificationStatus).size(), statusPolls);
    }

    void dropsTheKitsPicturesAndFontsOnceItsWindowsAreGone()
    {
        registerBundleFonts();
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Exo")));
        AppAssetsConfiguration::loadDefaultImages();
        const QImage drawn = removeImage.value();
        // Slots held in groups are cleared along a path of their own as far as a reader can tell
        // from outside, so one of them is checked beside the single slot.
        const QImage drawnInGroup = passportImages.at(0).value();
        QVERIFY(!drawn.isNull() && !drawnInGroup.isNull());
        const QImage given(4, 4, QImage::Format_ARGB32);
        // A given picture sits in the same kind of slot as the drawn ones, but the kit could not
        // draw it again. It must come through the teardown with its key unchanged.
        hintImage = ImageSlot(given);

        resetVerificationState();
        // The fonts and pictures are looked at only after the clock has moved, since their removal
        // is not part of the call above.
        clock->advance(2);

        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Exo")));
        // Drawn again when read: the picture the verification drew is gone.
        const QImage redrawn = removeImage.value();
        QVERIFY(!redrawn.isNull());
        QVERIFY(redrawn.cacheKey() != drawn.cacheKey());
        QVERIFY(passportImages.at(0).value().cacheKey() != drawnInGroup.cacheKey());
        QCOMPARE(hintImage.value().cacheKey(), given.cacheKey());

        // The next verification has them again.
        registerBundleFonts();
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Exo")));
        AppAssetsConfiguration::loadDefaultImages();
    }

    void keepsTheFontsOfAVerificationStartedMeanwhile()
    {
        registerBundleFonts();
        resetVerificationState();
        // The order is the point here: the teardown has left the removal of the fonts pending, and
        // this registration must keep it from taking the fonts away when the clock reaches it.
        registerBundleFonts();
        clock->advance(2);
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Exo")));
    }

    void leavesTheHostsOwnRegistrationOfTheSameFont_data()
    {
        QTest::addColumn<bool>("hostFirst");
        // An empty text stands for a copy on disk. The test makes that copy itself, because its
        // temporary folder does not exist yet when the rows are built.
        QTest::addColumn<QString>("hostFile");
        const QString resource = QStringLiteral(":/nimbra/fonts/Exo-500.ttf");
        QTest::newRow("host before the kit, same resource") << true << resource;
        QTest::newRow("host after the kit, same resource") << false << resource;
        QTest::newRow("host before the kit, copy on disk") << true << QString();
        QTest::newRow("host after the kit, copy on disk") << false << QString();
    }

    void leavesTheHostsOwnRegistrationOfTheSameFont()
    {
        QFETCH(bool, hostFirst);
        QFETCH(QString, hostFile);
        // Declared before the guard further down, so it is destroyed after it: the font is
        // unregistered first and its file deleted last.
        QTemporaryDir folder;
        if (hostFile.isEmpty()) {
            hostFile = folder.filePath(QStringLiteral("Exo-500.ttf"));
            QVERIFY(QFile::copy(QStringLiteral(":/nimbra/fonts/Exo-500.ttf"), hostFile));
        }
        // The kit's fonts left with an earlier teardown.
        resetVerificationState();
        clock->advance(2);
        // Confirms the starting point. With Exo still registered, "host first" would not really be
        // first.
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Exo")));
        int hostId = -1;
        if (hostFirst)
            hostId = QFontDatabase::addApplicationFont(hostFile);
        registerBundleFonts();
        if (!hostFirst)
            hostId = QFontDatabase::addApplicationFont(hostFile);
        // addApplicationFont returns -1 when it fails.
        QVERIFY(hostId >= 0);
        // Runs on every way out, a failed check included. It takes the host's font away and
        // registers the kit's again, so that the next row does not inherit the host's
        // registration.
        const auto removeHostFont = qScopeGuard([hostId] {
            QFontDatabase::removeApplicationFont(hostId);
            registerBundleFonts();
        });
        const QStringList hostFamilies = QFontDatabase::applicationFontFamilies(hostId);
        QVERIFY(hostFamilies.contains(QStringLiteral("Exo")));

        resetVerificationState();
        clock->advance(2);

        // Asked first, before anything reads the whole database again.
        QCOMPARE(QFontDatabase::applicationFontFamilies(hostId), hostFamilies);
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Exo")));
        // The kit's other weights were its own and are gone; the host's weight stays.
        QCOMPARE(QFontDatabase::styles(QStringLiteral("Exo")), QStringList { QStringLiteral("Medium") });
    }

    void endsTheKitsIdleWorkers()
    {
        // Atomic because the worker writes it while this thread owns it.
        std::atomic<QThread *> ranOn = nullptr;
        Background::start([&ranOn] { ranOn = QThread::currentThread(); });
        QVERIFY(Background::waitUntilIdle(10000));
        // A job can be finished a moment before its thread is counted as idle, so the count is
        // polled until it reaches 0.
        QTRY_COMPARE(Background::pool().activeThreadCount(), 0);
        // A QPointer turns null when the QThread object is deleted, so the end of the worker can
        // be seen without touching a dangling pointer.
        const QPointer<QThread> worker = ranOn.load();
        // The idle worker must still exist here, or the check after the teardown would pass
        // without the teardown having done anything.
        QVERIFY(worker);

        resetVerificationState();
        clock->advance(2);

        QVERIFY(!worker);
        // The pool works on afterwards.
        bool ranAgain = false;
        Background::start([&ranAgain] { ranAgain = true; });
        // Waiting also matters for the captured reference: the job has to be done with ranAgain
        // before it is read and goes out of scope.
        QVERIFY(Background::waitUntilIdle(10000));
        QVERIFY(ranAgain);
    }

    void releasesTheCameraAndSavesTheSettings()
    {
        Testing::TemporaryDefaults defaults;
        CameraSource::installFactory([] { return std::make_unique<SyntheticCameraSource>(); });
        // A running session gives the teardown a source to release.
        CameraSession::shared().configure(CameraConfiguration::back()).start();
        UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("LastScreen"));

        resetVerificationState();

        QVERIFY(!CameraSession::shared().source());
        // Reads the file itself. Asking UserDefaults would also succeed if the value were still
        // only in memory.
        QFile file(defaults.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("screenName=LastScreen"));
        // An empty factory takes the synthetic camera out again for the tests that follow.
        CameraSource::installFactory({});
    }

    void socketsCloseAsTheyStand_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("connected, online") << true << true;
        QTest::newRow("connected, offline") << true << false;
        QTest::newRow("not connected") << false << true;
    }

    void socketsCloseAsTheyStand()
    {
        QFETCH(bool, connected);
        QFETCH(bool, reachable);
        // Has to exist before the first connect, so that the sockets made below are fakes that the
        // test can open and question.
        FakeWebSocketClient::Factory factory;
        ServiceSettings &settings = ServiceSettings::shared();
        const QString host = QStringLiteral("ws://127.0.0.1:9");
        for (const char *key :
            { ServiceSettings::MainSocketHost, ServiceSettings::FrameServerHost, ServiceSettings::AutoCaptureHost })
            QVERIFY(settings.setValue(QLatin1String(key), host));

        SocketHelper::shared().connect();
        // last() gives only the newest socket, so it is read straight after each connect.
        FakeWebSocketClient *main = factory.last();
        QVERIFY(main);
        SocketManagerNSServer &frames = SocketManagerNSServer::shared();
        frames.connect();
        FakeWebSocketClient *frameSocket = factory.last();
        SocketManagerAutoCapture &autoCapture = SocketManagerAutoCapture::shared();
        // The address depends on the kind of service and is chosen before connecting.
        autoCapture.setSocketURL(ServiceType::face);
        autoCapture.connect();
        FakeWebSocketClient *captureSocket = factory.last();
        // Had one of the connects made no socket, last() would have returned the previous one
        // again.
        QVERIFY(frameSocket != main && captureSocket != frameSocket);
        if (connected) {
            main->open();
            frameSocket->open();
            captureSocket->open();
            QVERIFY(frames.isConnected && autoCapture.isConnected);
        }
        // Marks a transfer in progress, so that it shows which of the two values the teardown
        // resets.
        frames.countInt = 12;
        frames.frameSendingStart = true;
        fixture.reachability.setReachable(reachable);

        resetVerificationState();

        // 1000 is the WebSocket code for a normal closure. The main socket gets it exactly once in
        // each row, even when it was never opened or the network is away.
        QCOMPARE(main->disconnectCodes(), QList<quint16> { 1000 });
        QCOMPARE(frames.countInt, qint64(0));
        // The flag falls only with a socket that was open. In the row without a connection it
        // stays true, although the count above is back at 0.
        QCOMPARE(frames.frameSendingStart, !connected);
        QCOMPARE(frameSocket->forceDisconnectCount(), connected ? 1 : 0);
        // The capture socket also depends on the network: connected and online gives 1, connected
        // but offline 0. The frame socket above is closed in both cases.
        QCOMPARE(captureSocket->forceDisconnectCount(), connected && reachable ? 1 : 0);
    }
};

QTEST_MAIN(TeardownTest)
#include "tst_teardown.moc"
