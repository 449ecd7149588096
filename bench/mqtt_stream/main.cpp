// bench_mqtt_stream: how a HubSocket with its MQTT journal keeps up with a hub streaming MQTT
// frames, what it costs, and how long it keeps the main thread busy at a stretch.
//
//   bench_mqtt_stream [--seconds S] [--rates 20000,40000] [--payload BYTES] [--pin] [--cpu N] [--warmup S] [--lean]
//
// The hub simulator runs on its own thread and streams "mqtt" frames at each offered rate in
// turn. With --lean, the same stream is then taken by a lean receiver doing the same work by the
// shortest road (the same WebSocket client, a plain JSON parse, de-duplication by id, 0.2 s
// batches, the 2,000 cap, one journal line per frame written on a worker thread, the 20 -> 10 MiB
// cut), so the ratio of the two costs comes from one run on one machine. See --help for the
// columns.
#include "connection/hubsocket.h"
#include "connection/mqttjournal.h"

#include "eventstream.h"
#include "hubsim.h"

#include "../peakmemory.h"

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

const char *const columns =
    "Columns (one line per offered rate and receiver):\n"
    "  receiver   socket: HubSocket with its MqttJournal; lean: the lean reference (--lean)\n"
    "  offered/s  frames per second the simulator offered\n"
    "  taken      frames the receiver actually took (counted one by one, so a lost frame shows)\n"
    "             out of those offered\n"
    "  lag        how long after the simulator sent its last frame the receiver had taken them\n"
    "             all (taking includes the 0.2 s batch delay)\n"
    "  sustained  yes when every offered frame was taken with a lag of at most 0.25 s (the\n"
    "             0.2 s batch and 50 ms of timer slack)\n"
    "  CPU/frame  CPU time per taken frame of the whole process except the simulator's thread:\n"
    "             the main thread, the journal's worker and Qt's own threads\n"
    "  ratio      socket CPU/frame divided by lean CPU/frame at the same rate (with --lean)\n"
    "  worker     CPU time per taken frame of the journal's worker thread (socket) or of the\n"
    "             lean receiver's writer thread\n"
    "  blocked    the longest stretch in which the main thread could not have answered a frame\n"
    "             request (a window's update timer, an animation tick), as wall time / the main\n"
    "             thread's CPU time within it. The thread is free whenever its event loop finds\n"
    "             nothing to do and waits, and whenever the meter's 1 ms timer runs; a stretch is\n"
    "             the time between two such moments, whatever kept the thread: its own work, its\n"
    "             wait for a CPU (after a wake-up, or preempted), a lock, the virtual CPU being\n"
    "             away. Only the loop's idle wait is left out: a frame request that falls due\n"
    "             then is answered as soon as the thread wakes, and when the system wakes it late\n"
    "             (see 'overslept') or Qt rounds the poll's time-out up to whole milliseconds, no\n"
    "             work of the process is the cause. This is the figure to hold against a frame\n"
    "             budget; 'busy' is kept to compare with earlier runs\n"
    "  busy       the longest stretch in which the main thread's event loop did not get to a\n"
    "             1 ms timer, as wall time / the main thread's CPU time within it; it includes\n"
    "             the loop's idle waits for that timer, so even an idle program shows several ms\n"
    "             on a machine that wakes sleeping threads late (run with --rates 100 to see the\n"
    "             meter's own floor)\n"
    "  not idle   the longest such stretch less the time the event loop waited idle in it for\n"
    "             something to do (before a frame arrived, say); the wait a woken thread spent for\n"
    "             its CPU counts as not idle. A stretch with an idle wait in the middle counts its\n"
    "             two busy ends together, so this is at least 'blocked'\n"
    "  most CPU   the most main-thread CPU time spent within any one 'busy' stretch\n"
    "  RSS        resident memory of the process at the start and the end of the rate's run\n"
    "Then, for the longest busy stretch (wall) of each line, where its wall time went:\n"
    "  wall       the stretch's wall time (the 'busy' figure above)\n"
    "  main CPU   the main thread ran\n"
    "  runnable   the main thread was ready to run but waited for its CPU (taken by another\n"
    "             thread or program), from /proc/self/task/<tid>/schedstat\n"
    "  idle       the event loop waited in its poll with nothing to do\n"
    "  elsewhere  the rest: the main thread slept outside the event loop's wait (a lock, the\n"
    "             disk) or, with no context switch at all, the virtual CPU was not running\n"
    "  vol/invol  the main thread's voluntary (it slept) / involuntary (it was preempted)\n"
    "             context switches within the stretch\n"
    "  faults     the main thread's minor page faults within the stretch\n"
    "  worker     CPU time the journal's worker (socket) or the lean writer (lean) used within\n"
    "             the stretch; under --pin it shares the main thread's CPU\n"
    "  others     CPU time of the process's remaining threads but the simulator's\n"
    "  runnable Σ over the whole run, the time the main thread waited runnable for its CPU\n"
    "  for worker over the whole run, the part of that wait in which the receiver's worker ran\n"
    "             (per stretch the smaller of the two), and the most in one stretch\n"
    "Then, for the longest blocked stretch of each line:\n"
    "  wall, main CPU, runnable, elsewhere, worker   as above, within the blocked stretch\n"
    "  overslept  over the whole run, the most the event loop's idle wait lasted past its poll's\n"
    "             time-out while the thread was not runnable: the system woke the thread late (on\n"
    "             a virtual machine: the virtual CPU was not running). A timer-driven meter counts\n"
    "             such a wait as busy; 'blocked' does not\n"
    "CPU times are the system's accounting: on a virtual machine that does not report stolen time,\n"
    "time the host took the virtual CPU away from a running thread counts as that thread's CPU.\n"
    "Each receiver first takes --warmup seconds of stream at the first rate, unreported, so that\n"
    "the figures show a running stream rather than the process's first allocations.\n"
    "--pin runs the receiver's threads (main thread, journal worker, lean writer) on one CPU\n"
    "(--cpu, else the first allowed one) and the simulator on another, so figures 'on one core'\n"
    "are measured, not derived.\n";

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool pinThisThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The lean reference: what taking the stream costs when done by the shortest road.
class LeanReceiver : public QObject
{
public:
    static constexpr int cap = 2000;
    static constexpr qint64 sizeLimit = 20 * 1024 * 1024;
    static constexpr qint64 sizeKept = 10 * 1024 * 1024;

