#include "Nimbra.h"

#include "NimbraStartup.h"
#include "SceneBuilders.h"
#include "TrackingManager.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CommonConfigurations.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/NimbraProRouter.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/StoredRequestObject.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireState.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/server/CrashHandler.h"
#include "NimbraPro/server/CustomerPollingManager.h"
#include "NimbraPro/server/DeviceIPAddress.h"
#include "NimbraPro/server/DeviceModel.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/PollingManagerInternet.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QApplication>
#include <QPointer>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QWidget>

namespace NimbraPro {

struct Nimbra::State
{
    QString initiatedSourceStr = QLatin1String(DefaultInitiatedSource);
    QString initiatedSourceVersionStr = QLatin1String(DefaultInitiatedSourceVersion);
    bool crashHandlersSet = false;
    NimbraProRouter router;
};

namespace {

// Fixed texts, looked up in the host's translations where they are shown (HostLocalization.h).
const QString invalidRequestTitle = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Invalid Request"));
const QString somethingMissingTitle = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Something Missing"));
const QString invalidEncryptedIdMessage = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Invalid encrypted id provided"));
const QString emptyReferenceMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("Nimbra", "Reference parameter cannot be empty. Please, provide a unique reference."));
const QString invalidCountryMessage
    = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Please make sure that provided country code is valid."));
const QString invalidBaseUrlMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("Nimbra", "Invalid base url, please make sure you have entered correct base url."));
const QString invalidConsentMessage = QStringLiteral(
    QT_TRANSLATE_NOOP("Nimbra", "Consent text may not be less than 6 and greater than 100 characters"));
const QString presenterBusyMessage
    = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "The presenting view controller is already presenting a screen."));

const QString referenceAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
constexpr int referenceRandomLength = 10;

// Characters as the user sees them: a letter with its accents, or an emoji, counts once.
int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The host's completion, called at most once whatever happens later, with a payload the host
// can act on: a documented event, and its own reference where it gave one.
Nimbra::Completion callOnce(Nimbra::Completion completion, const QString &hostReference = QString())
{
    auto called = std::make_shared<bool>(false);
    return [completion = std::move(completion), called, hostReference](const QVariantMap &payload) {
        if (*called) {
            qWarning("Nimbra: the verification already reported its outcome; a later outcome is ignored");
            return;
        }
        *called = true;
        if (completion)
            completion(CompletionConfiguration::payloadForHost(payload, hostReference));
    };
}

// The service settings as the host's file and environment give them now; each problem goes
// to the host's log with the key it concerns.
void readServiceSettings()
{
    for (const QString &message : ServiceSettings::shared().readForVerification())
        qWarning("NimbraPro settings: %s", qPrintable(message));
}

constexpr const char *AlertCarrierName = "nimbraAlertCarrier";

// Carries a refusal alert for a host widget that is no kit screen: a bare screen in a kit
// window that goes away with the alert.
class HostAlertCarrier : public ViewController
{
protected:
    void presentedViewControllerDismissed() override
    {
        MainQueue::async(this, [this] { dismiss(false); });
    }
};

ViewController *alertPresenter(QWidget *parentVC)
{
    if (auto *controller = qobject_cast<ViewController *>(parentVC))
        return controller;
    auto *carrier = new HostAlertCarrier;
    carrier->setObjectName(QLatin1String(AlertCarrierName));
    if (!ViewController::presentFromHost(parentVC, carrier, false)) {
        delete carrier;
        return nullptr;
    }
    return carrier;
}

// The kit windows over `hostWindow`; with `carriers`, those that only carry a refusal's alert,
// else the others.
QWidgetList kitWindowsFor(const QWidget *hostWindow, bool carriers)
{
    QWidgetList found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("nimbraKitWindow") && window->isVisible()
            && window->parentWidget() == hostWindow
            && (window->findChild<ViewController *>(QLatin1String(AlertCarrierName)) != nullptr) == carriers)
            found.append(window);
    }
    return found;
}

bool kitWindowOpenFor(const QWidget *hostWindow)
{
    return !kitWindowsFor(hostWindow, false).isEmpty();
}

