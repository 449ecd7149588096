// bench_lan_sweep: how long the Pi finder's subnet sweep takes over a /24 where three machines
// answer on port 22 and 250 addresses stay silent, how soon the first candidate is published,
// and the peak memory; beside it, nmap's TCP connect scan of port 22 over the same /24.
//
//   CORVEL_LAN_MACHINES=3 tests/provisioning/pi-lan.sh build/bench/lan_sweep/bench_lan_sweep [--runs 3]
//
// Needs root (network namespaces) and nmap. With 64 probes in flight and a 1.5 s time-out per
// silent address, the floor of a sweep of 253 targets is ceil(253 / 64) x 1.5 s = 6 s.
//
// Run as `bench_lan_sweep --serve ADDRESS GREETING`, the program is one machine's SSH port.
#include "provisioning/picandidatefinder.h"

#include "sshgreeter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include "../peakmemory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// No name resolves: the bench times the subnet step, not the well-known names.
class NoNames : public HostResolver
{
public:
    QCoro::Task<std::optional<QString>> resolveIPv4(QString) override { co_return std::nullopt; }
};

// The times are seconds on one clock that starts just before the sweep. The two fields that begin
// at -1 keep that value until their event is seen, which is how the handlers tell the first event
// from later ones.
struct Run
{
    double sweepSeconds = 0;        // startSweep() until the sweep ended
    double firstAnswerSeconds = -1; // until the first probe answered (a machine that greets)
    double firstPublishSeconds = -1;
    int candidates = 0;
};

