#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

class QWidget;

namespace NimbraPro::Testing {

// A private X server (Xvfb) for tests that a person's input must pass: the test process
// becomes an ordinary X11 client of it and is driven with real input through xdotool (XTEST),
// so focus, key and mouse handling run as they do on a desktop. Start it before the
// application object exists; the display is gone with the object.
class X11Session
{
public:
    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // Starts Xvfb on a free display, points DISPLAY at it and makes Qt use it. False, with the
    // reason, when Xvfb or xdotool is missing or the server does not come up.
    bool start(QString *error);
    // Starts a window manager (openbox) on the display, as on a desktop: it frames, places and
    // closes the windows. False, with the reason, when openbox is missing or does not come up.
    bool startWindowManager(QString *error);
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    pid_t m_windowManagerPid = -1;
    QString m_display;
};

// Real input into the running application on the X11Session's display. Positions are in
// the coordinates of the given widget (its centre when none is given). After each action the
// events are pumped until the application has handled them; `idle` runs in that pump (a
// test on a virtual clock lets its due work run there).
class X11Input
{
public:
    static void setIdle(std::function<void()> idle);

    static bool click(QWidget *widget, QPoint position = QPoint(-1, -1));
    static bool move(QWidget *widget, QPoint position);
    // A left-button stroke from `from` to `to` in `steps` moves, `stepMs` apart.
    static bool drag(QWidget *widget, QPoint from, QPoint to, int steps = 8, int stepMs = 15);
    // Turns the mouse wheel over the widget's centre `notches` notches: down (towards the end of
    // what it shows) for a positive count, up for a negative one.
    static bool wheel(QWidget *widget, int notches);
    // Types text as key strokes into whatever has the keyboard focus.
    static bool type(const QString &text);
    // Key names as xdotool knows them: "Return", "Escape", "Tab", "shift+Tab".
    static bool key(const QString &keys);

    // Handles the events on their way for at least `ms` milliseconds.
    static void pump(int ms = 60);
    // Saves a picture of the widget's top-level window as it shows on the display into
    // `<working folder>/pictures/<name>.png`; the file's path, or an empty text on failure (the
    // widget gone, also while the events before the picture ran).
    static QString picture(QWidget *widget, const QString &name);

    static QString lastError();

private:
    static bool xdotool(const QStringList &arguments);
};

} // namespace NimbraPro::Testing

// The entry of a windowed test: a private X server first (with a window manager when
// `windowManager` is true), then the application on it, then the test object. A missing Xvfb,
// xdotool or openbox fails the test with the reason; nothing is skipped.
#define NIMBRA_WINDOWED_TEST_ENTRY(TestObject, windowManager) \
    static const bool nimbraWindowedTestRegistered##TestObject \
        = NimbraTestRunner::add(__FILE__, [](int argc, char *argv[]) -> int { \
              NimbraPro::Testing::X11Session session; \
              QString error; \
              if (!session.start(&error) || ((windowManager) && !session.startWindowManager(&error))) { \
                  fprintf(stderr, "FAIL: windowed test cannot run: %s\n", qPrintable(error)); \
                  return 1; \
              } \
              QApplication app(argc, argv); \
              QTEST_DISABLE_KEYPAD_NAVIGATION \
              TestObject test; \
              return QTest::qExec(&test, argc, argv); \
          });
#define NIMBRA_WINDOWED_TEST_MAIN(TestObject) NIMBRA_WINDOWED_TEST_ENTRY(TestObject, false)
#define NIMBRA_WINDOW_MANAGER_TEST_MAIN(TestObject) NIMBRA_WINDOWED_TEST_ENTRY(TestObject, true)
