/*
 * Runs a private X server and, on request, a window manager as child processes, and drives the
 * application's widgets on that display through xdotool. X11Session::start must come first,
 * because it sets the environment that Qt, openbox and xdotool then find the display through. Each
 * input helper turns widget coordinates into global ones and builds one argument list for
 * X11Input::xdotool, which runs the tool and pumps the application's events once it succeeds. The
 * idle callback and the last error text are held once for the whole process, so the static helpers
 * share them.
 */
#include "X11Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace NimbraPro::Testing {

namespace {

// The callback sits in a function-local static, so it exists from its first use on and is shared
// by every pump. Until setIdle gives one it is empty, which pump tests for before calling it.
std::function<void()> &idleWork()
{
    static std::function<void()> idle;
    return idle;
}

// Holds the text of the latest failure. A later success does not clear it, so it means something
// only right after a call that returned false.
QString &errorText()
{
    static QString text;
    return text;
}

} // namespace

// Ends the window manager before the server, since it is a client of that server. Each waitpid
// blocks until the child has ended and reaps it, so no zombie is left behind.
X11Session::~X11Session()
{
    // The test for a positive id matters: kill() with -1 would signal every process the user may
    // signal, and -1 is the value both for "not started" and for a failed fork.
    if (m_windowManagerPid > 0) {
        ::kill(m_windowManagerPid, SIGTERM);
        int status = 0;
        ::waitpid(m_windowManagerPid, &status, 0);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

// Looks for both tools before anything is started, so a missing one leaves no child behind. If the
// server is forked but never reports its display, m_pid stays set and the destructor ends it.
bool X11Session::start(QString *error)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        *error = QStringLiteral("xdotool is not installed (scripts/install-deps installs it)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the pipe once it listens.
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = QStringLiteral("no pipe: %1").arg(qt_error_string(errno));
        return false;
    }
    // Both strings are made before the fork: in the child of a process that may have threads, only
    // async-signal-safe calls are sound until exec, and allocating memory is not one of them.
    const QByteArray program = xvfb.toLocal8Bit();
    const QByteArray displayFd = QByteArray::number(fds[1]);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        // The server's input and output go to /dev/null so that its messages do not mix with the
        // test's. The write end of the pipe stays open across exec, as Xvfb needs it for
        // -displayfd.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execl(program.constData(), "Xvfb", "-displayfd", displayFd.constData(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        *error = QStringLiteral("cannot start Xvfb: %1").arg(qt_error_string(errno));
        return false;
    }
    // The number may come in pieces, so it is gathered until its newline arrives. With the
    // parent's copy of the write end closed, a server that dies gives end of file here instead of
    // a silent wait.
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.endsWith('\n') && timer.elapsed() < 20000) {
        // Polling in slices of 200 ms lets the loop look at its 20 s limit again even when nothing
        // is written.
        pollfd reader { fds[0], POLLIN, 0 };
        if (::poll(&reader, 1, 200) <= 0)
            continue;
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        *error = QStringLiteral("Xvfb did not start within 20 s");
        return false;
    }
    // The newline is trimmed off: "99\n" from the pipe becomes the display ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    // These variables are read when the application object is made and are inherited by processes
    // started later, so they have to be set before either.
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop session around: nothing else should move or scale the windows.
    qunsetenv("WAYLAND_DISPLAY");
    // At a factor of 1 Qt's coordinates equal the display's pixels, which is what xdotool is
    // given.
    qputenv("QT_SCALE_FACTOR", "1");
    return true;
}

// Needs a successful start() first, because openbox finds its display through the DISPLAY set
// there. It returns only once the start-up command has made its marker file, or with the reason
// for the failure.
bool X11Session::startWindowManager(QString *error)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        *error = QStringLiteral("openbox is not installed (scripts/install-deps installs it)");
        return false;
    }
    // openbox runs its start-up command once it manages the screen: that command marks it ready.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(folder.errorString());
        return false;
    }
    // The marker lies in a fresh temporary folder, so it cannot be left over from an earlier run.
    // The folder goes when this method returns, after the marker has been seen.
    const QString ready = folder.filePath(QStringLiteral("ready"));
    const QByteArray program = openbox.toLocal8Bit();
    const QByteArray startup = QStringLiteral("touch %1").arg(ready).toLocal8Bit();
    m_windowManagerPid = ::fork();
    if (m_windowManagerPid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execl(program.constData(), "openbox", "--sm-disable", "--startup", startup.constData(),
            static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (m_windowManagerPid < 0) {
        *error = QStringLiteral("cannot start openbox: %1").arg(qt_error_string(errno));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(ready) && timer.elapsed() < 20000) {
        int status = 0;
        // WNOHANG makes this a check without waiting: it returns the id only if openbox has
        // already ended, which stops the wait at once instead of after 20 s.
        if (::waitpid(m_windowManagerPid, &status, WNOHANG) == m_windowManagerPid) {
            // The child has been reaped here, so its id may be given to another process.
            // Forgetting it keeps the destructor from signalling a stranger.
            m_windowManagerPid = -1;
            *error = QStringLiteral("openbox ended at its start");
            return false;
        }
        QThread::msleep(20);
    }
    if (!QFileInfo::exists(ready)) {
        *error = QStringLiteral("openbox did not start within 20 s");
        return false;
    }
    return true;
}

void X11Input::setIdle(std::function<void()> idle)
{
    idleWork() = std::move(idle);
}

QString X11Input::lastError()
{
    return errorText();
}

// Runs one xdotool command line and blocks for up to 10 s until it ends. A timeout, a crash and a
// non-zero exit code all count as failure, with the tool's own error output kept for lastError().
// Events are pumped only after a success.
bool X11Input::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // xdotool speaks to the X server only; the application reads its input afterwards.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        errorText() = QStringLiteral("xdotool %1 failed: %2")
                          .arg(arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString());
        return false;
    }
    pump();
    return true;
}

