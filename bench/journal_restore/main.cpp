// bench_journal_restore: how long restoring the newest 1,000 frames of a hub's MQTT journal takes,
// how much of it the main thread does, and how much memory it needs, for journals of growing size
// (up to a full one, 20 MiB) whose oldest lines are more than 7 days old (the first restore after
// a week away).
//
//   bench_journal_restore [--rounds N] [--sizes 1,5,10,20] [--stale 0,1,50,90]
//
// Every restore runs in a fresh process of its own (this program started again with --one), so
// the memory figure is the growth of a process that has not restored anything before. See
// --help for the columns.
#include "connection/mqttjournal.h"
#include "coroutines.h"
#include "records/text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "../peakmemory.h"

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace {

// Appended to the description that --help prints. The names repeat the header row main() writes,
// so a changed column has to be changed in both places.
const char *const columns =
    "Columns:\n"
    "  size        the journal's size before the restore\n"
    "  stale       the share of its lines, all at the front, that are older than 7 days\n"
    "  lines       lines in the journal before the restore\n"
    "  restore     median and worst time from calling restore until the main thread holds the\n"
    "              frames\n"
    "  file done   median time until the journal's worker has also dropped the stale lines from\n"
    "              the file (a long rest of the file is copied after the frames went back)\n"
    "  main CPU    median and worst CPU time the main thread spent on it (calling, taking the\n"
    "              result and its event loop while waiting)\n"
    "  main %      that CPU time as a share of the restore's time\n"
    "  worker CPU  median CPU time of the journal's worker thread (reading, decoding, dropping\n"
    "              the stale lines) and of any other thread until the file is done\n"
    "  memory      median and worst growth of resident memory at its peak until the file is done,\n"
    "              over what the fresh process held before it (KiB)\n"
    "Each round writes the journal anew and restores it once in a fresh process.\n";

// Milliseconds of CPU time on the given clock. The thread clock covers only the calling thread, so
// main-thread figures must be read on the main thread; the process clock sums all threads. Only
// the difference of two readings is used.
double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Encodes through HubMqttFrame::appendJson rather than by hand, so the lines carry the frame's own
// format. The payload is 6 + 192 + 2 = 200 characters, all ASCII, which is why payloadBytes can be
// taken from the string's length.
QByteArray frameLine(qint64 seq, const QString &at)
{
    HubMqttFrame f;
    f.seq = seq;
    f.at = at;
    f.topic = QStringLiteral("home/sensor/%1/state").arg(seq % 16);
    f.channel = QStringLiteral("broker");
    f.direction = QStringLiteral("in");
    f.payload = QStringLiteral("{\"v\":\"") + QString(192, QLatin1Char('x')) + QStringLiteral("\"}");
    f.payloadBytes = f.payload.size();
    QByteArray line;
    f.appendJson(line);
    return line + '\n';
}

// Writes a journal of just under `bytes` whose first `stalePercent` % of lines are 8 days old.
// Returns the number of lines and of fresh lines.
std::pair<qint64, qint64> writeJournal(const QString &path, qint64 bytes, int stalePercent)
{
    const QByteArray sample = frameLine(1, formatHubTimestamp(QDateTime::currentDateTimeUtc()));
    const qint64 total = (bytes - 1024) / sample.size();
    // Rounds down: 2,950 lines at 1 % give 29 stale ones. Sequence numbers 1 to 29 then get the
    // old time and 30 to 2,950 the fresh one, so the stale lines form one run at the front.
    const qint64 staleLines = total * stalePercent / 100;
    // A day past the 7-day limit, so that the time the run takes cannot shift a line from one side
    // of the limit to the other.
    const QString old = formatHubTimestamp(QDateTime::currentDateTimeUtc().addDays(-8));
    const QString fresh = formatHubTimestamp(QDateTime::currentDateTimeUtc());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {0, 0};
    QByteArray block;
    for (qint64 seq = 1; seq <= total; ++seq) {
        block += frameLine(seq, seq <= staleLines ? old : fresh);
        // Written out in blocks of a little over 256 KiB, so that the process whose memory is
        // measured next does not first hold a whole journal.
        if (block.size() > 256 * 1024) {
            file.write(block);
            block.clear();
        }
    }
    // The remainder that did not reach the block limit. It holds the newest lines, and without
    // them the check of the last sequence number in runOne() would fail.
    file.write(block);
    // On disk, as a journal written over days would be, so that the restore's own writing is
    // not slowed by the flushing of this one.
    file.flush();
    ::fdatasync(file.handle());
    return {total, total - staleLines};
}

// One restore in this process; prints "ms mainCpuMs growthKiB lines bytes workerCpuMs doneMs".
int runOne(qint64 mib, int stalePercent, const QString &folder)
{
    const QString hub = QStringLiteral("bench-hub");
    MqttJournal journal(folder + QStringLiteral("/mqtt"));
    // Asked of the journal itself, so that the file written here is the one restore() reads for
    // this hub.
    const QString path = journal.filePath(hub);
    const auto [lines, freshLines] = writeJournal(path, mib * 1024 * 1024, stalePercent);
    const qint64 bytes = QFileInfo(path).size();
    // Lets work the journal already has under way end first. The peak and the baselines are taken
    // after it and after the writing, so neither counts towards the restore.
    MqttJournal::waitForIdle();
    resetPeak();
    const qint64 before = residentKiB();
    const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer t;
    t.start();
    const QList<HubMqttFrame> frames = awaitTask(journal.restore(hub));
    // Read before the second wait, so that it ends when the main thread has the frames and leaves
    // out work on the file that still goes on.
    const double ms = t.nsecsElapsed() / 1e6;
    const double mainCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    // The worker may still be dropping stale lines. The total time, the worker's CPU time and the
    // peak are read only after this wait, so that they include that work.
    MqttJournal::waitForIdle();
    const double doneMs = t.nsecsElapsed() / 1e6;
    // What the process used less what this thread used: 90 ms in all and 12 ms here leave 78 ms
    // for the other threads. The thread clock is read again because mainCpu stops before the
    // second wait.
    const double workerCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0 - (cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
    const qint64 growth = peakKiB() - before;
    // Of 2,950 lines, 90 % stale leaves 295 fresh ones and all 295 are expected; 50 % leaves
    // 1,475, so restoreCount is the limit.
    const qint64 expected = std::min<qint64>(freshLines, MqttJournal::restoreCount);
    // Sequence numbers run from 1 to the line count, so the newest frame must carry that count.
    // The test for expected > 0 keeps last() from being called on an empty list.
    if (frames.size() != expected || (expected > 0 && frames.last().seq != lines)) {
        QTextStream(stderr) << "restore returned " << frames.size() << " frames, expected " << expected << "\n";
        return 1;
    }
    // main() picks these seven fields by position, so their order and number must agree with the
    // indexes there.
    QTextStream(stdout) << QString::asprintf("%.3f %.3f %lld %lld %lld %.3f %.3f\n", ms, mainCpu, growth, lines, bytes, workerCpu, doneMs);
    return 0;
}

// Sorts its own copy and needs at least one value. An even count gives the upper of the middle
// two: 1, 2, 3, 9 gives 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double worst(const QList<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times restores of the newest 1,000 frames of MQTT journals.\n\n")
                                     + QString::fromLatin1(columns));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Restores per journal (each in a fresh process)."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("Journal sizes in MiB."), QStringLiteral("list"),
                                         QStringLiteral("1,5,10,20"));
    const QCommandLineOption staleOption(QStringLiteral("stale"), QStringLiteral("Shares of stale lines at the front, in %."),
                                         QStringLiteral("list"), QStringLiteral("0,1,50,90"));
    const QCommandLineOption oneOption(QStringLiteral("one"), QStringLiteral("Internal: one restore of SIZE,STALE in FOLDER."),
                                       QStringLiteral("size,stale,folder"));
    parser.addOptions({roundsOption, sizesOption, staleOption, oneOption});
    parser.process(app);

    // The child's side: one measurement and no table. The value must split into exactly three
    // parts, so the folder's path may hold no comma; otherwise the exit code is 2.
    if (parser.isSet(oneOption)) {
        const QStringList parts = parser.value(oneOption).split(u',');
        if (parts.size() != 3)
            return 2;
        return runOne(parts.at(0).toLongLong(), parts.at(1).toInt(), parts.at(2));
    }

    // Text that is not a number converts to 0. At least one round is needed, as median() and
    // worst() cannot take an empty list.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    // Shared by the children, which run one after another and truncate the journal before writing
    // it. Removed when main() returns.
    QTemporaryDir data;
    QTextStream out(stdout);
    out << "    size   stale     lines   restore median/worst   file done   main CPU median/worst   main %   worker CPU   memory median/worst\n";
    out.flush();
    for (const QString &size : parser.value(sizesOption).split(u',')) {
        for (const QString &stale : parser.value(staleOption).split(u',')) {
            QList<double> times, cpus, growths, workers, dones;
            qint64 lines = 0;
            qint64 bytes = 0;
            for (int r = 0; r < rounds; ++r) {
                QProcess child;
                // Passes the child's error messages straight on, while its standard output stays
                // readable here for the figures.
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--one"), size + u',' + stale + u',' + data.path()});
                // Also false when the child could not start or needed more than two minutes. One
                // failure ends the whole run; rows already printed stay.
                if (!child.waitForFinished(120000) || child.exitCode() != 0) {
                    out << "the restore of " << size << " MiB with " << stale << " % stale lines failed\n";
                    return 1;
                }
                const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
                if (f.size() != 7)
                    return 1;
                workers.append(f.at(5).toDouble());
                dones.append(f.at(6).toDouble());
                times.append(f.at(0).toDouble());
                cpus.append(f.at(1).toDouble());
                growths.append(f.at(2).toDouble());
                lines = f.at(3).toLongLong();
                bytes = f.at(4).toLongLong();
            }
            // The size is the one measured, not the one asked for. The share divides the two
            // medians, so 3 ms of CPU time in a 12 ms restore is 25.0 %; the lower bound of 0.001
            // prevents a division by zero.
            out << QString::asprintf("%4.1f MiB   %3d %%   %7lld   %8.2f / %7.2f ms   %6.2f ms    %8.2f / %6.2f ms   %5.1f %%   %7.2f ms   %7.0f / %6.0f KiB\n",
                                     bytes / 1048576.0, stale.toInt(), lines, median(times), worst(times), median(dones), median(cpus),
                                     worst(cpus), 100.0 * median(cpus) / std::max(0.001, median(times)), median(workers), median(growths),
                                     worst(growths));
            out.flush();
        }
    }
    return 0;
}