    struct Frame
    {
        qint64 seq = 0;
        QString at, topic, channel, direction, payload, id;
        bool truncated = false, retained = false, hasBytes = false;
        qint64 payloadBytes = 0;
    };

    LeanReceiver(const QString &journalPath, int pinCpu) : m_path(journalPath)
    {
        m_writerContext.moveToThread(&m_writer);
        m_writer.start();
        QSemaphore ready;
        QMetaObject::invokeMethod(&m_writerContext, [this, pinCpu, &ready] {
            if (pinCpu >= 0)
                pinThisThread(pinCpu);
            pthread_getcpuclockid(pthread_self(), &m_writerClock);
            ready.release();
        });
        ready.acquire();
        m_batch.setSingleShot(true);
        m_batch.setInterval(200);
        QObject::connect(&m_batch, &QTimer::timeout, this, [this] { flush(); });
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) { take(text); });
        QObject::connect(&m_ws, &QWebSocket::connected, this, [this] {
            m_ws.sendTextMessage(QStringLiteral("{\"type\":\"subscribe\",\"streams\":[\"mqtt\"]}"));
            m_live = true;
        });
    }
    ~LeanReceiver() override
    {
        m_writer.quit();
        m_writer.wait();
    }

    void open(const QUrl &base, const QString &token)
    {
        QUrl url = base;
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/api/v1/ws"));
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        m_ws.open(request);
    }
    void close() { m_ws.close(); }
    bool live() const { return m_live; }
    qint64 taken() const { return m_taken; }
    double writerCpu() const { return cpuSeconds(m_writerClock); }
    void waitForWriter()
    {
        QMetaObject::invokeMethod(&m_writerContext, [] {}, Qt::BlockingQueuedConnection);
    }

