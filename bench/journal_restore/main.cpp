// bench_journal_restore: how long restoring the newest 1,000 frames takes, and how much memory it
// needs, for journals of growing size up to a full one (20 MiB).
//
//   bench_journal_restore [--rounds N]
//
// Works in a temporary data folder; prints one line per journal size.
#include "connection/mqttjournal.h"
#include "records/text.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "../peakmemory.h"

#include <algorithm>
#include <cstdio>

namespace {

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
    return json::encode(f) + '\n';
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 20;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i >= 0 && i + 1 < args.size())
        rounds = std::max(1, args.at(i + 1).toInt());

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QTextStream out(stdout);
    out << "journal size   lines    restore median   restore worst   peak memory growth\n";

    const QString hub = QStringLiteral("bench-hub");
    MqttJournal journal(data.path() + QStringLiteral("/mqtt"));
    const QString path = journal.filePath(hub);
    const QString at = formatHubTimestamp(QDateTime::currentDateTimeUtc());
    for (const qint64 mib : {1, 5, 10, 20}) {
        // Fills the journal to just under the size, as appends would leave it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        qint64 lines = 0;
        QByteArray block;
        while (file.size() + block.size() < mib * 1024 * 1024 - 1024) {
            block += frameLine(++lines, at);
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
        file.close();

        QList<double> times;
        qint64 peakGrowth = 0;
        for (int r = 0; r < rounds; ++r) {
            MqttJournal::waitForIdle();
            resetPeak();
            const qint64 before = peakKiB();
            QElapsedTimer t;
            t.start();
            const QList<HubMqttFrame> frames = QCoro::waitFor(journal.restore(hub));
            times.append(t.nsecsElapsed() / 1e6);
            peakGrowth = std::max(peakGrowth, peakKiB() - before);
            if (frames.size() != MqttJournal::restoreCount || frames.last().seq != lines) {
                out << "restore returned " << frames.size() << " frames\n";
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        out << QString::asprintf("%6.1f MiB   %7lld   %10.2f ms   %11.2f ms   %10lld KiB\n",
                                 QFileInfo(path).size() / 1048576.0, lines, times.at(times.size() / 2), times.last(),
                                 peakGrowth);
        out.flush();
    }
    return 0;
}
