#include "windowed/WindowedTest.h"

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/FakeWebSocketClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

// The kit's window on a desktop, under a real window manager: it opens over the host's window
// (transient for it, centred on it), and the window manager's close asks the cancel question
// over whatever step shows; the question's Cancel keeps the verification, its Confirm ends it
// with one cancel payload for the host. Over "Something went wrong" it does what the OK does.
class KitWindowTest : public KitScreenTest
{
    Q_OBJECT

    TemporaryDefaults defaults;
    std::unique_ptr<FakeWebSocketClient::Factory> sockets;

    // Waits, with the events pumped and the kit's clock moving, until `condition` holds.
    bool waitFor(const std::function<bool()> &condition, int ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > ms)
                return false;
            X11Input::pump(20);
        }
        return true;
    }

    static AlertController *question()
    {
        auto *alert = AlertController::topmost();
        return alert && alert->title() == QLatin1String("Cancel Verification") && alert->isVisible() ? alert : nullptr;
    }

    // The window that `window` is transient for on the display, as the window manager reads it.
    static WId transientFor(QWidget *window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_TRANSIENT_FOR") });
        if (!xprop.waitForFinished(10000))
            return 0;
        // "WM_TRANSIENT_FOR(WINDOW): window id # 0x1a00003"
        const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
        const qsizetype hash = text.indexOf(QLatin1String("# "));
        return hash < 0 ? 0 : WId(text.mid(hash + 2).trimmed().toULongLong(nullptr, 16));
    }

    // The window manager's close of the active window (openbox binds it to Alt+F4).
    // Alt+F4 to the window manager, which asks the window to close. A busy window manager may
    // not have taken the window's focus yet and drop the key: it is pressed again until the
    // window has been asked, as a person would.
    bool closeFromWindowManager(QWidget *kitWindow)
    {
        struct CloseCounter : QObject
        {
            int asked = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Close)
                    ++asked;
                return false;
            }
        } counter;
        kitWindow->installEventFilter(&counter);
        bool sent = false;
        for (int attempt = 0; attempt < 3 && counter.asked == 0; ++attempt)
            sent = showActive(kitWindow) && X11Input::key(QStringLiteral("alt+F4"))
                && waitFor([&] { return counter.asked > 0; }, 3000);
        kitWindow->removeEventFilter(&counter);
        return sent && counter.asked > 0;
    }

    // A host window on show and active, and a face verification started from it in `direction`;
    // its payloads go to `payloads`. The kit's window once it shows.
    QPointer<ViewController> startOverHost(
        QWidget &host, Nimbra &nimbra, const QString &reference, const QString &direction, QList<QVariantMap> &payloads)
    {
        host.setWindowTitle(QStringLiteral("Host"));
        host.resize(700, 900);
        host.move(40, 40);
        host.show();
        if (!showActive(&host))
            return nullptr;
        nimbra.nimbraProVerification({ { "reference", reference }, { "country", "GB" }, { "face", QVariantMap() } },
            { { "auth_type", "basic_auth" }, { "client_id", "client-1" }, { "secret_key", "secret-1234567" } }, &host,
            std::nullopt, [&payloads](const QVariantMap &payload) { payloads.append(payload); });
        useLanguageOfDirection(direction);
        QPointer<ViewController> kit = ViewController::kitWindowRootViewController();
        if (!kit || !QTest::qWaitForWindowExposed(kit))
            return nullptr;
        return kit;
    }