private:
    void take(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QLatin1String("type")).toString() != QLatin1String("mqtt"))
            return;
        const QJsonObject o = message.value(QLatin1String("frame")).toObject();
        Frame f;
        f.seq = o.value(QLatin1String("seq")).toInteger();
        f.at = o.value(QLatin1String("at")).toString();
        f.topic = o.value(QLatin1String("topic")).toString();
        f.channel = o.value(QLatin1String("channel")).toString();
        f.direction = o.value(QLatin1String("direction")).toString();
        f.payload = o.value(QLatin1String("payload")).toString();
        f.truncated = o.value(QLatin1String("truncated")).toBool();
        f.retained = o.value(QLatin1String("retained")).toBool();
        const QJsonValue bytes = o.value(QLatin1String("payloadBytes"));
        f.hasBytes = bytes.isDouble();
        f.payloadBytes = bytes.toInteger();
        f.id = f.at + QLatin1Char('#') + QString::number(f.seq);
        m_pending.append(std::move(f));
        if (!m_batch.isActive())
            m_batch.start();
    }

    void flush()
    {
        QList<Frame> kept;
        kept.reserve(m_pending.size());
        for (Frame &f : m_pending) {
            if (m_seen.contains(f.id))
                continue;
            m_seen.insert(f.id);
            kept.append(std::move(f));
        }
        m_pending.clear();
        m_taken += kept.size();
        m_frames.append(kept);
        const qsizetype surplus = m_frames.size() - cap;
        if (surplus > 0) {
            for (qsizetype i = 0; i < surplus; ++i)
                m_seen.remove(m_frames.at(i).id);
            m_frames.remove(0, surplus);
        }
        QMetaObject::invokeMethod(&m_writerContext, [path = m_path, kept] { write(path, kept); });
    }

    static void write(const QString &path, const QList<Frame> &frames)
    {
        QByteArray text;
        for (const Frame &f : frames) {
            text += "{\"seq\":" + QByteArray::number(f.seq) + ",\"at\":";
            json::appendString(text, f.at);
            text += ",\"topic\":";
            json::appendString(text, f.topic);
            text += ",\"channel\":";
            json::appendString(text, f.channel);
            text += ",\"direction\":";
            json::appendString(text, f.direction);
            text += ",\"payload\":";
            json::appendString(text, f.payload);
            text += f.truncated ? ",\"truncated\":true" : ",\"truncated\":false";
            if (f.hasBytes)
                text += ",\"payloadBytes\":" + QByteArray::number(f.payloadBytes);
            text += f.retained ? ",\"retained\":true}\n" : ",\"retained\":false}\n";
        }
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        (void)!::write(fd, text.constData(), size_t(text.size()));
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::close(fd);
        if (size > sizeLimit) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly) || !in.seek(size - sizeKept))
                return;
            const QByteArray window = in.read(sizeKept);
            const qsizetype newline = window.indexOf('\n');
            if (newline < 0)
                return;
            QFile out(path + QStringLiteral(".cut"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.write(window.constData() + newline + 1, window.size() - newline - 1);
                out.close();
                ::rename(QFile::encodeName(out.fileName()).constData(), native.constData());
            }
        }
    }

    QString m_path;
    QWebSocket m_ws;
    QTimer m_batch;
    QList<Frame> m_pending;
    QList<Frame> m_frames;
    QSet<QString> m_seen;
    qint64 m_taken = 0;
    bool m_live = false;
    QThread m_writer;
    QObject m_writerContext;
    clockid_t m_writerClock{};
};

// The main thread's own scheduling figures, read at every tick of the busy meter: its CPU time,
// the time it waited runnable for a CPU (/proc/self/task/<tid>/schedstat), its voluntary and
// involuntary context switches and its minor page faults (getrusage(RUSAGE_THREAD)).
struct ThreadSample
{
    qint64 cpuNs = 0;
    qint64 runqueueNs = 0;
    qint64 voluntary = 0, involuntary = 0, minorFaults = 0;
    qint64 idleNs = 0;    // the event loop waited idle in its poll (idle::totalNs)
    qint64 workerNs = 0;  // CPU time of the receiver's worker thread
    qint64 othersNs = 0;  // CPU time of the process's other threads but the simulator
};

// Where the wall time of one busy stretch went.
struct StretchBreakdown
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0;       // the main thread ran
    qint64 runqueueNs = 0;  // runnable, waiting for the CPU (preempted or not yet picked)
    qint64 idleNs = 0;      // the event loop waited idle for something to do
    qint64 voluntary = 0, involuntary = 0, minorFaults = 0;
    qint64 workerNs = 0;    // the receiver's worker ran (on the same CPU under --pin)
    qint64 othersNs = 0;    // the process's other threads ran (Qt's own, the lean writer)
    // The rest: off the CPU and not runnable outside the event loop's idle wait (a lock, the
    // disk), or, with no context switch at all, the virtual CPU itself was not running.
    qint64 elsewhereNs() const { return std::max<qint64>(0, wallNs - cpuNs - runqueueNs - idleNs); }
    // The stretch without the event loop's idle wait: how long the thread could not have drawn.
    qint64 busyNs() const { return wallNs - idleNs; }
};