// Builds a fresh finder for each run, so no candidates carry over, and spins a local event loop
// until the finder reports that it no longer searches.
Run sweepOnce()
{
    PiCandidateFinder::Services services = PiCandidateFinder::Services::system();
    // The services are changed before the finder is constructed from them, so the sweep runs
    // without a browser and without names.
    services.makeBrowser = nullptr;
    services.resolver = std::make_shared<NoNames>();
    PiCandidateFinder finder(services, PiCandidateFinder::Timing{});
    Run run;
    QElapsedTimer clock;
    QObject::connect(&finder, &PiCandidateFinder::progressChanged, &finder, [&] {
        if (run.firstAnswerSeconds < 0 && finder.progress() > 0)
            run.firstAnswerSeconds = clock.nsecsElapsed() / 1e9;
    });
    QObject::connect(&finder, &PiCandidateFinder::candidatesChanged, &finder, [&] {
        if (run.firstPublishSeconds < 0 && !finder.candidates().isEmpty())
            run.firstPublishSeconds = clock.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&finder, &PiCandidateFinder::isSearchingChanged, &loop, [&] {
        if (!finder.isSearching())
            loop.quit();
    });
    // The clock must run before startSweep(), because the handlers above read it as soon as the
    // finder signals.
    clock.start();
    finder.startSweep();
    loop.exec();
    run.sweepSeconds = clock.nsecsElapsed() / 1e9;
    run.candidates = int(finder.candidates().size());
    return run;
}

// Takes a copy to sort. An even count gives the upper of the two middle values: 4 runs read index
// 2. The list must not be empty, which the minimum of one run ensures.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Handled before the option parser, which does not know --serve and would end the program with
    // an error.
    if (argc >= 4 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        // The greeting arrives without its line end; an SSH identification line ends in CR LF.
        SSHGreeter ssh(QByteArray(argv[3]) + "\r\n");
        if (!ssh.listen(QHostAddress(QString::fromLatin1(argv[2])), 22))
            return 1;
        std::printf("READY\n");
        // Stdout is a pipe to the parent here and so is buffered; without the flush READY would
        // stay in this process and the parent would time out.
        std::fflush(stdout);
        return app.exec();
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Sweeps (and nmap scans) to time."), QStringLiteral("n"), QStringLiteral("3")});
    parser.process(app);
    // Text that is no number converts to 0, so it and --runs 0 both give one run.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    const QStringList pids = qEnvironmentVariable("CORVEL_LAN_MACHINE_PIDS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList addresses = qEnvironmentVariable("CORVEL_LAN_MACHINE_ADDRESSES").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pids.isEmpty()) {
        std::fprintf(stderr, "run me inside tests/provisioning/pi-lan.sh (CORVEL_LAN_MACHINES=3)\n");
        return 2;
    }

    std::vector<std::unique_ptr<QProcess>> machines;
    for (qsizetype k = 0; k < pids.size(); ++k) {
        auto process = std::make_unique<QProcess>();
        // Runs this same binary inside the network and mount namespaces of the machine's process,
        // so it can listen on that machine's address. The -- keeps nsenter from reading --serve as
        // its own option, and the greeting, passed without a shell, stays one argument despite its
        // space.
        process->start(QStringLiteral("nsenter"), {QStringLiteral("-t"), pids.at(k), QStringLiteral("-n"), QStringLiteral("-m"),
                                                   QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                                   QStringLiteral("--serve"), addresses.at(k),
                                                   QStringLiteral("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3")});
        // READY is printed only after listen() succeeded, so the sweeps start with every port
        // open.
        if (!process->waitForReadyRead(10000) || !process->readAll().contains("READY")) {
            std::fprintf(stderr, "machine %lld did not start\n", (long long)k + 1);
            return 1;
        }
        machines.push_back(std::move(process));
    }

    const int targets = 253;
    // The division is done in double so that ceil sees the fraction: 253 / 64 = 3.95 becomes 4
    // rounds, where integer division would give 3 and a floor of 4.5 s.
    const double floor = std::ceil(targets / double(PiCandidateFinder::kMaxProbesInFlight)) * 1.5;
    std::printf("subnet 10.78.0.0/24: %d targets, %lld answering, floor %.1f s\n", targets, (long long)pids.size(), floor);

    resetPeak();
    QList<double> sweeps, firstPublish, publishLag;
    for (int i = 0; i < runs; ++i) {
        const Run run = sweepOnce();
        sweeps.append(run.sweepSeconds);
        firstPublish.append(run.firstPublishSeconds);
        publishLag.append(run.firstPublishSeconds - run.firstAnswerSeconds);
        std::printf("finder run %d: sweep %.3f s, first answer %.3f s, first candidate %.3f s, %d candidates\n", i + 1,
                    run.sweepSeconds, run.firstAnswerSeconds, run.firstPublishSeconds, run.candidates);
    }
    // Read before the nmap loop, so the figure covers the sweeps alone.
    const qint64 finderPeak = peakKiB();

    QList<double> scans;
    int open = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess nmap;
        QElapsedTimer clock;
        clock.start();
        // Although the bench runs as root, --unprivileged makes nmap do without raw sockets. -Pn
        // skips host discovery, so silent addresses are probed too, and -n skips DNS lookups.
        nmap.start(QStringLiteral("nmap"), {QStringLiteral("--unprivileged"), QStringLiteral("-sT"), QStringLiteral("-Pn"),
                                            QStringLiteral("-n"), QStringLiteral("-p22"), QStringLiteral("10.78.0.0/24")});
        if (!nmap.waitForStarted(5000)) {
            std::fprintf(stderr, "nmap did not start: run scripts/install-deps.sh\n");
            return 1;
        }
        nmap.waitForFinished(600000);
        scans.append(clock.nsecsElapsed() / 1e9);
        // Overwritten by each run; the summary shows the last scan's count.
        open = int(nmap.readAllStandardOutput().count("22/tcp open"));
        std::printf("nmap run %d: %.3f s, %d open\n", i + 1, scans.last(), open);
    }
    rusage children{};
    // Counts only children that have ended and been waited for. The machines still run at this
    // point, so the peak is not theirs; stopping them earlier would mix them in.
    getrusage(RUSAGE_CHILDREN, &children);

    // A median of 6.3 s over a floor of 6.0 s prints as +5.0 %. Each median is taken on its own,
    // so the figures may come from different runs.
    std::printf("\nfinder sweep: median %.3f s (floor %.1f s, %+.1f %%), first candidate median %.3f s after start,"
                " %.3f s after its probe answered; peak memory %lld KiB\n",
                median(sweeps), floor, (median(sweeps) / floor - 1) * 100, median(firstPublish), median(publishLag),
                (long long)finderPeak);
    std::printf("nmap -sT -Pn -n -p22: median %.3f s, %d open; peak memory of the largest child %ld KiB\n", median(scans), open,
                children.ru_maxrss);

    for (auto &process : machines) {
        // nsenter replaces itself with the bench binary, so the signal reaches the listening
        // program directly.
        process->terminate();
        process->waitForFinished(3000);
    }
    return 0;
}
