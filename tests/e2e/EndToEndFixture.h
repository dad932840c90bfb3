#pragma once

#include "NimbraPro/Nimbra.h"
#include "NimbraPro/SceneBuilders.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/HttpClient.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/QtHttpClient.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/StepperView.h"
#include "server/ServerFixture.h"
#include "simulator/FlowScenarios.h"
#include "support/KitWindow.h"
#include "support/PlaceholderSceneViewController.h"

#include <QAbstractButton>
#include <QHostAddress>
#include <QJsonArray>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

// The kit's HTTP client, counting the requests whose completion has not run yet. The runs
// stay on loopback: a request to any other host (the result screen's keep-alive, pictures a
// questionnaire names) fails at once as an unknown host would, instead of waiting for a
// real name lookup.
class CountingHttpClient final : public NimbraPro::HttpClient
{
public:
    NimbraPro::HttpTaskHandle send(
        const NimbraPro::HttpRequest &request, Completion completion, UploadProgress uploadProgress = {}) override
    {
        const QString host = request.url.host();
        if (!QHostAddress(host).isLoopback() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
            auto task
                = std::make_shared<NimbraPro::HttpTask>(request, std::move(completion), std::move(uploadProgress));
            task->finish(NimbraPro::HttpResponse::failure(NimbraPro::HttpResponse::Error::ConnectionFailed,
                             QStringLiteral("Host %1 not found").arg(host)),
                NimbraPro::HttpTask::Delivery::NextTurn);
            return task;
        }
        ++*m_inFlight;
        const QString target = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.toString();
        m_targets->append(target);
        return m_client.send(
            request,
            [inFlight = m_inFlight, targets = m_targets, ended = m_ended, target, path = request.url.path(),
                completion = std::move(completion)](const NimbraPro::HttpResponse &response) {
                --*inFlight;
                targets->removeOne(target);
                if (*ended)
                    (*ended)(path, response);
                if (completion)
                    completion(response);
            },
            std::move(uploadProgress));
    }
    // Told of each request's outcome (the address's path and the response) as its completion
    // is about to run: the moment a test looks at what the other side had then.
    void setEnded(std::function<void(const QString &, const NimbraPro::HttpResponse &)> ended)
    {
        *m_ended = std::move(ended);
    }
    // The pauses after replies refused as too large are the kit's client's, as without the count.
    void forgetRefusedSizes() override { m_client.forgetRefusedSizes(); }
    int inFlight() const { return *m_inFlight; }
    // "METHOD url" of the requests out, for a run that waits too long.
    QStringList targetsInFlight() const { return *m_targets; }

private:
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    std::shared_ptr<QStringList> m_targets = std::make_shared<QStringList>();
    std::shared_ptr<std::function<void(const QString &, const NimbraPro::HttpResponse &)>> m_ended
        = std::make_shared<std::function<void(const QString &, const NimbraPro::HttpResponse &)>>();
    NimbraPro::QtHttpClient m_client;
};

// A host that runs a whole verification through the public entry against the in-process
// simulator, on a virtual clock. The test plays the user on the screens the kit shows and
// reads what the simulator received and what the host was told.
//
// Virtual time moves only while no reply is on its way over loopback (every request the kit
// has out is one the simulator holds back on purpose) and no camera frame or worker task is
// under way, so a run does not depend on how fast the machine is: the simulator's delays run
// on the virtual clock too.
class EndToEndFixture : public ServerFixture
{
public:
    static constexpr const char *ClientId = "client-e2e";
    static constexpr const char *SecretKey = "secret-e2e-key";
    // The host's reference, which the service's set-up echoes.
    static constexpr const char *Reference = "e2e-reference";

    // Call at the start of every test: a working service whose set-up is `setup` ("data").
    void setUp(const QJsonObject &setup)
    {
        ServerFixture::setUp();
        clock = std::make_unique<NimbraPro::Testing::VirtualClock>();
        simulator.setDelayRunner([](int delayMs, std::function<void()> task) {
            NimbraPro::MainQueue::asyncAfter(delayMs / 1000.0, std::move(task));
        });
        http = std::make_unique<CountingHttpClient>();
        NimbraPro::HttpClient::install(http.get());
        defaults = std::make_unique<NimbraPro::Testing::TemporaryDefaults>();
        NimbraPro::SceneBuilders::installAsDefaults();
        NimbraPro::SocketHelper::shared();
        NimbraPro::RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
        endpoints->setEncryptedId(QLatin1String(NimbraPro::Sim::FlowScenarios::EncryptedId));
        endpoints->setSetup(setup);
        // The consent call carries the host's bearer token (none here): any is taken.
        endpoints->setCredentials(QString(), QString(), QString());
        completions = std::make_shared<QList<QVariantMap>>();
        screensSeen.clear();
    }