// Time the main thread's event loop spent idle, waiting in its poll for something to do. The
// event loop's poll function is wrapped: a poll that finds nothing ready at once is idle until
// an event wakes the thread; the time the woken thread then waited for its CPU is not idle (it
// had work and could not do it), so it is taken off using the thread's run-queue delay.
namespace idle {
using PollFn = int (*)(void *fds, unsigned count, int timeout);
PollFn originalPoll = nullptr;
int schedstat = -1;
qint64 totalNs = 0;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The thread's time spent runnable but waiting for a CPU, from its schedstat.
qint64 runDelayNs(int fd)
{
    char text[128];
    const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long run = 0, wait = 0;
    return sscanf(text, "%llu %llu", &run, &wait) == 2 ? qint64(wait) : 0;
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The stretches between the main thread's free moments. The thread is free when its event loop
// finds nothing to do and waits (GLib polls with a time-out only when no source is ready and no
// timer is due) and when the meter's own 1 ms timer runs. A frame request (a window's update
// timer, an animation tick: Qt timers on the same dispatcher, held back by a ready socket just
// like the meter's) that fell due within such a stretch waited at most until its end; one that
// fell due while the loop waited was answered as soon as the thread woke. So the longest stretch
// is the longest the thread could not have answered a frame request, whatever kept it: its own
// work, its wait for a CPU after waking or when preempted, a lock, the virtual CPU being away.
// Left out is only the loop's idle wait, including a wait the system prolonged past the poll's
// time-out or that Qt rounded up to whole milliseconds: then the thread had nothing to do.
namespace blocked {
bool active = false;
std::function<qint64()> workerNs;   // CPU time of the receiver's worker thread
// The current stretch: its start and the main thread's figures there.
qint64 startNs = 0, startCpuNs = 0, startRunqueueNs = 0, startWorkerNs = 0;
StretchBreakdown longest;           // wall, main CPU, runnable and worker of the longest
qint64 mostOverslept = 0;           // most an idle poll overslept its time-out, not runnable

void reset(std::function<qint64()> worker, qint64 now, qint64 cpu, qint64 runqueue)
{
    workerNs = std::move(worker);
    startNs = now;
    startCpuNs = cpu;
    startRunqueueNs = runqueue;
    startWorkerNs = workerNs ? workerNs() : 0;
    longest = {};
    mostOverslept = 0;
    active = true;
}

// The thread is free at `now`: the stretch up to here ends.
void end(qint64 now, qint64 cpu, qint64 runqueue)
{
    const qint64 wall = now - startNs;
    if (!active || wall <= longest.wallNs)
        return;
    longest.wallNs = wall;
    longest.cpuNs = cpu - startCpuNs;
    longest.runqueueNs = runqueue - startRunqueueNs;
    longest.workerNs = (workerNs ? workerNs() : 0) - startWorkerNs;
}

// A stretch starts at `now`; `worker` is the worker's CPU time up to then.
void begin(qint64 now, qint64 cpu, qint64 runqueue, qint64 worker)
{
    startNs = now;
    startCpuNs = cpu;
    startRunqueueNs = runqueue;
    startWorkerNs = worker;
}
} // namespace blocked

int poll(void *fds, unsigned count, int timeout)
{
    const int ready = originalPoll(fds, count, 0);
    if (ready != 0 || timeout == 0)
        return ready;
    const qint64 wait0 = runDelayNs(schedstat);
    const qint64 t0 = monotonicNs();
    const qint64 cpu = blocked::active ? threadCpuNs() : 0;
    const qint64 worker0 = blocked::active && blocked::workerNs ? blocked::workerNs() : 0;
    blocked::end(t0, cpu, wait0);
    const int result = originalPoll(fds, count, timeout);
    const qint64 t1 = monotonicNs();
    const qint64 runnable = std::max<qint64>(0, runDelayNs(schedstat) - wait0);
    const qint64 slept = std::max<qint64>(0, t1 - t0 - runnable);
    totalNs += slept;
    if (timeout > 0)
        blocked::mostOverslept = std::max(blocked::mostOverslept, slept - qint64(timeout) * 1000000);
    if (blocked::active) {
        // The next stretch starts when the thread was woken: its wait for the CPU from then on
        // is part of it, and so is what the worker ran meanwhile (at most that wait).
        const qint64 worker1 = blocked::workerNs ? blocked::workerNs() : 0;
        blocked::begin(t1 - runnable, cpu, wait0, worker1 - std::min(runnable, worker1 - worker0));
    }
    return result;
}

// Wraps the poll of the main thread's event loop (the default GLib context Qt runs on). False
// when Qt runs without GLib here; then idle time is not told apart.
bool install(int schedstatFd)
{
    using ContextFn = void *(*)();
    using GetFn = PollFn (*)(void *);
    using SetFn = void (*)(void *, PollFn);
    const auto context = reinterpret_cast<ContextFn>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    const auto get = reinterpret_cast<GetFn>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    const auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (!context || !get || !set || !QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        return false;
    schedstat = schedstatFd;
    originalPoll = get(context());
    if (!originalPoll)
        return false;
    set(context(), &idle::poll);
    return true;
}
} // namespace idle

// The longest stretch in which the main thread's event loop did not reach a 1 ms timer, with
// what the main thread and the process's other threads did within it.
class BusyMeter : public QObject
{
public:
    BusyMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        const QByteArray path = "/proc/self/task/" + QByteArray::number(gettid()) + "/schedstat";
        m_schedstat = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        m_seesIdle = idle::install(m_schedstat);
    }
    // Whether idle time in the event loop's poll is measured (see idle::install).
    bool seesIdle() const { return m_seesIdle; }
    ~BusyMeter() override
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    // `workerNs` is the CPU time of the receiver's worker thread, `simNs` the simulator's.
    void start(std::function<qint64()> workerNs, std::function<qint64()> simNs)
    {
        m_workerNs = std::move(workerNs);
        m_simNs = std::move(simNs);
        m_longest = {};
        m_mostCpuNs = m_longestBusyNs = 0;
        m_waitedForWorkerNs = m_mostWaitedForWorkerNs = m_runnableNs = 0;
        m_clock.start();
        m_lastWall = 0;
        m_last = sample();
        idle::blocked::reset(m_workerNs, idle::monotonicNs(), m_last.cpuNs, m_last.runqueueNs);
        m_ticker.start();
    }
    void stop()
    {
        m_ticker.stop();
        idle::blocked::active = false;
    }
    // The longest stretch in which the main thread could not have answered a frame request (see
    // idle::blocked): wall, main CPU, runnable and worker.
    const StretchBreakdown &longestBlocked() const { return idle::blocked::longest; }
    // The most an idle wait of the event loop lasted past its poll's time-out without the thread
    // being runnable: the system woke it late (on a virtual machine, the virtual CPU was away).
    double mostOversleptMs() const { return idle::blocked::mostOverslept / 1e6; }
    const StretchBreakdown &longest() const { return m_longest; }
    // Over all stretches: how long the main thread waited, runnable, while the receiver's worker
    // ran on its CPU (per stretch the smaller of the two; under --pin they share one CPU), in
    // total and at most in one stretch; and its runnable waits in total.
    double waitedForWorkerMs() const { return m_waitedForWorkerNs / 1e6; }
    double mostWaitedForWorkerMs() const { return m_mostWaitedForWorkerNs / 1e6; }
    double runnableMs() const { return m_runnableNs / 1e6; }
    double mostCpuMs() const { return m_mostCpuNs / 1e6; }
    // The longest stretch without the event loop's idle wait within it.
    double longestBusyMs() const { return m_longestBusyNs / 1e6; }

private:
    static qint64 clockNs(clockid_t clock)
    {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    ThreadSample sample() const
    {
        ThreadSample s;
        s.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
        s.runqueueNs = idle::runDelayNs(m_schedstat);
        s.idleNs = idle::totalNs;
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        s.voluntary = usage.ru_nvcsw;
        s.involuntary = usage.ru_nivcsw;
        s.minorFaults = usage.ru_minflt;
        s.workerNs = m_workerNs ? m_workerNs() : 0;
        s.othersNs = clockNs(CLOCK_PROCESS_CPUTIME_ID) - s.cpuNs - s.workerNs - (m_simNs ? m_simNs() : 0);
        return s;
    }
    void tick()
    {
        const qint64 nowNs = idle::monotonicNs();
        const qint64 wall = m_clock.nsecsElapsed();
        const ThreadSample now = sample();
        const qint64 gap = wall - m_lastWall;
        const qint64 used = now.cpuNs - m_last.cpuNs;
        if (gap > m_longest.wallNs) {
            m_longest.wallNs = gap;
            m_longest.cpuNs = used;
            m_longest.runqueueNs = now.runqueueNs - m_last.runqueueNs;
            m_longest.idleNs = now.idleNs - m_last.idleNs;
            m_longest.voluntary = now.voluntary - m_last.voluntary;
            m_longest.involuntary = now.involuntary - m_last.involuntary;
            m_longest.minorFaults = now.minorFaults - m_last.minorFaults;
            m_longest.workerNs = now.workerNs - m_last.workerNs;
            m_longest.othersNs = std::max<qint64>(0, now.othersNs - m_last.othersNs);
        }
        m_mostCpuNs = std::max(m_mostCpuNs, used);
        m_longestBusyNs = std::max(m_longestBusyNs, gap - (now.idleNs - m_last.idleNs));
        const qint64 runnable = now.runqueueNs - m_last.runqueueNs;
        const qint64 waited = std::min(runnable, now.workerNs - m_last.workerNs);
        m_runnableNs += runnable;
        m_waitedForWorkerNs += waited;
        m_mostWaitedForWorkerNs = std::max(m_mostWaitedForWorkerNs, waited);
        m_lastWall = wall;
        m_last = now;
        // The meter's timer runs: a frame request due by now would run too.
        idle::blocked::end(nowNs, now.cpuNs, now.runqueueNs);
        idle::blocked::begin(nowNs, now.cpuNs, now.runqueueNs, now.workerNs);
    }

    QTimer m_ticker;
    QElapsedTimer m_clock;
    int m_schedstat = -1;
    std::function<qint64()> m_workerNs, m_simNs;
    qint64 m_lastWall = 0;
    ThreadSample m_last;
    StretchBreakdown m_longest;
    qint64 m_mostCpuNs = 0, m_longestBusyNs = 0;
    bool m_seesIdle = false;
    qint64 m_waitedForWorkerNs = 0, m_mostWaitedForWorkerNs = 0, m_runnableNs = 0;
};

// Runs the event loop until `done` holds or `limitMs` have passed.
void runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= limitMs)
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
}

