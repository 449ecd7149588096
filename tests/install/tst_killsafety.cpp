// Kills a writer at random moments (SIGKILL, fixed seed) while it appends to an MQTT journal,
// saves the hub list and remembers Pis, and checks after each kill, in a fresh process that
// starts the way Corvel starts, that every file reads, every write the writer finished is
// there, and nothing a killed write left behind survives that start.
//
// The writer and the checker are this same program, started with CORVEL_KILL_ROLE set.
// CORVEL_KILL_ROUNDS raises the number of rounds for a longer run by hand.

#include "connection/hubstore.h"
#include "coroutines.h"
#include "connection/mqttjournal.h"
#include "connection/tokenstore.h"
#include "install/knownpis.h"
#include "platform/appdata.h"
#include "records/text.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <QCoroTask>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kRoleVariable = "CORVEL_KILL_ROLE";
constexpr auto kStartVariable = "CORVEL_KILL_START";
const QString kHubID = u"hub-kill"_s;
constexpr int kBatch = 16; // frames per journal append
constexpr int kPayloadBytes = 2 * 1024;
constexpr int kHubCount = 150;       // a hub list large enough that a save takes a moment
constexpr int kPiHosts = 40;

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantory-corvel"_s;
}

// Tells the parent about a finished write; unbuffered, so a kill loses no finished report.
void report(const QByteArray &what, qint64 n)
{
    const QByteArray text = what + ' ' + QByteArray::number(n) + '\n';
    (void)::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
}

HubMqttFrame frameNumber(qint64 seq, const QString &payload)
{
    HubMqttFrame f;
    f.seq = seq;
    f.at = formatHubTimestamp(QDateTime::currentDateTimeUtc());
    f.topic = u"home/kill/state"_s;
    f.channel = u"broker"_s;
    f.direction = u"in"_s;
    f.payload = payload;
    f.payloadBytes = payload.size();
    f.id = HubMqttFrame::makeID(f.at, f.seq);
    return f;
}

// Writes until killed: each step appends a batch of frames, renames the first hub and
// remembers a Pi, reporting each write once it is complete. Numbers start at `start` so that
// no number is written twice across rounds.
int writerMain(qint64 start)
{
    MqttJournal journal;
    HubStore store(dataFolder(), TokenStore(), &journal);
    const QString payload(kPayloadBytes, u'x');
    report("ready", start);
    for (qint64 n = start;; ++n) {
        QList<HubMqttFrame> batch;
        for (int i = 0; i < kBatch; ++i)
            batch.append(frameNumber(n * kBatch + i, payload));
        journal.append(batch, kHubID);
        MqttJournal::waitForIdle();
        report("journal", n);

        store.rename(store.hubs().first(), u"name-"_s + QString::number(n));
        report("store", n);

        KnownPis::remember(u"pi-"_s + QString::number(n % kPiHosts), u"u"_s + QString::number(n), std::nullopt, true);
        report("pi", n);
    }
}

// Starts the way Corvel starts (the store reads its list, the journal is pruned) and prints
// what it finds, then what is left in the data folder.
int checkerMain()
{
    MqttJournal journal;
    HubStore store(dataFolder(), TokenStore(), &journal);
    QTextStream out(stdout);
    out << "unreadable " << (store.fileWasUnreadable() ? 1 : 0) << '\n';
    out << "hubs " << store.hubs().size() << '\n';
    if (!store.hubs().isEmpty())
        out << "name " << store.hubs().first().name << '\n';
    journal.prune({kHubID});
    const QList<HubMqttFrame> frames = awaitTask(journal.restore(kHubID));
    out << "frames";
    for (const HubMqttFrame &f : frames)
        out << ' ' << f.seq;
    out << '\n';
    const QList<KnownPi> pis = KnownPis::load();
    out << "pis " << pis.size() << '\n';
    if (!pis.isEmpty())
        out << "pi " << pis.first().user << '\n';
    MqttJournal::waitForIdle();
    QDirIterator it(dataFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << "file " << QDir(dataFolder()).relativeFilePath(it.filePath()) << '\n';
    }
    return 0;
}