    // Call at the end of every test.
    void tearDown()
    {
        endpoints->clearScripts();
        nimbra.reset();
        NimbraPro::Testing::closeKitWindows();
        host.reset();
        NimbraPro::HttpClient::install(nullptr);
        http.reset();
        simulator.setDelayRunner({});
        defaults.reset();
        clock.reset();
        ServerFixture::tearDown();
    }

    // The host's call, as a host makes it.
    void start(const QVariantMap &request)
    {
        host = std::make_unique<QWidget>();
        nimbra = std::make_unique<NimbraPro::Nimbra>();
        auto list = completions;
        nimbra->nimbraProVerification(request,
            { { "auth_type", "basic_auth" }, { "client_id", QLatin1String(ClientId) },
                { "secret_key", QLatin1String(SecretKey) } },
            host.get(), std::nullopt, [list](const QVariantMap &payload) { list->append(payload); });
    }

    // The screen on top of the kit's window, alerts and presented sheets included.
    static NimbraPro::ViewController *top()
    {
        NimbraPro::ViewController *window = NimbraPro::ViewController::kitWindowRootViewController();
        NimbraPro::ViewController *shown = window ? NimbraPro::topMostViewController(window) : nullptr;
        return shown == window ? nullptr : shown;
    }

    static bool appeared(NimbraPro::ViewController *screen)
    {
        return screen && screen->appearanceState() == NimbraPro::ViewController::AppearanceState::Appeared;
    }

    // The loaders animate many frames a second, and a frame of the whole window costs far
    // more than the rest of a step: while time passes the kit's window does not paint; it
    // paints once, when the pause ends. Nothing of the runs depends on painting.
    class PaintPause
    {
    public:
        PaintPause()
            : m_window(NimbraPro::ViewController::kitWindowRootViewController())
        {
            m_paused = m_window && m_window->updatesEnabled();
            if (m_paused)
                m_window->setUpdatesEnabled(false);
        }
        ~PaintPause()
        {
            if (m_paused && m_window)
                m_window->setUpdatesEnabled(true);
        }
        PaintPause(const PaintPause &) = delete;
        PaintPause &operator=(const PaintPause &) = delete;

    private:
        QPointer<QWidget> m_window;
        bool m_paused = false;
    };

    // Whether a reply is on its way: the kit waits for more replies than the simulator holds.
    bool networkBusy() { return http && http->inFlight() > simulator.httpServer().heldCount(); }

    // Runs what is due now and lets every reply on its way arrive and every worker finish,
    // without moving time.
    bool settle()
    {
        if (NimbraPro::Testing::settle([this] { return networkBusy(); }, 30000))
            return true;
        qWarning("still busy: %d requests out (%s), %d held, workers %s", http ? http->inFlight() : 0,
            http ? qPrintable(http->targetsInFlight().join(QLatin1String(", "))) : "",
            simulator.httpServer().heldCount(), NimbraPro::Testing::workersActive() ? "busy" : "idle");
        return false;
    }

    // Lets `seconds` of virtual time pass, one due task at a time, each once what it set off
    // (requests, camera frames, workers) has come back, so no reply or frame comes later than
    // the moment it was due, however slow the machine.
    void pass(double seconds)
    {
        NimbraPro::VirtualScheduler &scheduler = clock->scheduler();
        const double end = scheduler.now() + std::max(0.0, seconds);
        settle();
        PaintPause pause;
        while (scheduler.runNext(end - scheduler.now()))
            settle();
        clock->advance(std::max(0.0, end - scheduler.now()));
        settle();
    }

    // Lets replies arrive and virtual time pass, in steps of `step`, until `condition` holds or
    // `maxSeconds` of virtual time are gone. Notes every screen that came on top.
    bool drive(const std::function<bool()> &condition, double maxSeconds = 30, double step = 0.1)
    {
        PaintPause pause;
        for (double done = 0;; done += step) {
            settle();
            noteTop();
            if (condition())
                return true;
            if (done >= maxSeconds)
                return false;
            pass(step);
        }
    }

    // Drives until a screen of type T is on top and has appeared.
    template<typename T> T *waitFor(double maxSeconds = 30)
    {
        T *found = nullptr;
        drive(
            [&] {
                found = qobject_cast<T *>(top());
                return appeared(found);
            },
            maxSeconds);
        return appeared(found) ? found : nullptr;
    }

    // Ticks the consent shown over the first step and goes on.
    bool acceptConsent()
    {
        auto *consent = waitFor<NimbraPro::UserConsentTakingViewController>();
        if (!consent)
            return false;
        consent->toggleCheckBox();
        consent->continueBtn->click();
        return drive([] {
            return NimbraPro::ViewController::kitWindowRootViewController()
                && !qobject_cast<NimbraPro::UserConsentTakingViewController *>(top());
        });
    }