private slots:
    void init()
    {
        setUpKit();
        sockets = std::make_unique<FakeWebSocketClient::Factory>();
        // Time moves on as the events are handled: the kit's transitions and alerts finish.
        X11Input::setIdle([this] { clock->advance(0.01); });
    }

    void cleanup()
    {
        X11Input::setIdle({});
        tearDownKit();
        sockets.reset();
    }

    void closeAsksAndEndsOnce_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("covered");
        QTest::newRow("left to right, over the loader") << QStringLiteral("left") << false;
        QTest::newRow("right to left, over the loader") << QStringLiteral("right") << false;
        QTest::newRow("left to right, over a presented step") << QStringLiteral("left") << true;
    }

    void closeAsksAndEndsOnce()
    {
        QFETCH(QString, direction);
        QFETCH(bool, covered);
        QWidget host;
        QList<QVariantMap> payloads;
        Nimbra nimbra;
        QPointer<ViewController> kit = startOverHost(host, nimbra, QStringLiteral("ref-window"), direction, payloads);
        QVERIFY(kit);

        // Over the host's window: the window manager keeps it with the host's (transient for it
        // on the display), centred on it.
        QCOMPARE(kit->windowHandle()->transientParent(), host.windowHandle());
        QCOMPARE(transientFor(kit), host.winId());
        QVERIFY(waitFor(
            [&] { return (kit->frameGeometry().center() - host.frameGeometry().center()).manhattanLength() < 40; }));

        // A step presented over the flow (the consent comes so) covers the loader.
        if (covered) {
            auto *navigation = qobject_cast<NavigationController *>(kit->presentedViewController());
            QVERIFY(navigation);
            navigation->present(new ViewController, false);
        }

        // Closed and kept: the question's Cancel.
        QVERIFY2(closeFromWindowManager(kit), qPrintable(X11Input::lastError()));
        QVERIFY(waitFor([] { return question() != nullptr; }));
        X11Input::picture(kit, QStringLiteral("kitwindow-question-%1%2").arg(direction, covered ? "-covered" : ""));
        QVERIFY(X11Input::click(question()->button(QStringLiteral("Cancel"))));
        QVERIFY(waitFor([] { return question() == nullptr; }));
        X11Input::pump(300);
        QVERIFY(kit && kit->isVisible());
        QVERIFY(payloads.isEmpty());

        // Closed and confirmed: the kit ends, and the host hears of it once.
        QVERIFY2(closeFromWindowManager(kit), qPrintable(X11Input::lastError()));
        QVERIFY(waitFor([] { return question() != nullptr; }));
        QVERIFY(X11Input::click(question()->button(QStringLiteral("Confirm"))));
        QVERIFY(waitFor([&] { return !payloads.isEmpty() && (!kit || !kit->isVisible()); }));
        X11Input::pump(500);
        QCOMPARE(payloads.size(), 1);
        QCOMPARE(payloads.first().value("event").toString(), QStringLiteral("verification.cancelled"));
        QCOMPARE(payloads.first().value("reference").toString(), QStringLiteral("ref-window"));
    }

    // The creation's reply cannot be used: "Something went wrong" shows over the loader. The
    // window manager's close does what its OK does: the kit ends, and the host hears once of the
    // error. The service named no verification, so no cancellation goes.
    void closeOverSomethingWentWrongEndsAsItsOK_data() { addDirectionRows(); }
    void closeOverSomethingWentWrongEndsAsItsOK()
    {
        QFETCH(QString, direction);
        QWidget host;
        QList<QVariantMap> payloads;
        Nimbra nimbra;
        QPointer<ViewController> kit = startOverHost(host, nimbra, QStringLiteral("ref-error"), direction, payloads);
        QVERIFY(kit);
        const auto creation = [this] {
            for (int index = 0; index < http.pendingCount(); ++index) {
                const HttpRequest request = http.pendingRequest(index);
                if (request.method == "POST" && request.url.path() == "/")
                    return index;
            }
            return -1;
        };
        QVERIFY(waitFor([&] { return creation() >= 0; }));
        QVERIFY(http.respond(HttpResponse::reply(200, R"({"error": false, "message": "Received"})",
                                 { { "Content-Type", "application/json" } }),
            creation()));
        const auto wentWrong = [] {
            AlertController *alert = AlertController::topmost();
            return alert && alert->isVisible()
                && alert->message() == QLatin1String("Something went wrong, please try again.");
        };
        QVERIFY(waitFor(wentWrong));
        X11Input::picture(kit, QStringLiteral("kitwindow-went-wrong-%1").arg(direction));

        QVERIFY2(closeFromWindowManager(kit), qPrintable(X11Input::lastError()));
        QVERIFY(waitFor([&] { return !payloads.isEmpty() && (!kit || !kit->isVisible()); }));
        X11Input::pump(500);
        QVERIFY(!question());
        QCOMPARE(payloads.size(), 1);
        QCOMPARE(payloads.first().value("event").toString(), QStringLiteral("verification.error"));
        QCOMPARE(payloads.first().value("reference").toString(), QStringLiteral("ref-error"));
        for (const HttpRequest &request : http.requests())
            QVERIFY2(!request.url.path().endsWith(QLatin1String("user_consent")), qPrintable(request.url.toString()));
    }

    // The result, presented over the flow, sends the proofs; the person closes the window, and
    // while the question shows the service refuses the upload. The kit ends with the question
    // and the result, never a blank window, and the host hears once that the service failed.
    void refusedUploadUnderTheCloseQuestionEndsTheKit_data() { addDirectionRows(); }
    void refusedUploadUnderTheCloseQuestionEndsTheKit()
    {
        QFETCH(QString, direction);
        QWidget host;
        QList<QVariantMap> payloads;
        Nimbra nimbra;
        QPointer<ViewController> kit = startOverHost(host, nimbra, QStringLiteral("ref-result"), direction, payloads);
        QVERIFY(kit);
        auto *navigation = qobject_cast<NavigationController *>(kit->presentedViewController());
        QVERIFY(navigation);

        // A face service whose proof is taken, as the proof preview leaves it.
        isConsentGiven = true;
        encryptedId = QStringLiteral("enc-window");
        auto face = std::make_shared<ServiceModel>();
        face->key = QStringLiteral("face");
        face->service = ServiceType::face;
        face->rawDataObject = QVariantMap { { "proof", QStringLiteral("data:image/png;base64,AAAA") },
            { "proof_upload_method", "auto" } };
        ServicesConfiguration::shared().allServices = { face };
        ServicesConfiguration::shared().currentService = face;
        QPointer<ViewController> result
            = ResultBuilder::build(navigation, QString(), nullptr, false, std::nullopt, nullptr, nullptr);
        navigation->present(result, false);
        const auto uploadPending = [this] {
            for (int index = 0; index < http.pendingCount(); ++index) {
                const HttpRequest request = http.pendingRequest(index);
                if (request.method == "POST" && request.url.path() == "/" && request.body.contains("request_id"))
                    return index;
            }
            return -1;
        };
        QVERIFY(waitFor([&] { return uploadPending() >= 0; }));

        QVERIFY2(closeFromWindowManager(kit), qPrintable(X11Input::lastError()));
        QVERIFY(waitFor([] { return question() != nullptr; }));
        QCOMPARE(question()->presentingViewController(), result.data());
        X11Input::picture(kit, QStringLiteral("kitwindow-result-question-%1").arg(direction));
        QVERIFY(http.respond(HttpResponse::reply(500, "{\"error\": true}", { { "Content-Type", "application/json" } }),
            uploadPending()));
        QVERIFY(waitFor([&] { return !payloads.isEmpty(); }));
        X11Input::pump(500);
        QVERIFY(!result);
        QVERIFY(!kit || !kit->isVisible());
        QVERIFY(!question());
        QCOMPARE(payloads.size(), 1);
        QCOMPARE(payloads.first().value("event").toString(), QStringLiteral("verification.error"));
        QCOMPARE(payloads.first().value("reference").toString(), QStringLiteral("ref-result"));
    }
};

NIMBRA_WINDOW_MANAGER_TEST_MAIN(KitWindowTest)
#include "tst_kitwindow.moc"