// The alert of an earlier refusal has told the person why, and its payload has gone out: a new
// start from the same place closes it instead of being refused for it.
void closeEarlierRefusalAlert(QWidget *parentVC)
{
    const auto isRefusal = [](const ViewController *controller) {
        return qobject_cast<const AlertController *>(controller)
            && controller->objectName() == QLatin1String(NimbraProRouter::RefusalAlertName);
    };
    if (auto *controller = qobject_cast<ViewController *>(parentVC)) {
        if (ViewController *alert = controller->presentedViewController(); isRefusal(alert))
            alert->dismiss(false);
        return;
    }
    if (!parentVC)
        return;
    // The alert, then its carrier with the window, at once: the new kit window takes its place.
    for (QWidget *window : kitWindowsFor(parentVC->window(), true)) {
        auto *carrier = window->findChild<ViewController *>(QLatin1String(AlertCarrierName));
        if (ViewController *alert = carrier->presentedViewController(); isRefusal(alert))
            alert->dismiss(false);
        if (!carrier->presentedViewController())
            carrier->dismiss(false);
    }
}

// Where a refusal's alert goes when `parentVC` already presents: on top of what it presents
// (for a plain host widget, on top of the kit's own window).
ViewController *busyAlertPresenter(QWidget *parentVC)
{
    ViewController *top = qobject_cast<ViewController *>(parentVC);
    if (!top)
        top = ViewController::kitWindowRootViewController();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

// Why the kit cannot present from `parentVC`; empty when it can.
QString presenterProblem(QWidget *parentVC)
{
    if (auto *controller = qobject_cast<ViewController *>(parentVC)) {
        if (controller->presentedViewController())
            return presenterBusyMessage;
        return QString();
    }
    if (kitWindowOpenFor(parentVC ? parentVC->window() : nullptr))
        return presenterBusyMessage;
    return QString();
}

// The host's address without its scheme and trailing slashes, and its scheme.
struct HostForms
{
    QString scheme;
    QString host;
};

HostForms hostForms(const char *key)
{
    QString value = ServiceSettings::shared().value(QLatin1String(key));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const qsizetype separator = value.indexOf(QStringLiteral("://"));
    if (separator < 0)
        return { QStringLiteral("https"), value };
    return { value.left(separator), value.mid(separator + 3) };
}

QString hostBase(const char *key)
{
    const HostForms forms = hostForms(key);
    return forms.scheme + QStringLiteral("://") + forms.host;
}

// A refusal reaches the host from its event loop, never from inside the call it refuses: a host
// that starts a verification before it runs its loop, and quits from its completion, exits.
void refuseFromEventLoop(std::shared_ptr<NimbraProRouter> router, QWidget *parentVC,
    std::function<void(NimbraProRouter &, QWidget *)> refusal)
{
    QPointer<QWidget> presenter = parentVC;
    MainQueue::async(
        [router = std::move(router), presenter, refusal = std::move(refusal)] { refusal(*router, presenter.data()); });
}

} // namespace

// --- the public members ------------------------------------------------------------------

Nimbra::Nimbra()
    : d(std::make_shared<State>())
{
    SceneBuilders::installAsDefaults();
}

Nimbra::~Nimbra() = default;

void Nimbra::nimbraProSDKDemoRun()
{ }

QDir Nimbra::bundle()
{
    return QDir(QStringLiteral(":/nimbra"));
}

QString Nimbra::getUniqueReference() const
{
    return d->initiatedSourceVersionStr + QLatin1Char(':') + d->initiatedSourceStr + QStringLiteral(":SDK-iOS-")
        + randomCharacters(referenceRandomLength, referenceAlphabet);
}

void Nimbra::registerWithClientID(const QString &clientID, const QString &customerID,
    const std::optional<QVariantMap> &configs, Completion completion)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::runOnMain([clientID, customerID, configs, completion] {
            readServiceSettings();
            TrackingManager::shared().nimbraProVerificationnData(clientID, customerID, configs, completion);
        });
        return;
    }
    readServiceSettings();
    TrackingManager::shared().nimbraProVerificationnData(clientID, customerID, configs, std::move(completion));
}

void Nimbra::unRegister()
{
    MainQueue::runOnMain([] { CustomerPollingManager::shared().stopPolling(); });
}

