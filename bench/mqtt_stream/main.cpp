// bench_mqtt_stream: how a HubSocket with its MQTT journal keeps up with a hub streaming MQTT
// frames, what it costs, and how long it keeps the main thread busy at a stretch.
//
//   bench_mqtt_stream [--seconds S] [--rates 20000,40000] [--payload BYTES] [--pin [CPU]] [--lean]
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

#include <fcntl.h>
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
    "  busy       the longest stretch in which the main thread's event loop did not get to a\n"
    "             1 ms timer, whatever kept it (reading frames, a batch, the journal), as wall\n"
    "             time / the main thread's CPU time within it; the CPU figure leaves out time the\n"
    "             system gave to other threads and programs\n"
    "  most CPU   the most main-thread CPU time spent within any one such stretch\n"
    "  RSS        resident memory of the process at the start and the end of the rate's run\n"
    "--pin [CPU] runs the receiver's threads (main thread, journal worker, lean writer) on one CPU\n"
    "(the first allowed one unless given) and the simulator on another, so figures 'on one core'\n"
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

// The longest stretch in which the main thread's event loop did not reach a 1 ms timer.
class BusyMeter : public QObject
{
public:
    BusyMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_longestWallNs = m_longestWallCpuNs = m_mostCpuNs = 0;
        m_clock.start();
        m_lastWall = 0;
        m_lastCpu = cpuNs();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    double longestWallMs() const { return m_longestWallNs / 1e6; }
    double longestWallCpuMs() const { return m_longestWallCpuNs / 1e6; }
    double mostCpuMs() const { return m_mostCpuNs / 1e6; }

private:
    static qint64 cpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void tick()
    {
        const qint64 wall = m_clock.nsecsElapsed();
        const qint64 cpu = cpuNs();
        const qint64 gap = wall - m_lastWall;
        const qint64 used = cpu - m_lastCpu;
        if (gap > m_longestWallNs) {
            m_longestWallNs = gap;
            m_longestWallCpuNs = used;
        }
        m_mostCpuNs = std::max(m_mostCpuNs, used);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastWall = 0, m_lastCpu = 0;
    qint64 m_longestWallNs = 0, m_longestWallCpuNs = 0, m_mostCpuNs = 0;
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
    double busyWallMs = 0, busyCpuMs = 0, mostCpuMs = 0;
    qint64 rssStartKiB = 0, rssEndKiB = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Streams MQTT frames from the hub simulator into a HubSocket with its journal.\n\n")
                                     + QString::fromLatin1(columns));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds of stream per rate."), QStringLiteral("s"),
                                           QStringLiteral("4"));
    const QCommandLineOption ratesOption(QStringLiteral("rates"), QStringLiteral("Offered rates, frames per second."),
                                         QStringLiteral("list"), QStringLiteral("20000,40000"));
    const QCommandLineOption payloadOption(QStringLiteral("payload"), QStringLiteral("Payload size in bytes."), QStringLiteral("bytes"),
                                           QStringLiteral("200"));
    const QCommandLineOption pinOption(QStringLiteral("pin"), QStringLiteral("Run the receiver on one CPU, the simulator on another."));
    const QCommandLineOption cpuOption(QStringLiteral("cpu"), QStringLiteral("The CPU for --pin."), QStringLiteral("n"), QStringLiteral("-1"));
    const QCommandLineOption leanOption(QStringLiteral("lean"), QStringLiteral("Also run the lean reference at each rate and print the ratio."));
    parser.addOptions({secondsOption, ratesOption, payloadOption, pinOption, cpuOption, leanOption});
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
    auto measure = [&](int rate, const std::function<qint64()> &taken, const std::function<double()> &workerCpu,
                       const std::function<void()> &waitForWorker) {
        RunResult r;
        r.offered = qint64(rate) * seconds;
        const qint64 start = taken();
        r.rssStartKiB = residentKiB();
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double sim0 = cpuSeconds(simClock);
        const double worker0 = workerCpu();
        streamEndNs = 0;
        busy.start();
        QMetaObject::invokeMethod(events, [=] { events->startMqtt(r.offered, rate, payload); });
        // Gives up well after the stream should have ended.
        runUntil([&] { return taken() - start >= r.offered; }, qint64(seconds) * 4000 + 2000);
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
        r.busyWallMs = busy.longestWallMs();
        r.busyCpuMs = busy.longestWallCpuMs();
        r.mostCpuMs = busy.mostCpuMs();
        r.rssEndKiB = residentKiB();
        return r;
    };

    QTextStream out(stdout);
    if (receiverCpu >= 0)
        out << "receiver pinned to CPU " << receiverCpu << ", simulator to CPU " << simCpu << "\n";
    out << "receiver  offered/s          taken      lag  sustained  CPU/frame   ratio    worker   busy wall/CPU     most CPU   RSS start/end\n";
    out.flush();
    auto print = [&](const char *name, int rate, const RunResult &r, double ratio) {
        out << QString::asprintf("%-8s  %9d  %6lld/%-6lld  %5.0f ms  %-9s  %6.2f µs  %6s  %5.2f µs  %6.2f / %5.2f ms  %6.2f ms  %6lld / %lld KiB\n", name,
                                 rate, r.taken, r.offered, r.lagMs, r.sustained ? "yes" : "no", r.cpuPerFrameUs,
                                 ratio > 0 ? qPrintable(QString::asprintf("%.2fx", ratio)) : "", r.workerPerFrameUs, r.busyWallMs,
                                 r.busyCpuMs, r.mostCpuMs, r.rssStartKiB, r.rssEndKiB);
        out.flush();
    };

    for (const int rate : rates) {
        socket.start(sim->baseUrl(), token, {HubSocket::Stream::Mqtt});
        runUntil([&] { return socket.stateKind() == HubSocket::StateKind::Live && events->openCount() == 1; }, 5000);
        if (socket.stateKind() != HubSocket::StateKind::Live) {
            QTextStream(stderr) << "the socket did not go live\n";
            return 1;
        }
        const RunResult s = measure(
            rate, [&] { return socket.framesTaken(); }, [] { return MqttJournal::workerCpuNs() / 1e9; },
            [] { MqttJournal::waitForIdle(); });
        socket.stop();
        runUntil([&] { return events->openCount() == 0; }, 5000);
        if (!parser.isSet(leanOption)) {
            print("socket", rate, s, 0);
            continue;
        }
        lean.open(sim->baseUrl(), token);
        runUntil([&] { return lean.live() && events->openCount() == 1; }, 5000);
        const RunResult l = measure(
            rate, [&] { return lean.taken(); }, [&] { return lean.writerCpu(); }, [&] { lean.waitForWriter(); });
        lean.close();
        runUntil([&] { return events->openCount() == 0; }, 5000);
        print("socket", rate, s, s.cpuPerFrameUs / std::max(0.001, l.cpuPerFrameUs));
        print("lean", rate, l, 0);
    }

    socket.stop();
    QMetaObject::invokeMethod(&simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    return 0;
}