struct RunResult
{
    qint64 offered = 0;
    qint64 taken = 0;
    double lagMs = -1;
    bool sustained = false;
    double cpuPerFrameUs = 0;
    double workerPerFrameUs = 0;
    double busyWallMs = 0, busyCpuMs = 0, mostCpuMs = 0, notIdleMs = 0;
    StretchBreakdown busiest;
    StretchBreakdown blocked;
    double oversleptMs = 0;
    double runnableMs = 0, waitedForWorkerMs = 0, mostWaitedForWorkerMs = 0;
    qint64 rssStartKiB = 0, rssEndKiB = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Streams MQTT frames from the hub simulator into a HubSocket with its journal.\n\n")
                                     + QString::fromUtf8(columns));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds of stream per rate."), QStringLiteral("s"),
                                           QStringLiteral("4"));
    const QCommandLineOption ratesOption(QStringLiteral("rates"), QStringLiteral("Offered rates, frames per second."),
                                         QStringLiteral("list"), QStringLiteral("20000,40000"));
    const QCommandLineOption payloadOption(QStringLiteral("payload"), QStringLiteral("Payload size in bytes."), QStringLiteral("bytes"),
                                           QStringLiteral("200"));
    const QCommandLineOption pinOption(QStringLiteral("pin"), QStringLiteral("Run the receiver on one CPU, the simulator on another."));
    const QCommandLineOption cpuOption(QStringLiteral("cpu"), QStringLiteral("The CPU for --pin."), QStringLiteral("n"), QStringLiteral("-1"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"),
                                          QStringLiteral("Seconds streamed at the first rate before measuring (not reported)."),
                                          QStringLiteral("s"), QStringLiteral("1"));
    const QCommandLineOption leanOption(QStringLiteral("lean"), QStringLiteral("Also run the lean reference at each rate and print the ratio."));
    parser.addOptions({secondsOption, ratesOption, payloadOption, pinOption, cpuOption, warmupOption, leanOption});
    parser.process(app);

    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int payload = parser.value(payloadOption).toInt();
    QList<int> rates;
    for (const QString &r : parser.value(ratesOption).split(u','))
        rates.append(r.toInt());

    // Pinning: the receiver's CPU and, for the simulator, the next allowed one.
    int receiverCpu = -1;
    int simCpu = -1;
    if (parser.isSet(pinOption)) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        QList<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                cpus.append(c);
        const int wanted = parser.value(cpuOption).toInt();
        receiverCpu = cpus.contains(wanted) ? wanted : cpus.first();
        simCpu = cpus.size() > 1 ? cpus.at((cpus.indexOf(receiverCpu) + 1) % cpus.size()) : receiverCpu;
        if (!pinThisThread(receiverCpu)) {
            QTextStream(stderr) << "cannot pin to CPU " << receiverCpu << "\n";
            return 1;
        }
    }

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    // The simulator on its own thread, so that it does not share the main thread's core.
    QThread simThread;
    QObject simContext;
    simContext.moveToThread(&simThread);
    simThread.start();
    HubSim *sim = nullptr;
    clockid_t simClock{};
    std::atomic<qint64> streamEndNs{0};
    QElapsedTimer since;
    since.start();
    QMetaObject::invokeMethod(
        &simContext, [&] {
            if (simCpu >= 0)
                pinThisThread(simCpu);
            sim = new HubSim;
            sim->start();
            pthread_getcpuclockid(pthread_self(), &simClock);
            QObject::connect(SimEventStream::of(*sim), &SimEventStream::mqttFinished, SimEventStream::of(*sim),
                             [&] { streamEndNs = since.nsecsElapsed(); });
        },
        Qt::BlockingQueuedConnection);
    SimEventStream *events = SimEventStream::of(*sim);
    const QString token = QStringLiteral("sim-token-owner");

    MqttJournal journal(data.path() + QStringLiteral("/mqtt"));
    (void)MqttJournal::workerCpuNs(); // starts the worker here, so that it inherits the pinning
    HubSocket socket(sim->hubId(), &journal);
    LeanReceiver lean(data.path() + QStringLiteral("/lean.jsonl"), receiverCpu);
    BusyMeter busy;

    // Streams `count` frames at `rate` into the receiver and measures it.
    auto measure = [&](int rate, int runSeconds, const std::function<qint64()> &taken, const std::function<double()> &workerCpu,
                       const std::function<void()> &waitForWorker) {
        RunResult r;
        r.offered = qint64(rate) * runSeconds;
        const qint64 start = taken();
        r.rssStartKiB = residentKiB();
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double sim0 = cpuSeconds(simClock);
        const double worker0 = workerCpu();
        streamEndNs = 0;
        busy.start([&] { return qint64(workerCpu() * 1e9); }, [&] { return qint64(cpuSeconds(simClock) * 1e9); });
        QMetaObject::invokeMethod(events, [=] { events->startMqtt(r.offered, rate, payload); });
        // Gives up well after the stream should have ended.
        runUntil([&] { return taken() - start >= r.offered; }, qint64(runSeconds) * 4000 + 2000);
        const qint64 doneNs = since.nsecsElapsed();
        busy.stop();
        QMetaObject::invokeMethod(events, [=] { events->stopMqtt(); }, Qt::BlockingQueuedConnection);
        waitForWorker();
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        const double simCpu = cpuSeconds(simClock) - sim0;
        r.taken = taken() - start;
        if (streamEndNs > 0)
            r.lagMs = (doneNs - streamEndNs) / 1e6;
        r.sustained = r.taken == r.offered && r.lagMs >= 0 && r.lagMs <= 250;
        r.cpuPerFrameUs = (process - simCpu) * 1e6 / std::max<qint64>(1, r.taken);
        r.workerPerFrameUs = (workerCpu() - worker0) * 1e6 / std::max<qint64>(1, r.taken);
        r.busiest = busy.longest();
        r.blocked = busy.longestBlocked();
        r.oversleptMs = busy.mostOversleptMs();
        r.runnableMs = busy.runnableMs();
        r.waitedForWorkerMs = busy.waitedForWorkerMs();
        r.mostWaitedForWorkerMs = busy.mostWaitedForWorkerMs();
        r.busyWallMs = r.busiest.wallNs / 1e6;
        r.busyCpuMs = r.busiest.cpuNs / 1e6;
        r.notIdleMs = busy.longestBusyMs();
        r.mostCpuMs = busy.mostCpuMs();
        r.rssEndKiB = residentKiB();
        return r;
    };

    QTextStream out(stdout);
    if (receiverCpu >= 0)
        out << "receiver pinned to CPU " << receiverCpu << ", simulator to CPU " << simCpu << "\n";
    out << "receiver  offered/s          taken      lag  sustained  CPU/frame   ratio    worker   blocked wall/CPU   busy wall/CPU     not idle   most CPU   RSS start/end\n";
    out.flush();
    QStringList breakdown, blockedBreakdown;
    auto print = [&](const char *name, int rate, const RunResult &r, double ratio) {
        out << QString::asprintf("%-8s  %9d  %6lld/%-6lld  %5.0f ms  %-9s  %6.2f µs  %6s  %5.2f µs  %6.2f / %5.2f ms  %6.2f / %5.2f ms  %6.2f ms  %6.2f ms  %6lld / %lld KiB\n", name,
                                 rate, r.taken, r.offered, r.lagMs, r.sustained ? "yes" : "no", r.cpuPerFrameUs,
                                 ratio > 0 ? qPrintable(QString::asprintf("%.2fx", ratio)) : "", r.workerPerFrameUs, r.blocked.wallNs / 1e6,
                                 r.blocked.cpuNs / 1e6, r.busyWallMs, r.busyCpuMs, r.notIdleMs, r.mostCpuMs, r.rssStartKiB, r.rssEndKiB);
        out.flush();
        const StretchBreakdown &b = r.busiest;
        breakdown << QString::asprintf("%-8s  %9d  %6.2f ms  %6.2f ms  %7.2f ms  %6.2f ms  %6.2f ms  %4lld / %-4lld  %6lld  %6.2f ms  %6.2f ms  %8.1f ms  %8.1f ms  %6.2f ms", name, rate,
                                       b.wallNs / 1e6, b.cpuNs / 1e6, b.runqueueNs / 1e6, b.idleNs / 1e6, b.elsewhereNs() / 1e6, b.voluntary,
                                       b.involuntary, b.minorFaults, b.workerNs / 1e6, b.othersNs / 1e6, r.runnableMs,
                                       r.waitedForWorkerMs, r.mostWaitedForWorkerMs);
        const StretchBreakdown &k = r.blocked;
        blockedBreakdown << QString::asprintf("%-8s  %9d  %6.2f ms  %6.2f ms  %7.2f ms  %7.2f ms  %6.2f ms  %9.2f ms", name, rate, k.wallNs / 1e6,
                                              k.cpuNs / 1e6, k.runqueueNs / 1e6, std::max<qint64>(0, k.wallNs - k.cpuNs - k.runqueueNs) / 1e6,
                                              k.workerNs / 1e6, r.oversleptMs);
    };

    const int warmup = std::max(0, parser.value(warmupOption).toInt());
    for (int i = warmup > 0 ? -1 : 0; i < rates.size(); ++i) {
        // Round -1 warms up at the first rate and is not reported.
        const int rate = rates.at(std::max(0, i));
        const int runSeconds = i < 0 ? warmup : seconds;
        socket.start(sim->baseUrl(), token, {HubSocket::Stream::Mqtt});
        runUntil([&] { return socket.stateKind() == HubSocket::StateKind::Live && events->openCount() == 1; }, 5000);
        if (socket.stateKind() != HubSocket::StateKind::Live) {
            QTextStream(stderr) << "the socket did not go live\n";
            return 1;
        }
        const RunResult s = measure(
            rate, runSeconds, [&] { return socket.framesTaken(); }, [] { return MqttJournal::workerCpuNs() / 1e9; },
            [] { MqttJournal::waitForIdle(); });
        socket.stop();
        runUntil([&] { return events->openCount() == 0; }, 5000);
        if (!parser.isSet(leanOption)) {
            if (i >= 0)
                print("socket", rate, s, 0);
            continue;
        }
        lean.open(sim->baseUrl(), token);
        runUntil([&] { return lean.live() && events->openCount() == 1; }, 5000);
        const RunResult l = measure(
            rate, runSeconds, [&] { return lean.taken(); }, [&] { return lean.writerCpu(); }, [&] { lean.waitForWriter(); });
        lean.close();
        runUntil([&] { return events->openCount() == 0; }, 5000);
        if (i < 0)
            continue;
        print("socket", rate, s, s.cpuPerFrameUs / std::max(0.001, l.cpuPerFrameUs));
        print("lean", rate, l, 0);
    }

    out << "\nlongest busy stretch, where its wall time went:\n"
        << "receiver  offered/s      wall    main CPU  runnable        idle   elsewhere  vol / invol  faults    worker    others   runnable Σ  for worker Σ / most\n";
    for (const QString &line : std::as_const(breakdown))
        out << line << "\n";
    out << "\nlongest blocked stretch, where its wall time went:\n"
        << "receiver  offered/s      wall    main CPU  runnable   elsewhere    worker   overslept\n";
    for (const QString &line : std::as_const(blockedBreakdown))
        out << line << "\n";
    out.flush();

    socket.stop();
    QMetaObject::invokeMethod(&simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    return 0;
}