void Nimbra::nimbraProCustomerVerification(const QString &clientID, const QString &customerID,
    const std::optional<QVariantMap> &configs, QWidget *parentVC, Completion completion)
{
    Q_UNUSED(clientID)
    Q_UNUSED(customerID)
    if (!MainQueue::isMainThread()) {
        QPointer<QWidget> presenter = parentVC;
        MainQueue::runOnMain([state = d, configs, presenter, completion] {
            Nimbra entry;
            entry.d = state;
            entry.nimbraProCustomerVerification(QString(), QString(), configs, presenter, completion);
        });
        return;
    }
    const Completion finish = callOnce(std::move(completion));
    readServiceSettings();
    closeEarlierRefusalAlert(parentVC);
    if (const QString problem = presenterProblem(parentVC); !problem.isEmpty()) {
        // The customer road has no reference of its own; the running verification's is not it.
        qWarning("Nimbra: %s", qPrintable(problem));
        refuseFromEventLoop(std::shared_ptr<NimbraProRouter>(d, &d->router), parentVC,
            [finish, problem](NimbraProRouter &router, QWidget *presenter) {
                finish(NimbraStartup::invalidRequestResponse(problem, QString()));
                router.showAlert(busyAlertPresenter(presenter), invalidRequestTitle, problem);
            });
        return;
    }
    NimbraStartup::startWithoutRequest();
    applyAppSettings(configs.value_or(QVariantMap()));
    registerBundleFonts();
    initiatedSource = d->initiatedSourceStr;
    initiatedSourceVersion = d->initiatedSourceVersionStr;
    // A host widget that went away while the socket opened leaves the kit a window of its own.
    SocketHelper::shared().startCustomerVerification(
        parentVC, [finish](QWidget *presenter) { NimbraStartup::openDataLoadingScreen(presenter, finish); });
}

void Nimbra::nimbraProVerification(const QVariantMap &requestObject, const QVariantMap &authKeys, QWidget *parentVC,
    const std::optional<QVariantMap> &configs, Completion completion)
{
    if (!MainQueue::isMainThread()) {
        QPointer<QWidget> presenter = parentVC;
        MainQueue::runOnMain([state = d, requestObject, authKeys, presenter, configs, completion] {
            Nimbra entry;
            entry.d = state;
            NimbraStartup::runVerification(entry, requestObject, authKeys, presenter, configs, completion);
        });
        return;
    }
    NimbraStartup::runVerification(*this, requestObject, authKeys, parentVC, configs, std::move(completion));
}

// --- the start-up --------------------------------------------------------------------------

QString NimbraStartup::initiatedSourceStr(const Nimbra &entry)
{
    return entry.d->initiatedSourceStr;
}

QString NimbraStartup::initiatedSourceVersionStr(const Nimbra &entry)
{
    return entry.d->initiatedSourceVersionStr;
}

bool NimbraStartup::crashHandlersSet(const Nimbra &entry)
{
    return entry.d->crashHandlersSet;
}

