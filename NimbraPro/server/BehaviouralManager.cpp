/*
 * Reports what happens on the screens over SocketHelperVKQ as two kinds of event: a log of the
 * current screen, and batches of user events. Records gather in eventObjectsArray until
 * flushEvents sends them as one frame and empties it. The flushing is started by recordAppResumed
 * and then queues itself again while insideTheSDK holds; the other record methods just add to the
 * array. Screen id, session id and request reference are read from shared state at the moment a
 * record or frame is built.
 */
#include "BehaviouralManager.h"

#include "BandwidthManager.h"
#include "EngineIOFraming.h"
#include "SocketHelperVKQ.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/TextHelpers.h"
#include "NimbraPro/platform/DeviceProfile.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/Scheduler.h"

#include <QLocale>

namespace NimbraPro {

ScreenTrackingState screenTrackingState;

namespace {
const QLatin1StringView LogsEvent("logs");
const QLatin1StringView UserEventsEvent("user_events");
const QLatin1StringView Source("ios");

// Holding the manager through a pointer lets resetForTesting destroy it and the next shared()
// build a new one.
std::unique_ptr<BehaviouralManager> &behaviouralManager()
{
    static std::unique_ptr<BehaviouralManager> manager;
    return manager;
}

// A double as its shortest decimal text, always with a fraction ("1.0", "0.5").
QString decimalText(double value)
{
    // The shortest form of a whole number has no point, so 1 gives "1" and gets ".0" added.
    // Exponent forms such as "1e+20", infinities and NaN are left as they are.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QLatin1String(".0");
    return text;
}

// The current service's screen name, as the phrase store words it.
QString currentServiceName()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service)
        return {};
    const std::vector<PhraseModel> phrases
        = filterPhrases(PhraseManager::shared().phrasesArray, serviceScreenId(*service->service));
    if (phrases.empty())
        return {};
    // The first matching phrase is used, with its HTML turned into plain text. Without a service
    // or a phrase the name is empty.
    return htmlToString(phrases.front().translation);
}
} // namespace

// Does nothing until a screen id is set. The log has to be sent as the screen is left, since
// makeScreenLog takes the present moment as the closing time.
void sendScreenLog()
{
    if (currentScreenId.isEmpty())
        return;
    const QJsonObject log = BehaviouralManager::shared().makeScreenLog();
    SocketHelperVKQ::shared().send(EngineIO::eventFrame(LogsEvent, EngineIO::compactJson(log)));
    // The log just built carries the earlier measurement; this one is for a later log.
    BandwidthManager::shared().measureNetworkBandwidth();
}

// A plain QObject that lives as long as the manager and serves as the context of the queued
// flushes, whose lambda captures this.
BehaviouralManager::BehaviouralManager()
    : m_context(std::make_unique<QObject>())
{ }

BehaviouralManager::~BehaviouralManager() = default;

BehaviouralManager &BehaviouralManager::shared()
{
    std::unique_ptr<BehaviouralManager> &manager = behaviouralManager();
    if (!manager)
        manager.reset(new BehaviouralManager);
    return *manager;
}

void BehaviouralManager::resetForTesting()
{
    behaviouralManager().reset();
}

// The time stamp sits beside the data object and not inside it. The newest record is also kept
// alone in eventObject, while the array holds those still unsent.
void BehaviouralManager::appendRecord(const QString &behaviorType, const QString &type, const QJsonValue &eventData)
{
    QJsonObject data;
    data.insert(QStringLiteral("behavior_type"), behaviorType);
    data.insert(QStringLiteral("type"), type);
    data.insert(QStringLiteral("screen_id"), currentScreenId);
    data.insert(QStringLiteral("session_id"), behaviourSessionId);
    data.insert(QStringLiteral("event_data"), eventData);
    QJsonObject record;
    record.insert(QStringLiteral("time_stamp"), Clock::nowMs());
    record.insert(QStringLiteral("data"), data);
    eventObject = record;
    eventObjectsArray.append(record);
}

void BehaviouralManager::recordAppResumed()
{
    // Lifecycle records carry an empty array as event data, while alert records carry an object.
    appendRecord(QStringLiteral("lifecycle_event"), QStringLiteral("on_resume"), QJsonArray());
    scheduleFlush();
}

