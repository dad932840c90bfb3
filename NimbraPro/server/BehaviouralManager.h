#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace NimbraPro {

struct ScreenTrackingState
{
    // The screen-tracking values every screen keeps up to date (main thread only).
    QString currentScreenId; // class name of the screen now shown
    QString previousScreenId; // kept by a screen shown over another one
    qint64 screenOpenTime = 0; // when the current screen appeared, ms since 1970
    QString networkMode; // network mode of the screen log; nothing sets it
};
extern ScreenTrackingState screenTrackingState;

inline QString &currentScreenId = screenTrackingState.currentScreenId;
inline QString &previousScreenId = screenTrackingState.previousScreenId;
inline qint64 &screenOpenTime = screenTrackingState.screenOpenTime;
inline QString &networkMode = screenTrackingState.networkMode;

// Sends the screen log of the screen that is current until now (nothing while no screen has
// appeared) over the logs socket as 42["logs",<log>], then starts a bandwidth measurement.
// Every screen calls it as it comes on screen, before making itself current.
void sendScreenLog();

// Gathers behaviour events (lifecycle changes, actions on the kit's pop-ups) and builds the
// screen logs, for the logs socket.
//
// Main thread only.
class BehaviouralManager
{
public:
    static BehaviouralManager &shared();
    // Destroys the shared instance (records and scheduled flushes). For tests.
    static void resetForTesting();

    ~BehaviouralManager();
    BehaviouralManager(const BehaviouralManager &) = delete;
    BehaviouralManager &operator=(const BehaviouralManager &) = delete;

    // The event record built last.
    QJsonObject eventObject;
    // Event records waiting for the next flush, oldest first.
    QJsonArray eventObjectsArray;
    // When true, every flush schedules the next one at once.
    bool insideTheSDK = false;
    // Brightness of the main screen, 0 to 1. Desktop screens report none, so it stays at full
    // brightness unless the platform sets it.
    double screenBrightness = 1.0;

    // Appends a "lifecycle_event" / "on_resume" record and schedules a flush.
    void recordAppResumed();
    // Appends a "lifecycle_event" record of the type ("on_resume", "on_pause"); no flush.
    void recordLifecycleEvent(const QString &type);
    // Appends an "alertActions" record for a pop-up; `eventData` holds "presnetationTime",
    // "actionType" and "dismisstime". No flush.
    void recordAlertAction(const QString &type, const QVariantMap &eventData);
    // Runs flushEvents() on the next turn of the main queue.
    void scheduleFlush();
    // Sends the waiting records as one 42["user_events",{"source","logs","reference"}].
    void flushEvents();
    // The screen log of the current screen.
    QJsonObject makeScreenLog() const;
    // Numeric address of the Wi-Fi or cellular interface, the last one listed; empty when none.
    static QString deviceIPAddress();
    // Whether an interface is the Wi-Fi or cellular one: "en0" and "pdp_ip0" as on a phone,
    // Linux Wi-Fi ("wl…") and mobile broadband ("ww…") interfaces.
    static bool isWirelessInterface(const QString &name);

private:
    BehaviouralManager();
    void appendRecord(const QString &behaviorType, const QString &type, const QJsonValue &eventData);

    std::unique_ptr<QObject> m_context;
};

} // namespace NimbraPro