void NimbraStartup::runVerification(Nimbra &entry, const QVariantMap &requestObject, const QVariantMap &authKeys,
    QWidget *parentVC, const std::optional<QVariantMap> &configs, Nimbra::Completion completion)
{
    const std::shared_ptr<Nimbra::State> &d = entry.d;
    const QString hostReference = readString(requestObject, QStringLiteral("reference"));
    const Nimbra::Completion finish = callOnce(std::move(completion), hostReference);
    readServiceSettings();

    closeEarlierRefusalAlert(parentVC);
    // Host misuse: refused before anything of the kit changes, so the verification on show
    // keeps its state; the payload carries this request's own reference.
    if (const QString problem = presenterProblem(parentVC); !problem.isEmpty()) {
        qWarning("Nimbra: %s", qPrintable(problem));
        refuseFromEventLoop(std::shared_ptr<NimbraProRouter>(d, &d->router), parentVC,
            [finish, problem, hostReference](NimbraProRouter &router, QWidget *presenter) {
                finish(invalidRequestResponse(problem, hostReference));
                router.showAlert(busyAlertPresenter(presenter), invalidRequestTitle, problem);
            });
        return;
    }

    // Whatever the road, the log and crash reports never carry what the host handed over.
    RequestObjectConfiguration::rememberHostCredentials(authKeys);
    installCrashReporting(entry);
    // The set-up's questionnaire reply is read by the questionnaire engine's strict decoder,
    // and the engine's rule bookkeeping ends with the verification.
    SetupParser::setQuestionnaireModelFactory(
        [](const QByteArray &body, QString *error) { return EDDAPIDataModel::sharedFromJson(body, error); });
    setVerificationTeardownHook(resetQuestionnaireState);

    // A status hand-over of an earlier verification ends here.
    PollingManager &polling = PollingManager::shared();
    if (polling.isResultScreenShownToUser().has_value())
        polling.setIsResultScreenShownToUser(true);

    applyPlatformSource(entry, requestObject);
    applyAppSettings(configs.value_or(QVariantMap()));
    readStartupRequest(requestObject);
    if (isDemoApp)
        d->initiatedSourceVersionStr = QLatin1String(DemoInitiatedSourceVersion);
    registerBundleFonts();
    initiatedSource = d->initiatedSourceStr;
    initiatedSourceVersion = d->initiatedSourceVersionStr;

    // The payload is made now, with this request's reference; the host gets it, and the alert
    // shows, once the event loop runs.
    auto refuse = [&d, parentVC, &finish](const QString &title, const QString &message) {
        const QVariantMap payload = invalidRequestResponse(message);
        refuseFromEventLoop(std::shared_ptr<NimbraProRouter>(d, &d->router), parentVC,
            [finish, payload, title, message](NimbraProRouter &router, QWidget *presenter) {
                finish(payload);
                if (ViewController *alertOn = alertPresenter(presenter))
                    router.showAlert(alertOn, title, message);
            });
    };

    if (!requestObject.isEmpty() && requestObject.contains(QStringLiteral("encrypted_id"))) {
        hostEncryptedId = readOptionalString(requestObject, QStringLiteral("encrypted_id"));
        if (!hostEncryptedId || hostEncryptedId->isEmpty()) {
            // On this road the alert comes first.
            const QVariantMap payload = invalidRequestResponse(invalidEncryptedIdMessage);
            refuseFromEventLoop(std::shared_ptr<NimbraProRouter>(d, &d->router), parentVC,
                [finish, payload](NimbraProRouter &router, QWidget *presenter) {
                    if (ViewController *alertOn = alertPresenter(presenter))
                        router.showAlert(alertOn, invalidRequestTitle, invalidEncryptedIdMessage);
                    finish(payload);
                });
            return;
        }
        encryptedId = *hostEncryptedId;
    } else {
        const auto [authTitle, authMessage] = RequestObjectConfiguration::validateAuthKeys(authKeys);
        if (!authTitle.isEmpty() && !authMessage.isEmpty()) {
            refuse(authTitle, authMessage);
            return;
        }
        if (requestReference.isEmpty()) {
            refuse(invalidRequestTitle, emptyReferenceMessage);
            return;
        }
        const QVariant country = requestObject.value(QStringLiteral("country"));
        if (DictionaryValues::isText(country) && perceivedLength(country.toString()) >= 3) {
            refuse(invalidRequestTitle, invalidCountryMessage);
            return;
        }
        if (!checkBaseURL(configs) && !isVideoKYC) {
            refuse(invalidRequestTitle, invalidBaseUrlMessage);
            return;
        }
        if (const std::optional<QVariantMap> consent
            = DictionaryValues::dictionary(requestObject.value(QStringLiteral("consent")))) {
            const QVariant text = consent->value(QStringLiteral("text"));
            const int length = DictionaryValues::isText(text) ? perceivedLength(text.toString()) : -1;
            if (length < 6 || length > 100) {
                refuse(somethingMissingTitle, invalidConsentMessage);
                return;
            }
        }
    }

    // Only a request that passed its checks is kept: a later start on the customer road,
    // which has no request of its own, never sends one the kit refused. Kept with its
    // "redirect_url", if only an empty one: the creation sends what is kept.
    storedRequestObject = requestObject;
    ensureRedirectURLKey(requestObject);
    BehaviouralManager::shared().insideTheSDK = false;
    SocketHelper::shared().startVerification(
        parentVC, requestObject, configs, authKeys, &NimbraStartup::sendStartupDetailedLog);
    PollingManagerInternet::shared().restartTimer();
    openDataLoadingScreen(parentVC, finish);
}

void NimbraStartup::startWithoutRequest()
{
    // The service knows the customer's verification; what an earlier start left (a request,
    // its reference) belongs to another one.
    storedRequestObject.clear();
    requestReference.clear();
}

void NimbraStartup::installCrashReporting(Nimbra &entry)
{
    if (entry.d->crashHandlersSet)
        return;
    CrashHandler::installHandlers();
    CrashHandler::sendStoredReport();
    entry.d->crashHandlersSet = true;
}

void NimbraStartup::applyPlatformSource(Nimbra &entry, const QVariantMap &requestObject)
{
    const QString platform = readString(requestObject, QStringLiteral("platform"));
    if (platform == QLatin1String("flutter"))
        entry.d->initiatedSourceStr = QStringLiteral("flutter_ruzido");
    else if (platform == QLatin1String("react"))
        entry.d->initiatedSourceStr = QStringLiteral("react_ruzido");
}