void BehaviouralManager::recordLifecycleEvent(const QString &type)
{
    appendRecord(QStringLiteral("lifecycle_event"), type, QJsonArray());
}

void BehaviouralManager::recordAlertAction(const QString &type, const QVariantMap &eventData)
{
    appendRecord(QStringLiteral("alertActions"), type, QJsonObject::fromVariantMap(eventData));
}

// Goes through the main queue because flushEvents calls this again: a direct call would recurse
// without returning to the event loop.
void BehaviouralManager::scheduleFlush()
{
    MainQueue::async(m_context.get(), [this] { flushEvents(); });
}

void BehaviouralManager::flushEvents()
{
    // Nothing is sent for an empty array, yet the next pass is still scheduled below.
    if (!eventObjectsArray.isEmpty()) {
        QJsonObject list;
        list.insert(QStringLiteral("source"), Source);
        list.insert(QStringLiteral("logs"), eventObjectsArray);
        list.insert(QStringLiteral("reference"), requestReference);
        // The list has its own copy by now. Emptying the array before the send leaves a record
        // added during it for the next frame.
        eventObjectsArray = QJsonArray();
        SocketHelperVKQ::shared().send(EngineIO::eventFrame(UserEventsEvent, EngineIO::compactJson(list)));
    }
    // Tested after the send, so the pass that finds the flag cleared still delivers what was
    // waiting. Later records stay in the array until a flush is scheduled again.
    if (insideTheSDK)
        scheduleFlush();
}

QJsonObject BehaviouralManager::makeScreenLog() const
{
    QJsonObject networkState;
    networkState.insert(QStringLiteral("ip_address"), deviceIPAddress());
    networkState.insert(QStringLiteral("network_mode"), networkMode);
    networkState.insert(QStringLiteral("network_bandwidth"), networkBandwidth);
    QJsonObject display;
    display.insert(
        QStringLiteral("mode"), DeviceProfile::current().darkMode ? QStringLiteral("Dark") : QStringLiteral("Light"));
    // Brightness goes out as text, so 1 is sent as "1.0", while the bandwidth above is a JSON
    // number.
    display.insert(QStringLiteral("screenbrightness"), decimalText(screenBrightness));
    QJsonObject deviceInfo;
    deviceInfo.insert(QStringLiteral("time_stamp"), Clock::nowMs());
    deviceInfo.insert(QStringLiteral("network_state"), networkState);
    deviceInfo.insert(QStringLiteral("display"), display);

    QJsonObject logs;
    logs.insert(QStringLiteral("screen_id"), currentScreenId);
    logs.insert(QStringLiteral("service_name"), currentServiceName());
    logs.insert(QStringLiteral("screen_open_time"), screenOpenTime);
    logs.insert(QStringLiteral("screen_close_time"), Clock::nowMs());
    logs.insert(QStringLiteral("device_info"), deviceInfo);

    QJsonObject screenLog;
    screenLog.insert(QStringLiteral("reference"), requestReference);
    screenLog.insert(QStringLiteral("source"), Source);
    screenLog.insert(QStringLiteral("logs"), logs);
    screenLog.insert(QStringLiteral("end_time"), Clock::nowMs());
    return screenLog;
}

// The loop doesn't stop at a match, so with several matching interfaces the last one listed wins.
// With none the address is empty.
QString BehaviouralManager::deviceIPAddress()
{
    QString found;
    for (const Reachability::InterfaceAddress &entry : Reachability::interfaceAddresses()) {
        if (isWirelessInterface(entry.interfaceName))
            found = entry.text;
    }
    return found;
}

// The first two names must match exactly, the others by prefix: "wlan0" and "wwan0" pass, "en1"
// doesn't.
bool BehaviouralManager::isWirelessInterface(const QString &name)
{
    return name == QLatin1String("en0") || name == QLatin1String("pdp_ip0") || name.startsWith(QLatin1String("wl"))
        || name.startsWith(QLatin1String("ww"));
}

} // namespace NimbraPro
