#pragma once

#include <QCoreApplication>
#include <atomic>

namespace NimbraPro {

// Runs `routine` first thing as the current application object is destroyed (a Qt post
// routine), while its windows, widgets and the network stack's threads still exist: once for
// each application object, however often asked. Nothing without an application object.
// Registers nothing process-wide beyond the application object's own list.
template<QtCleanUpFunction routine> void runAtApplicationEnd()
{
    static std::atomic<QCoreApplication *> registeredFor = nullptr;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || registeredFor.exchange(application) == application)
        return;
    qAddPostRoutine(routine);
    // The registration goes with the object, not with its address: a host may make its next
    // application object where the last one was (a stack object in a function called again).
    QObject::connect(application, &QObject::destroyed, [application] {
        QCoreApplication *expected = application;
        registeredFor.compare_exchange_strong(expected, nullptr);
    });
}

} // namespace NimbraPro