    // The alert on top with `title`, once it has appeared.
    NimbraPro::AlertController *waitForAlert(const QString &title, double maxSeconds = 30)
    {
        NimbraPro::AlertController *found = nullptr;
        drive(
            [&] {
                found = qobject_cast<NimbraPro::AlertController *>(top());
                return appeared(found) && found->title() == title;
            },
            maxSeconds);
        return appeared(found) && found->title() == title ? found : nullptr;
    }

    // The user leaves through the step header's back and confirms the cancel question. A
    // screen that waits for a reply takes no touches: the user waits for it, through the
    // longest time-out of a request.
    bool cancelFrom(NimbraPro::ViewController *screen)
    {
        QPointer<NimbraPro::ViewController> shown = screen;
        NimbraPro::StepperView *stepper = nullptr;
        drive(
            [&] {
                stepper = shown ? shown->findChild<NimbraPro::StepperView *>() : nullptr;
                return stepper && stepper->backButton && stepper->backButton->isEnabled()
                    && NimbraPro::isUserInteractionEnabled(shown);
            },
            NimbraPro::HttpRequest::DefaultTimeoutSeconds + 5, 0.5);
        if (!stepper || !stepper->backButton || !stepper->backButton->isEnabled()) {
            qWarning(
                "no step header that takes touches on %s", shown ? shown->metaObject()->className() : "a gone screen");
            return false;
        }
        stepper->backButton->click();
        NimbraPro::AlertController *question = waitForAlert(QStringLiteral("Cancel Verification"), 5);
        if (!question)
            qWarning() << "no cancel question; on top:" << top();
        return question && question->triggerAction(QStringLiteral("Confirm"));
    }

    // Whether the kit's window is gone and the host heard of it.
    bool finished() const
    {
        return !completions->isEmpty() && NimbraPro::ViewController::kitWindowRootViewController() == nullptr;
    }

    // Drives to the end of the verification and on a while more, so a second call of the
    // host's completion would show.
    bool driveToEnd(double maxSeconds = 150)
    {
        const bool ended = drive([this] { return finished(); }, maxSeconds, 1.0);
        pass(10);
        return ended;
    }

    QList<QJsonObject> bodies(NimbraPro::Sim::ServiceEndpoints::Endpoint endpoint) const
    {
        QList<QJsonObject> result;
        for (const NimbraPro::Sim::Request &request : endpoints->requests(endpoint))
            result.append(request.json().object());
        return result;
    }

    // "METHOD target" of every request the simulator read, oldest first.
    QStringList requestTrace() const
    {
        QStringList trace;
        for (const NimbraPro::Sim::Request &request : simulator.requests())
            trace.append(QString::fromLatin1(request.method + ' ' + request.target));
        return trace;
    }

    // What a failing check shows: the screens and the requests so far.
    QByteArray story() const
    {
        return (QStringLiteral("screens: ") + screensSeen.join(QLatin1String(", ")) + QStringLiteral("\nrequests: ")
            + requestTrace().join(QLatin1String(", ")))
            .toUtf8();
    }

    // The class names of the screens that came on top, in order, each once per visit.
    QStringList screensSeen;
    std::shared_ptr<QList<QVariantMap>> completions = std::make_shared<QList<QVariantMap>>();
    std::unique_ptr<NimbraPro::Testing::VirtualClock> clock;
    std::unique_ptr<CountingHttpClient> http;

private:
    void noteTop()
    {
        NimbraPro::ViewController *shown = top();
        if (!shown)
            return;
        QString name = QString::fromLatin1(shown->metaObject()->className()).section(QLatin1String("::"), -1);
        if (auto *placeholder = qobject_cast<NimbraPro::PlaceholderSceneViewController *>(shown))
            name += QLatin1Char(':') + placeholder->sceneName();
        if (auto *alert = qobject_cast<NimbraPro::AlertController *>(shown))
            name += QLatin1Char(':') + alert->title() + QLatin1Char('/') + alert->message();
        if (screensSeen.isEmpty() || screensSeen.last() != name)
            screensSeen.append(name);
    }

    std::unique_ptr<NimbraPro::Testing::TemporaryDefaults> defaults;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<NimbraPro::Nimbra> nimbra;
};

// The set-up of the realistic scenario with `services` only, in that order, each with the
// step settings `steps` gives (keyed by service key).
inline QJsonObject setupWithServices(const QStringList &services, const QJsonObject &steps)
{
    QJsonObject data = NimbraPro::Sim::FlowScenarios::realisticSetup();
    data.insert(QStringLiteral("services"), QJsonArray::fromStringList(services));
    QJsonObject pending;
    for (const QString &key : services)
        pending.insert(key + QStringLiteral("_view"), steps.value(key).toObject());
    data.insert(QStringLiteral("pending_steps"), pending);
    QJsonObject request = data.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("services_order"), QJsonArray::fromStringList(services));
    request.insert(QStringLiteral("reference"), QLatin1String(EndToEndFixture::Reference));
    data.insert(QStringLiteral("request"), request);
    return data;
}
