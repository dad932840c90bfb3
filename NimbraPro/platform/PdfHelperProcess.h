#pragma once

#include "PdfDocument.h"
#include "PdfHelperProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QProcess;

// What the users of the PDF helper share: how a helper is started and ended, and the bound on
// how many run at once. Internal to the platform layer's PDF code.
namespace NimbraPro::PdfHelper::Process {

// Helpers alive now (started and not yet reaped).
std::atomic<int> &running();

// The teardown moves this on: work started before it stores nothing and ends.
quint64 generation();
void nextGeneration();

// Starts the helper in `process`: in a session of its own, ended with the kit's process
// (or, for a helper started on a worker, with that worker), with an environment cut to what it
// needs and its standard error discarded.
void start(QProcess &process);
// The id the helper started with (0 when it did not start), also after it has ended.
qint64 startedId(const QProcess &process);
// The process ids of the helpers alive; forget() drops one that has ended.
QList<qint64> processIds();
void track(qint64 processId);
void forget(qint64 processId);
// Kills the helper and whatever it started.
void kill(QProcess &process);
// Main thread: lets go of a helper without waiting for it. It is killed (with its group) and
// reaped once it has ended, also when it never got going; `reaped` runs then.
void reap(QProcess *process, std::function<void()> reaped);

// Whether a helper that a signal ended was ended by its document's bounds: SIGXCPU (an answer's
// CPU budget, or its whole life's soft CPU limit). Not when the signal came from outside (the
// system short of memory, a person's kill, the kit itself, the kernel's SIGKILL past a CPU limit
// whose SIGXCPU code inside set aside), nor for a crash (SIGSEGV, an abort of the C library or of
// a failed assertion, and the like), which is logged. (A helper refused an allocation answers
// that its document is too large itself.)
bool endedByDocument(int signal);
// The CPU time (user and system) the process `processId` has used so far, in milliseconds; none
// when it cannot be read (gone, or no /proc). The kit watches its helpers' CPU time itself: code
// inside a helper may have set its own timers aside.
std::optional<qint64> cpuMilliseconds(qint64 processId);
// The time the process `processId` has been at work so far, in milliseconds: its CPU time, and
// the time it was ready to run and waited for a processor (where the kernel keeps it), which a
// busy machine turns its CPU time into; none when it cannot be read. A kernel built without that
// count shows zero for every process: its CPU time alone is read then.
std::optional<qint64> busyMilliseconds(qint64 processId);
// For tests: the file the kernel's count of a process's time at work is read from, with "%1" for
// its id; empty restores /proc/%1/schedstat.
void setScheduleFile(const QString &pattern);
// Whether the process `processId` is in uninterruptible sleep (state D: paging its memory in,
// waiting for a disk), a wait the kernel decides, not the process.
bool waitsUninterruptibly(qint64 processId);

// The watchdog over a helper the kit waits for: whether it was idle of its own at most half of
// the time on the clock since the last look (PdfHelperProtocol::ProgressPeriodMilliseconds). One
// that hangs, or sleeps between small bursts of work, is not. Time it spent waiting for the kit
// (which had not read its answer, or not sent all it asks) or for the kernel (paging, the disk)
// is no idleness of its own: a busy or swapping machine only slows it down. Its time at work is
// the kernel's count, or the time it was seen ready to run where more (the kernel counts a wait
// for a processor once it ends).
class ProgressWatch
{
public:
    // Watches `processId` from now. `waitsForKit` says whether the helper waits for the kit now.
    void start(qint64 processId, std::function<bool()> waitsForKit = {});
    // A glance at what the helper waits for now: the time since the last glance is not counted
    // against it when that wait is not its own. The waiting kit glances as often as it turns.
    void glance();
    // Whether it was idle of its own at most half the time since start() or the last look;
    // watches on from now.
    bool atWork();

private:
    qint64 m_processId = 0;
    std::function<bool()> m_waitsForKit;
    std::optional<qint64> m_busy;
    QElapsedTimer m_clock;
    // On m_clock, in nanoseconds: the last glance, and the time since the last look whose waits
    // were not its own, and that it was seen ready to run.
    qint64 m_glanced = 0;
    qint64 m_notItsOwn = 0;
    qint64 m_seenRunnable = 0;
};

// A helper that exited with `exitCode` before it answered anything: one that could not work under
// its confinement on this system (no verdict on its document) is logged, once for the process.
// (Once a helper has answered, its exit code says nothing of the system.)
void noteExit(int exitCode);

QByteArray numbersRequest(PdfHelperProtocol::Request kind, std::initializer_list<quint32> numbers);
// The `open` request up to the document's bytes, which follow it: its header and the digest.
QByteArray openHeader(const QByteArray &digest, quint32 documentBytes);
void sendOpen(QProcess &process, const Document &pdf);
// The pixels a page of `pagePoints` (as the helper's opening gave them) is drawn at to fit `box`:
// the helper draws exactly these, so a picture of any other size is none of its document's.
QSize pictureSize(const QSizeF &pagePoints, const QSize &box);
// Whether `all`, every page's size, keeps every size `known` has (an empty one: not read yet).
bool sameKnownSizes(const QList<QSizeF> &known, const QList<QSizeF> &all);
// Whether two readings of a document's page sizes agree: as many pages, and the same size where
// both know it.
bool agreeingSizes(const QList<QSizeF> &one, const QList<QSizeF> &other);
quint32 boxSide(int side);

// At most this many helpers run at once, whoever asks: each holds a slot from its start until it
// has been reaped.
namespace Slots {
inline constexpr int Most = 2;
// Blocking, for workers: waits for a slot; false, with none taken, once `abandoned` says so.
bool acquire(const std::function<bool()> &abandoned);
// A slot if one is free now.
bool tryAcquire();
// Main thread: `granted` runs on the main thread when a slot is the caller's (at once when one is
// free). A ticket of a request still waiting; cancel() withdraws it.
struct Waiter;
using Ticket = std::shared_ptr<Waiter>;
Ticket acquireLater(std::function<void()> granted);
void cancel(const Ticket &ticket);
void release();
int inUse();
} // namespace Slots

} // namespace NimbraPro::PdfHelper::Process