// The body runs before the time is checked, so even pump(0) handles one round of events.
void X11Input::pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (idleWork())
            idleWork()();
        // Delivers what the idle work has just posted in the same round, before the short sleep.
        QCoreApplication::sendPostedEvents();
        QThread::msleep(2);
    } while (timer.elapsed() < ms);
}

namespace {

// The point (-1, -1) stands for "none given" and becomes the widget's centre, so that exact
// position cannot be asked for.
QPoint globalPoint(QWidget *widget, QPoint position)
{
    if (position == QPoint(-1, -1))
        position = widget->rect().center();
    return widget->mapToGlobal(position);
}

QStringList moveArguments(QPoint global)
{
    return { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) };
}

} // namespace

bool X11Input::move(QWidget *widget, QPoint position)
{
    return xdotool(moveArguments(globalPoint(widget, position)));
}

// Moving and clicking are one xdotool run, so no events are pumped between the two.
bool X11Input::click(QWidget *widget, QPoint position)
{
    if (!widget) {
        errorText() = QStringLiteral("no widget to click");
        return false;
    }
    return xdotool(moveArguments(globalPoint(widget, position)) + QStringList { QStringLiteral("click"), "1" });
}

bool X11Input::drag(QWidget *widget, QPoint from, QPoint to, int steps, int stepMs)
{
    if (!widget)
        return false;
    // One xdotool run for the whole stroke: on a busy machine, starting a process per step
    // stretched a quick swipe past what the kit takes as one.
    QStringList arguments = moveArguments(globalPoint(widget, from)) + QStringList { "mousedown", "1" };
    for (int step = 1; step <= steps; ++step) {
        // Multiplying before dividing makes the last step land exactly on `to`. From (10, 10) to
        // (90, 10) in 8 steps, the x values are 20, 30 and so on up to 90.
        const QPoint at = from + (to - from) * step / steps;
        arguments << QStringLiteral("sleep") << QString::number(stepMs / 1000.0, 'f', 3);
        arguments += moveArguments(globalPoint(widget, at));
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return xdotool(arguments);
}

// The sign picks the button and the size the repeat count: -3 clicks button 4 three times, 30 ms
// apart. Zero is refused, as there would be nothing to turn.
bool X11Input::wheel(QWidget *widget, int notches)
{
    if (!widget || notches == 0)
        return false;
    // X11's wheel is buttons 4 (up) and 5 (down).
    return xdotool(moveArguments(globalPoint(widget, QPoint(-1, -1)))
        + QStringList { QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(qAbs(notches)),
            QStringLiteral("--delay"), QStringLiteral("30"), notches > 0 ? QStringLiteral("5") : QStringLiteral("4") });
}

// The text goes to xdotool as one argument with no shell between, so spaces and quotes need no
// escaping.
bool X11Input::type(const QString &text)
{
    return xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

bool X11Input::key(const QString &keys)
{
    return xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys });
}

// Grabs what the display shows for the window and does not ask the widget to paint itself. An
// earlier picture of the same name is overwritten.
QString X11Input::picture(QWidget *widget, const QString &name)
{
    // The events pumped first may close the screen: its window is asked for only if it is still there.
    QPointer<QWidget> shown(widget);
    if (!shown)
        return {};
    pump();
    if (!shown) {
        errorText() = QStringLiteral("the widget to picture went while its events ran");
        return {};
    }
    QWidget *window = shown->window();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QPixmap pixmap = screen->grabWindow(window->winId());
    const QString folder = QDir::current().filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return pixmap.save(path) ? path : QString();
}

} // namespace NimbraPro::Testing