bool NimbraStartup::checkBaseURL(const std::optional<QVariantMap> &configs)
{
    QString candidate = apiBaseURL;
    if (configs) {
        const QVariant given = configs->value(QStringLiteral("base_url"));
        if (DictionaryValues::isText(given))
            candidate = given.toString();
    }

    const HostForms production = hostForms(ServiceSettings::ApiHost);
    const HostForms staging = hostForms(ServiceSettings::StagingApiHost);
    const HostForms us = hostForms(ServiceSettings::ApiHostUS);
    const QString productionPrefix = production.scheme + QStringLiteral("://") + production.host;
    const QString usPrefix = us.scheme + QStringLiteral("://") + us.host;
    const QStringList productionForms {
        production.host,
        production.host + QLatin1Char('/'),
        productionPrefix + QLatin1Char('/'),
        productionPrefix,
        QString(),
        staging.scheme + QStringLiteral("://") + staging.host + QLatin1Char('/'),
    };
    const QStringList usForms { us.host, us.host + QLatin1Char('/'), usPrefix + QLatin1Char('/'), usPrefix };

    // The comparison is exact; an empty host setting must not make every empty text match.
    auto matches = [&candidate](const QStringList &forms) {
        for (const QString &form : forms) {
            if (form.isEmpty() ? candidate.isEmpty() : candidate == form)
                return true;
        }
        return false;
    };
    if (matches(productionForms)) {
        apiBaseURL = productionApiBaseURL();
        appApiV2BaseURL = productionAppApiV2BaseURL();
        return true;
    }
    if (matches(usForms)) {
        apiBaseURL = hostBase(ServiceSettings::ApiHostUS) + QLatin1Char('/');
        appApiV2BaseURL = hostBase(ServiceSettings::AppHostUS) + QStringLiteral("/api/v2/");
        return true;
    }
    return false;
}

QVariantMap NimbraStartup::invalidRequestResponse(const QString &message)
{
    return invalidRequestResponse(message, requestReference);
}

QVariantMap NimbraStartup::invalidRequestResponse(const QString &message, const QString &reference)
{
    return {
        { QStringLiteral("reference"), reference },
        { QStringLiteral("event"), QStringLiteral("request.invalid") },
        { QStringLiteral("error"), hostLocalizedString(message) },
        { QStringLiteral("proofs"), QString() },
        { QStringLiteral("country"), QString() },
    };
}

void NimbraStartup::sendStartupDetailedLog(const QVariantMap &requestObject, const std::optional<QVariantMap> &configs)
{
    QVariantMap request { { QStringLiteral("requestObject"), requestObject } };
    if (configs)
        request.insert(QStringLiteral("configs"), *configs);
    const QVariantMap device {
        { QStringLiteral("device_id"), deviceVendorIdentifier() },
        { QStringLiteral("device"), deviceModelName() },
        { QStringLiteral("iOS_version"), DeviceModel::systemVersion() },
        { QStringLiteral("user_ip"), DeviceIPAddress::getIPAddress() },
    };
    const RequestLog &log = RequestLog::shared();
    // A record JSON cannot carry comes back empty and is dropped.
    for (const QJsonObject &record :
        { log.makeLogRecord(requestReference, QStringLiteral("KQMOB0"), request, QString()),
            log.makeLogRecord(requestReference, QStringLiteral("KQMOB76"), device, QString()) }) {
        if (!record.isEmpty())
            SocketHelper::shared().sendLogRecord(record);
    }
}

DataLoadingScreenViewController *NimbraStartup::openDataLoadingScreen(QWidget *parentVC, Nimbra::Completion completion)
{
    DataLoadingScreenViewController *screen
        = DataLoadingScreenBuilder::build(parentVC, [completion](const QVariantMap &payload) {
              if (completion)
                  completion(payload);
          });
    if (!screen && completion) {
        // The host hears of a kit it could not be shown, as of any refusal.
        const QVariantMap payload = invalidRequestResponse(presenterBusyMessage);
        MainQueue::async([completion, payload] { completion(payload); });
    }
    return screen;
}

QString NimbraStartup::deviceVendorIdentifier()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return QString();
    // Scoped to the kit, like a vendor identifier: the machine's own id never leaves it.
    static const QUuid scope(QStringLiteral("{6b0f3f5e-2f6c-4a59-9a55-3c1d2b7e8a10}"));
    return QUuid::createUuidV5(scope, machine + QByteArrayLiteral(":NimbraPro"))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

QString randomCharacters(int count, const QString &alphabet)
{
    if (alphabet.isEmpty() || count <= 0)
        return QString();
    QString characters;
    characters.reserve(count);
    for (int index = 0; index < count; ++index) {
        const std::optional<quint64> pick = Crypto::randomBelow(quint64(alphabet.size()));
        if (!pick)
            return QString();
        characters += alphabet.at(qsizetype(*pick));
    }
    return characters;
}

} // namespace NimbraPro
