#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <functional>
#include <memory>

namespace NimbraPro::PdfHelper {

// A helper process that belongs to no thread: spawned, spoken to through a
// socket (its input, written without SIGPIPE) and a pipe (its output), reaped with waitpid. So a
// helper started ahead on the main thread, while a person is still choosing a file, serves the
// worker that checks the file once it is chosen. Like every helper: in a session of its own,
// ended with the kit's process, with an environment cut to what it needs. Owns a slot of the helpers'
// bound from start to reaping.
class SpawnedHelper
{
public:
    // Takes a slot, which the caller already holds, with it; none when the program cannot be
    // started (the slot is given back). Every helper readies its readers before it reads a
    // document, so one started ahead does so while it waits.
    static std::unique_ptr<SpawnedHelper> start();
    // Kills the group without waiting for it; the slot is given back once the helper is reaped
    // (at once when it is gone already, else by a reaper thread).
    ~SpawnedHelper();
    SpawnedHelper(const SpawnedHelper &) = delete;
    SpawnedHelper &operator=(const SpawnedHelper &) = delete;

    // All of `bytes`, unless the helper has gone, `abandoned` says so or the deadline passed
    // first: sent as the helper reads, waiting in short slices, so a helper that stops reading
    // holds nobody.
    bool write(const QByteArray &bytes, const std::function<bool()> &abandoned = {},
        QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // What the helper has written within `milliseconds`; `ended` once its output has closed.
    QByteArray read(int milliseconds, bool *ended);
    void kill();
    // After the output ended: the signal that ended it (0: none, or not reaped in a second).
    int endingSignal();
    // After the output ended: whether its document ended it (Process::endedByDocument).
    bool endedByDocument();
    qint64 id() const { return m_id; }
    // Whether its output held at least half a pipe the kit had not read, now or at a read since
    // the last call: a helper that writes more then waits for the kit, not of itself.
    bool outputBacklog();
    // Whether it has read all the kit sent: one that waits to read more waits for the kit, while
    // the kit still has bytes for it.
    bool inputRead() const;

    // Main thread: starts one ahead, when none waits and a slot is free. At most one waits.
    static void startSpare();
    // The one started ahead, if any; the caller owns it (and its slot) from now on. Any thread.
    static std::unique_ptr<SpawnedHelper> takeSpare();
    // Ends the one started ahead (the person chose nothing, the teardown).
    static void dropSpare();

private:
    SpawnedHelper() = default;
    // Reaps it if it has ended; never waits.
    void reap();
    bool backlogNow() const;

    qint64 m_id = 0;
    int m_input = -1;
    int m_output = -1;
    bool m_reaped = false;
    int m_status = 0;
    // Whether it wrote anything (an exit code of an unfit helper says something only before).
    bool m_answered = false;
    bool m_backlogRead = false;
};

} // namespace NimbraPro::PdfHelper