// The checker's answer, read back.
struct Findings
{
    bool unreadable = true;
    int hubs = 0;
    qint64 name = -1;
    QList<qint64> frames;
    int pis = 0;
    qint64 pi = -1;
    QStringList files;
};

Findings parseFindings(const QByteArray &output)
{
    Findings f;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "unreadable")
            f.unreadable = value == "1";
        else if (key == "hubs")
            f.hubs = value.toInt();
        else if (key == "name")
            f.name = value.mid(5).toLongLong();
        else if (key == "frames") {
            for (const QByteArray &n : value.split(' '))
                if (!n.isEmpty())
                    f.frames.append(n.toLongLong());
        } else if (key == "pis")
            f.pis = value.toInt();
        else if (key == "pi")
            f.pi = value.mid(1).toLongLong();
        else if (key == "file")
            f.files.append(QString::fromUtf8(value));
    }
    return f;
}

} // namespace

class TestKillSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QProcessEnvironment environment(const char *role, qint64 start = 0) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
        env.insert(QString::fromLatin1(kStartVariable), QString::number(start));
        return env;
    }

    // Leftovers of a kill are removed only once they are a minute old, so that a save under way
    // in another Corvel is never touched: the next start is made to come two minutes later.
    void ageEverything() const
    {
        const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-120);
        QDirIterator it(m_home.filePath(u"data"_s), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(earlier, QFileDevice::FileModificationTime);
        }
    }

    // How often a kill landed inside a write, for the summary: a journal ending inside a line,
    // and temporary files of a save or a cut.
    int m_tornJournals = 0;
    int m_leftovers = 0;
    void noteWhatTheKillLeft()
    {
        QFile journal(dataFolder() + u"/mqtt/"_s + MqttJournal::fileName(kHubID));
        if (journal.open(QIODevice::ReadOnly) && journal.size() > 0 && journal.seek(journal.size() - 1)
            && journal.read(1) != "\n")
            ++m_tornJournals;
        QDirIterator it(dataFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name != u"hubs.json"_s && name != u"known-pis.json"_s && !name.endsWith(u".jsonl"_s))
                ++m_leftovers;
        }
    }

    // Appends whole frames to the journal until it holds `size` bytes, numbered from batch
    // `next` on; returns the next free batch number.
    qint64 padJournal(qint64 size, qint64 next) const
    {
        QFile journal(MqttJournal().filePath(kHubID));
        if (!journal.open(QIODevice::Append))
            return next;
        const QString payload(kPayloadBytes, u'p');
        qint64 seq = next * kBatch;
        while (journal.size() < size)
            journal.write(json::encode(frameNumber(seq++, payload)) + '\n');
        return seq / kBatch + 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
        // A list of hubs to save over and over; their tokens are not needed for that.
        QCborArray hubs;
        for (int i = 0; i < kHubCount; ++i) {
            KnownHub hub;
            hub.hubID = u"hub-"_s + QString::number(i);
            hub.name = u"name-0"_s;
            hub.host = u"10.0.0."_s + QString::number(i % 250 + 1);
            hub.port = 8420;
            hub.memberName = u"Study computer"_s;
            hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30), QTimeZone::utc());
            hubs.append(json::toValue(hub));
        }
        QVERIFY(QDir().mkpath(dataFolder()));
        QVERIFY(writeFileAtomically(dataFolder() + u"/hubs.json"_s, json::write(QCborValue(hubs), {.indent = 2, .sortKeys = true})));
    }

    void killedAtRandomMomentsLosesNothing()
    {
        const int rounds = qEnvironmentVariableIsSet("CORVEL_KILL_ROUNDS") ? qEnvironmentVariableIntValue("CORVEL_KILL_ROUNDS") : 16;
        QRandomGenerator random(20261216);
        qint64 next = 1;
        qint64 lastStore = -1, lastPi = -1;
        for (int round = 0; round < rounds; ++round) {
            // The journal is brought close to its size limit, so that the writer's first appends
            // cut it and a kill can land in the middle of a cut.
            // Every other round the kill comes soon after the writer is ready, around its first
            // appends, which cut the journal; the others give it time for many steps.
            const bool early = round % 2 == 0;
            next = padJournal(MqttJournal::sizeLimit - random.bounded(early ? 150 * 1024 : 3 * 1024 * 1024), next);
            QProcess writer;
            writer.setProcessEnvironment(environment("writer", next));
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            QTRY_VERIFY2_WITH_TIMEOUT(writer.canReadLine() || writer.state() != QProcess::Running, "writer not ready", 30000);
            QTest::qWait(int(early ? random.bounded(0, 40) : random.bounded(40, 200)));
            QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            // Only this round's appends are sure to be there: the padding before it may have cut
            // older ones away, as the size limit says.
            qint64 lastJournal = -1;
            qint64 reachedThisRound = next - 1;
            for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 2)
                    continue;
                const qint64 n = parts[1].toLongLong();
                reachedThisRound = std::max(reachedThisRound, n);
                if (parts[0] == "journal")
                    lastJournal = n;
                else if (parts[0] == "store")
                    lastStore = n;
                else if (parts[0] == "pi")
                    lastPi = n;
            }
            // A write may have finished without its report; the next round starts past it.
            next = reachedThisRound + 2;

            noteWhatTheKillLeft();
            ageEverything();
            QProcess checker;
            checker.setProcessEnvironment(environment("checker"));
            checker.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(checker.waitForFinished(60000));
            QCOMPARE(checker.exitCode(), 0);
            const Findings found = parseFindings(checker.readAllStandardOutput());
            const QByteArray context = "round " + QByteArray::number(round);

            QVERIFY2(!found.unreadable, context);
            QCOMPARE(found.hubs, kHubCount);
            QVERIFY2(found.name >= lastStore, context);
            QVERIFY2(found.pis <= kPiHosts && (lastPi < 0 || found.pis > 0), context);
            QVERIFY2(found.pi >= lastPi, context);

            if (lastJournal >= 0) {
                QVERIFY2(!found.frames.isEmpty(), context);
                QVERIFY2(found.frames.last() >= lastJournal * kBatch + kBatch - 1, context);
                // Restored frames keep their order, and every batch the writer finished after the
                // oldest one restored is there whole.
                for (qsizetype i = 1; i < found.frames.size(); ++i)
                    QVERIFY2(found.frames[i] > found.frames[i - 1], context);
                const QSet<qint64> present(found.frames.cbegin(), found.frames.cend());
                for (qint64 seq = lastJournal * kBatch; seq < lastJournal * kBatch + kBatch; ++seq)
                    QVERIFY2(present.contains(seq), context);
            }

            // Nothing stray after the start: the list of hubs, the known Pis and the journal.
            const QStringList expected{u"hubs.json"_s, u"known-pis.json"_s, u"mqtt/hub-kill.jsonl"_s};
            for (const QString &file : found.files)
                QVERIFY2(expected.contains(file), qPrintable(context + ": " + file));
            QVERIFY2(lastPi < 0 || found.files.contains(expected[1]), context);
            QVERIFY2(found.files.contains(expected[2]), context);
        }
        qInfo("%d kills left a torn journal line, %d left temporary files", m_tornJournals, m_leftovers);
    }
};

int main(int argc, char **argv)
{
    const QByteArray role = qgetenv(kRoleVariable);
    if (!role.isEmpty()) {
        QCoreApplication app(argc, argv);
        if (role == "writer")
            return writerMain(qEnvironmentVariableIntValue(kStartVariable));
        return checkerMain();
    }
    QCoreApplication app(argc, argv);
    TestKillSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killsafety.moc"
