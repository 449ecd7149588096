/*
 * Tests a journal that keeps the MQTT frames of each hub as JSON lines in a file named after the
 * hub's ID. Appending, forgetting and pruning are left to a worker, so the tests call waitForIdle
 * before they look at the disk, while restore is awaited for its frames. One journal and one
 * temporary data folder serve the whole run, and the journal's folder is removed after each test.
 * Where append would not leave the wanted state, a test writes the file by hand, and some steps
 * are called directly through MqttJournal::detail.
 */
#include "connection/mqttjournal.h"
#include "frameseqs.h"
#include "coroutines.h"

#include "records/text.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Steps = MqttJournal::detail;

namespace {

// The argument is an age: hubTime(60) is a minute ago. The tests use 8 * 24 * 3600 seconds, eight
// days, for frames that must count as stale.
QString hubTime(qint64 secondsAgo)
{
    return formatHubTimestamp(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
}

// One fresh time for the whole run, so that a frame built twice is the same frame.
const QString freshAt = hubTime(0);

HubMqttFrame frame(qint64 seq, const QString &at = freshAt, const QString &payload = u"{\"on\":true}"_s)
{
    HubMqttFrame f;
    f.seq = seq;
    f.at = at;
    f.topic = u"home/lamp/set"_s;
    f.channel = u"broker"_s;
    f.direction = u"in"_s;
    f.payload = payload;
    // This counts UTF-8 bytes, not characters of the QString; the two differ as soon as a payload
    // leaves ASCII.
    f.payloadBytes = payload.toUtf8().size();
    // The ID is made from the time and the number, so both have to be set before this line.
    f.id = HubMqttFrame::makeID(f.at, f.seq);
    return f;
}

// These are the exact bytes the journal should hold for a frame, line break included, so tests can
// compare whole files.
QByteArray line(const HubMqttFrame &f)
{
    return json::encode(f) + '\n';
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so tests of deletion ask QFileInfo::exists
    // instead.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed check returns from this helper and marks the test as failed, but the calling test
    // goes on; the macros also need a function that returns void.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestMqttJournal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // The journal is made in initTestCase and not with the fixture, because the environment has to
    // be set first.
    std::unique_ptr<MqttJournal> m_journal;
    MqttJournal &journal() { return *m_journal; }
    QString path(const QString &hubID) { return journal().filePath(hubID); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // This comes before the journal is made, so that a data folder looked up through the
        // variable lies in the temporary folder and not in the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_journal = std::make_unique<MqttJournal>();
    }

    void cleanup()
    {
        // Work still queued could write a file again after the folder is gone and leave it for the
        // next test, so the worker has to finish first.
        MqttJournal::waitForIdle();
        QDir(journal().directory()).removeRecursively();
    }

    void fileNameIsOneSafeName_data()
    {
        QTest::addColumn<QString>("hubID");
        QTest::addColumn<QString>("expected");
        QTest::newRow("separators") << u"hub:01/a"_s << u"hub-01-a.jsonl"_s;
        QTest::newRow("empty") << QString() << u".jsonl"_s;
        // Dots are replaced as well as slashes: the six characters of "../../" become six dashes,
        // and no part of the ID can name a parent folder.
        QTest::newRow("parent folder") << u"../../etc/passwd"_s << u"------etc-passwd.jsonl"_s;
        QTest::newRow("backslash and dot") << u"a\\b.c"_s << u"a-b-c.jsonl"_s;
        // The _s literal keeps its full length, so the zero character is part of the ID and does
        // not end it.
        QTest::newRow("controls") << u"a\nb\tc\u0000d\u007f"_s << u"a-b-c-d-.jsonl"_s;
        QTest::newRow("letters of any script") << u"Zürich-北京-٣"_s << u"Zürich-北京-٣.jsonl"_s;
        QTest::newRow("combining mark stays with its letter") << u"e\u0301/x"_s << u"e\u0301-x.jsonl"_s;
        // U+0D4E joins with the character after it into one grapheme. The slash must still be
        // replaced, so a grapheme may not pass on the strength of its first letter.
        QTest::newRow("prepended letter cannot carry a slash") << u"\u0d4e/x"_s << u"\u0d4e-x.jsonl"_s;
        // The emoji is two UTF-16 units but gives one dash, so replacement does not go unit by
        // unit.
        QTest::newRow("emoji") << u"\U0001F600hub"_s << u"-hub.jsonl"_s;
    }
    void fileNameIsOneSafeName()
    {
        QFETCH(QString, hubID);
        QFETCH(QString, expected);
        const QString name = MqttJournal::fileName(hubID);
        QCOMPARE(name, expected);
        QVERIFY(!name.contains(u'/'));
        QVERIFY(!name.contains(QChar(0)));
        for (QChar c : name)
            QVERIFY2(c.category() != QChar::Other_Control, qPrintable(name));
    }

    void idsThatDifferInReplacedCharactersShareAFile()
    {
        // Both IDs give "hub-01.jsonl", so a file name cannot be turned back into the hub's ID.
        QCOMPARE(MqttJournal::fileName(u"hub:01"_s), MqttJournal::fileName(u"hub/01"_s));
    }

    void appendCreatesPrivateFileAndAddsOnlyNewLines()
    {
        const QString id = u"hub-a"_s;
        journal().append({frame(1), frame(2)}, id);
        MqttJournal::waitForIdle();
        const QString p = path(id);
        QCOMPARE(readFile(p), line(frame(1)) + line(frame(2)));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        // The mask leaves the permission bits and drops the file type. The file is for its owner
        // to read and write, and the folder below, with 0700, for its owner to enter.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(journal().directory()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        journal().append({frame(3)}, id);
        MqttJournal::waitForIdle();
        QCOMPARE(readFile(p), line(frame(1)) + line(frame(2)) + line(frame(3)));
    }

    void largeBatchIsWrittenWholeAndInOrder()
    {
        // A batch far larger than one piece of the worker's work (encoding, writing) and with a
        // payload that makes lines of many lengths: every line is in the file once, in order,
        // after an existing line.
        const QString id = u"hub-large"_s;
        journal().append({frame(0)}, id);
        QList<HubMqttFrame> batch;
        QByteArray expected = line(frame(0));
        for (qint64 seq = 1; seq <= 6000; ++seq) {
            // Payload lengths run from 0 to 699 and start again, so line ends fall at ever
            // different offsets.
            batch.append(frame(seq, freshAt, QString(int(seq % 700), u'p')));
            expected += line(batch.last());
        }
        journal().append(batch, id);
        MqttJournal::waitForIdle();
        // This makes sure the batch is as large as the test needs: the payloads alone come to
        // 2,037,400 bytes, and the other fields lift the total over 2,097,152.
        QVERIFY(expected.size() > 2 * 1024 * 1024);
        QVERIFY(readFile(path(id)) == expected);
        // The caller's list is untouched by the worker freeing its share.
        QCOMPARE(batch.size(), 6000);
        QCOMPARE(batch.last().seq, 6000);
    }

    void releaseLeavesAnotherHolderIntact_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("sole holder") << false;
        QTest::newRow("shared") << true;
    }
    void releaseLeavesAnotherHolderIntact()
    {
        QFETCH(bool, shared);
        QList<HubMqttFrame> frames;
        QSet<QString> ids;
        for (qint64 seq = 0; seq < 1000; ++seq) {
            frames.append(frame(seq));
            ids.insert(frames.last().id);
        }
        // Copying a QList or QSet adds a reference to the same data. In the shared case release
        // therefore works on data that another holder still reads, and must give up its share
        // without touching the elements.
        const QList<HubMqttFrame> otherFrames = shared ? frames : QList<HubMqttFrame>();
        const QSet<QString> otherIDs = shared ? ids : QSet<QString>();
        Steps::Pacer pacer;
        Steps::release(frames, pacer);
        Steps::release(ids, pacer);
        QVERIFY(frames.isEmpty());
        QVERIFY(ids.isEmpty());
        if (shared) {
            QCOMPARE(otherFrames.size(), 1000);
            QCOMPARE(otherFrames.at(999).seq, 999);
            QCOMPARE(otherIDs.size(), 1000);
            // A newly built frame has the same ID as the one in the set, because freshAt is fixed
            // for the run.
            QVERIFY(otherIDs.contains(frame(999).id));
        }
    }

    void appendOfNothingTouchesNothing()
    {
        journal().append({}, u"hub-empty"_s);
        MqttJournal::waitForIdle();
        QVERIFY(!QFileInfo::exists(path(u"hub-empty"_s)));
    }

    void appendSkipsAJournalThatCannotOpen()
    {
        // Something that is not a file stands where the journal goes: the write is skipped and
        // whatever is there stays as it was.
        const QString p = path(u"hub-blocked"_s);
        // The journal's path becomes a folder with something in it, so it can neither be opened
        // for writing nor be removed as an empty folder.
        QVERIFY(QDir().mkpath(p + u"/inside"_s));
        journal().append({frame(1)}, u"hub-blocked"_s);
        MqttJournal::waitForIdle();
        QVERIFY(QFileInfo(p).isDir());
        QVERIFY(QFileInfo::exists(p + u"/inside"_s));
        // Restoring from such a path ends with an empty list as well, like a hub without a
        // journal.
        QVERIFY(awaitTask(journal().restore(u"hub-blocked"_s)).isEmpty());
    }

    void cutAtTwentyMebibytes_data()
    {
        QTest::addColumn<qint64>("sizeAfterAppend");
        QTest::addColumn<bool>("cut");
        // The limit itself is still allowed; the first byte beyond it brings the cut.
        QTest::newRow("exactly the limit") << MqttJournal::sizeLimit << false;
        QTest::newRow("one byte over") << MqttJournal::sizeLimit + 1 << true;
    }
    void cutAtTwentyMebibytes()
    {
        QFETCH(qint64, sizeAfterAppend);
        QFETCH(bool, cut);
        const QString id = u"hub-big"_s;
        const QString p = path(id);
        const HubMqttFrame last = frame(99);
        const QByteArray appended = line(last);
        // Filler of 100-byte lines, with the first line taking up the odd bytes.
        const qint64 fillerSize = sizeAfterAppend - appended.size();
        QByteArray filler;
        filler.reserve(fillerSize);
        // The first line has 100 to 199 bytes, which leaves a multiple of 100 for the rest. A
        // filler of 1234 bytes is one line of 134 and eleven of 100.
        const qint64 firstLen = 100 + fillerSize % 100;
        filler += QByteArray(firstLen - 1, 'f') + '\n';
        while (filler.size() < fillerSize)
            filler += QByteArray(99, 'x') + '\n';
        QCOMPARE(filler.size(), fillerSize);
        writeFile(p, filler);

        // The filler alone is below the limit in both cases, so it is this append that reaches or
        // passes it.
        journal().append({last}, id);
        MqttJournal::waitForIdle();
        const QByteArray whole = filler + appended;
        const QByteArray after = readFile(p);
        if (!cut) {
            QCOMPARE(after.size(), whole.size());
            return;
        }
        // The last sizeKept bytes will mostly begin inside a line. Dropping everything up to the
        // first line break makes the file start with a whole line, at the price of being a little
        // shorter than sizeKept.
        const QByteArray window = whole.right(MqttJournal::sizeKept);
        const QByteArray expected = window.mid(window.indexOf('\n') + 1);
        QVERIFY(after.size() <= MqttJournal::sizeKept);
        QCOMPARE(after.size(), expected.size());
        QVERIFY(after == expected);
        QVERIFY(after.endsWith(appended));
    }

    void cutLeavesAFileWithoutLineBreakInItsWindow()
    {
        const QString p = path(u"hub-one-line"_s);
        // The file is two bytes over the limit, and its one line break lies before the last
        // sizeLimit bytes. No line starts in the window, so a cut would have nothing whole to
        // keep.
        QByteArray bytes = "a\n" + QByteArray(MqttJournal::sizeLimit, 'x');
        writeFile(p, bytes);
        Steps::capSize(p);
        QCOMPARE(QFileInfo(p).size(), bytes.size());
    }

    void restoreDropsStaleLinesAndReturnsNewest()
    {
        const QString id = u"hub-r"_s;
        QByteArray content;
        // Stale lead: an old frame, a blank line, a line that is not JSON, another old frame.
        content += line(frame(1, hubTime(8 * 24 * 3600)));
        content += "\n";
        content += "not json\n";
        content += line(frame(2, hubTime(9 * 24 * 3600)));
        // From the first fresh line on, the file must survive byte for byte, whatever the later
        // lines hold. Restoring removes a stale front, not stale lines in general.
        const QByteArray kept = line(frame(3, hubTime(60))) + "{\"at\":\"" + hubTime(30).toUtf8()
                                + "\",\"seq\":4}\n" + "garbage in the middle\n" + line(frame(5, hubTime(8 * 24 * 3600)))
                                + line(frame(6));
        content += kept;
        writeFile(path(id), content);

        const QList<HubMqttFrame> restored = awaitTask(journal().restore(id));
        // The fresh line without every field, the middle garbage stay but are skipped; an old
        // frame after a fresh one stays.
        QCOMPARE(seqs(restored), (QList<qint64>{3, 5, 6}));
        QCOMPARE(restored.first().id, HubMqttFrame::makeID(restored.first().at, 3));
        // There is no waitForIdle before this: with a journal this short, the stale front has left
        // the file by the time the frames are handed back.
        QCOMPARE(readFile(path(id)), kept);
    }

    void restoreOfAllStaleJournalDeletesIt()
    {
        const QString id = u"hub-old"_s;
        writeFile(path(id), line(frame(1, hubTime(8 * 24 * 3600))) + line(frame(2, hubTime(8 * 24 * 3600))));
        QVERIFY(awaitTask(journal().restore(id)).isEmpty());
        // With no fresh line to start from, nothing is worth keeping, and the file is deleted
        // rather than left empty.
        QVERIFY(!QFileInfo::exists(path(id)));
        QVERIFY(awaitTask(journal().restore(u"hub-none"_s)).isEmpty());
    }

    void restoreReturnsLastThousandInOrder()
    {
        const QString id = u"hub-many"_s;
        QList<HubMqttFrame> frames;
        for (int i = 1; i <= 1500; ++i)
            frames.append(frame(i));
        journal().append(frames, id);
        // Nothing waits for the append here, so restore has to take its turn after work that was
        // queued before it.
        const QList<HubMqttFrame> restored = awaitTask(journal().restore(id));
        QCOMPARE(restored.size(), 1000);
        // Of the frames 1 to 1500 the last thousand are 501 to 1500. The limit applies to what is
        // returned; the file keeps its 1500 lines.
        QCOMPARE(restored.first().seq, 501);
        QCOMPARE(restored.last(), frames.last());
        QCOMPARE(readFile(path(id)).count('\n'), 1500);
    }

    void lastLinesMatchesSplittingTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QByteArray() << 3;
        QTest::newRow("no final newline") << QByteArray("a\nb\nc") << 2;
        QTest::newRow("blank lines skipped") << QByteArray("a\n\n\nb\n\n") << 5;
        QTest::newRow("only newlines") << QByteArray("\n\n\n") << 2;
        // Lines that straddle the reader's chunks.
        QByteArray big;
        // The global generator gives other lengths in each run. That is fine here, as the expected
        // lines come from splitting the same content and not from fixed values.
        auto *rng = QRandomGenerator::global();
        for (int i = 0; i < 4000; ++i)
            big += QByteArray(int(rng->bounded(0, 700)), char('a' + i % 26)) + '\n';
        QTest::newRow("chunk boundaries") << big << 1000;
        QTest::newRow("fewer lines than asked") << big << 10000;
        // The line of 600 KiB is the older of the two lines asked for, so it must be put together
        // whole however many chunks it spans.
        QTest::newRow("one giant line") << QByteArray(600 * 1024, 'g') + "\nshort\n" << 2;
    }
    void lastLinesMatchesSplittingTheWholeFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        const QString p = path(u"hub-lines"_s);
        writeFile(p, content);
        QList<QByteArray> pieces;
        for (const QByteArray &piece : content.split('\n'))
            if (!piece.isEmpty())
                pieces.append(piece);
        // The start is held at 0 when fewer lines exist than were asked for: two pieces and a
        // count of 5 would otherwise give -3.
        QCOMPARE(Steps::lastLines(p, count), pieces.mid(std::max<qsizetype>(0, pieces.size() - count)));
    }

    void forgetAfterAppendDeletesTheFile()
    {
        journal().append({frame(1)}, u"hub-f"_s);
        // This follows the append without a wait. If the two could change places, the append would
        // bring the file back after its deletion.
        journal().forget(u"hub-f"_s);
        MqttJournal::waitForIdle();
        QVERIFY(!QFileInfo::exists(path(u"hub-f"_s)));
    }

    void pruneKeepsSavedHubsOnly()
    {
        journal().append({frame(1)}, u"kept"_s);
        journal().append({frame(1)}, u"gone"_s);
        journal().append({frame(1)}, u"kept-but-idle"_s);
        MqttJournal::waitForIdle();
        // The journal of a saved hub gets a stale line in front of a fresh one, to show that
        // pruning also trims the files it keeps.
        writeFile(path(u"kept"_s), line(frame(1, hubTime(8 * 24 * 3600))) + line(frame(2)));
        const QString other = journal().directory() + u"/notes.txt"_s;
        writeFile(other, "keep me");
        QFile idle(path(u"kept-but-idle"_s));
        QVERIFY(idle.open(QIODevice::ReadWrite));
        // The frame inside is fresh and the hub is saved, yet the file must go: its modification
        // time, eight days back, decides here. It is set last, since another write would renew it.
        QVERIFY(idle.setFileTime(QDateTime::currentDateTimeUtc().addDays(-8), QFileDevice::FileModificationTime));
        idle.close();

        journal().prune({u"kept"_s, u"kept-but-idle"_s});
        MqttJournal::waitForIdle();
        QCOMPARE(readFile(path(u"kept"_s)), line(frame(2)));
        QVERIFY(!QFileInfo::exists(path(u"gone"_s)));
        QVERIFY(!QFileInfo::exists(path(u"kept-but-idle"_s)));
        QVERIFY(QFileInfo::exists(other));

        // With no saved hubs every journal goes, but a file without the journal's ending still
        // stays.
        journal().prune({});
        MqttJournal::waitForIdle();
        QVERIFY(!QFileInfo::exists(path(u"kept"_s)));
        QVERIFY(QFileInfo::exists(other));
    }

    void appendAfterATornLineKeepsTheNewFrames()
    {
        // The app died in the middle of an append: the file ends inside a line.
        const QString id = u"hub-torn"_s;
        journal().append({frame(1)}, id);
        MqttJournal::waitForIdle();
        // The first 25 bytes of a line have no line break and are not complete JSON.
        const QByteArray torn = line(frame(2)).left(25);
        QFile f(path(id));
        QVERIFY(f.open(QIODevice::Append));
        f.write(torn);
        f.close();

        journal().append({frame(3), frame(4)}, id);
        MqttJournal::waitForIdle();
        // The next append has to close the torn line with a line break first. Otherwise frame 3
        // would be glued to the fragment and be lost with it.
        QCOMPARE(readFile(path(id)), line(frame(1)) + torn + '\n' + line(frame(3)) + line(frame(4)));
        QCOMPARE(seqs(awaitTask(journal().restore(id))), (QList<qint64>{1, 3, 4}));
    }

    void leftoversOfAnInterruptedCut()
    {
        journal().append({frame(1)}, u"kept"_s);
        journal().append({frame(1)}, u"forgotten"_s);
        MqttJournal::waitForIdle();
        // Twice the allowed age puts the leftovers clearly past the point where a cut counts as
        // abandoned.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * MqttJournal::detail::abandonedCutSeconds);
        const auto leave = [&](const QString &hubID, bool aged) {
            QFile f(path(hubID) + MqttJournal::detail::cutSuffix);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(line(frame(9)));
            f.flush(); // before the time is set: a later flush would set it again
            if (aged)
                QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        };
        leave(u"kept"_s, true);
        leave(u"gone"_s, true);
        leave(u"busy"_s, false); // another Corvel may be cutting it right now
        leave(u"forgotten"_s, false);

        // The leftover of this hub is fresh, so its age gives no reason to remove it; forgetting
        // the hub has to take it along with the journal.
        journal().forget(u"forgotten"_s);
        journal().prune({u"kept"_s, u"busy"_s});
        MqttJournal::waitForIdle();
        QStringList left = QDir(journal().directory()).entryList(QDir::Files);
        left.sort();
        // Age decides about leftovers in pruning: the old one of "kept" goes although its hub is
        // saved, and the fresh one of "busy" stays although it has no journal beside it.
        QCOMPARE(left, (QStringList{u"busy.jsonl.cut"_s, u"kept.jsonl"_s}));
        // The leftover held frame 9, which must not find its way into the journal.
        QCOMPARE(readFile(path(u"kept"_s)), line(frame(1)));
    }

    // The age check and the restore read the file in chunks: stale runs, lines and a torn end
    // that straddle or outgrow a chunk give what reading the whole file would.
    void restoreAcrossChunks_data()
    {
        QTest::addColumn<QByteArray>("stale");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QList<qint64>>("restored");
        QTest::addColumn<bool>("deleted");
        const QString old = hubTime(8 * 24 * 3600);
        QByteArray manyOld; // numbered from 1000 up
        // The first line gets 1000. At more than 300 bytes a line, 700 KiB is reached in fewer
        // than 2,400 lines, so old numbers stay far below the fresh ones, which start at 100001.
        qint64 seq = 999;
        while (manyOld.size() < 700 * 1024)
            manyOld += line(frame(++seq, old, QString(300, u'o')));
        QByteArray manyFresh;
        QByteArray fewFresh; // the last 300 of them
        QList<qint64> lastThousand;
        for (qint64 s = 1; s <= 1200; ++s) {
            manyFresh += line(frame(100000 + s, freshAt, QString(400, u'f')));
            if (s > 900)
                fewFresh += line(frame(100000 + s, freshAt, QString(400, u'f')));
            // Of the 1200 fresh frames the last thousand are 100201 to 101200. The last 300 of
            // those, 100901 on, are what fewFresh holds and what mid(700) picks below.
            if (s > 200)
                lastThousand.append(100000 + s);
        }
        // The number -1 lies outside the range that the test filters out, so this frame would show
        // up if it were returned by mistake.
        const QByteArray hugeOld = line(frame(-1, old, QString(600 * 1024, u'h')));
        const QByteArray hugeFresh = line(frame(7, freshAt, QString(600 * 1024, u'h')));
        QTest::addRow("stale run longer than a chunk") << manyOld << manyFresh << lastThousand << false;
        QTest::addRow("long journal, newest lines all fresh") << manyOld + manyOld << manyFresh << lastThousand << false;
        QTest::addRow("long journal, stale lines among the newest")
            << manyOld + manyOld << fewFresh << lastThousand.mid(700) << false;
        QTest::addRow("stale line longer than a chunk") << hugeOld + manyOld << line(frame(5)) << QList<qint64>{5} << false;
        QTest::addRow("fresh line longer than a chunk") << manyOld << hugeFresh + line(frame(8)) << QList<qint64>{7, 8} << false;
        // Taking off nine bytes removes the line break and the end of the JSON. Frame 6 cannot be
        // restored, but its bytes stay in the file, as they stand behind a fresh line.
        QTest::addRow("torn fresh end") << manyOld << line(frame(5)) + line(frame(6)).chopped(9) << QList<qint64>{5} << false;
        // A torn line cannot be dated and counts as stale. No fresh line is left then, and the
        // whole file goes.
        QTest::addRow("torn end alone") << manyOld << line(frame(6)).chopped(9) << QList<qint64>{} << true;
        QTest::addRow("old lines among fresh ones") << manyOld << line(frame(5)) + line(frame(1000, old)) + line(frame(6))
                                                   << QList<qint64>{5, 6} << false;
    }
    void restoreAcrossChunks()
    {
        QFETCH(QByteArray, stale);
        QFETCH(QByteArray, fresh);
        QFETCH(QList<qint64>, restored);
        QFETCH(bool, deleted);
        const QString id = u"hub-chunks"_s;
        writeFile(path(id), stale + fresh);
        QList<qint64> got = seqs(awaitTask(journal().restore(id)));
        // Old frames that stand after a fresh one stay in the file and are returned (left out of
        // the comparison here).
        got.removeIf([](qint64 s) { return s >= 1000 && s < 100000; });
        // The filter above is by number, so an old frame behind a fresh one, such as 1000 in the
        // last case, is not held against the result.
        QCOMPARE(got, restored);
        // A long journal hands its frames back before its stale front has left the file.
        MqttJournal::waitForIdle();
        QCOMPARE(QFileInfo::exists(path(id)), !deleted);
        if (!deleted)
            QCOMPARE(readFile(path(id)), fresh);
    }

    void isStaleRules_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("stale");
        // isStale takes a line without its line break, so the last byte is cut off.
        QTest::newRow("fresh") << line(frame(1)).chopped(1) << false;
        QTest::newRow("fresh with fraction") << QByteArray("{\"at\":\"" + hubTime(5).chopped(1).toUtf8() + ".250Z\"}") << false;
        QTest::newRow("old") << line(frame(1, hubTime(8 * 24 * 3600))).chopped(1) << true;
        // From here on come lines without a usable time. They count as stale, so they cannot hold
        // up the removal of a stale front.
        QTest::newRow("blank") << QByteArray() << true;
        QTest::newRow("array") << QByteArray("[1]") << true;
        QTest::newRow("no at") << QByteArray("{\"seq\":1}") << true;
        QTest::newRow("at not text") << QByteArray("{\"at\":5}") << true;
        QTest::newRow("at not a time") << QByteArray("{\"at\":\"yesterday\"}") << true;
        // Lines in the journal's own layout, which are judged without a full parse where that
        // cannot change the verdict.
        const QByteArray old = hubTime(8 * 24 * 3600).chopped(1).toUtf8();
        const QByteArray fresh = hubTime(5).chopped(1).toUtf8();
        QTest::newRow("own, old with fraction") << QByteArray("{\"seq\":1,\"at\":\"" + old + ".5Z\",\"topic\":\"t\"}") << true;
        // Skipping the full parse is harmless here: the time is old, and a line that is not JSON
        // would be stale as well.
        QTest::newRow("own, old, not JSON after") << QByteArray("{\"seq\":1,\"at\":\"" + old + "Z\",garbage") << true;
        QTest::newRow("own, fresh") << QByteArray("{\"seq\":-3,\"at\":\"" + fresh + "Z\",\"topic\":\"t\"}") << false;
        // The later of two equal keys counts in the parsed object. An old time at the front
        // therefore does not settle the verdict when another "at" follows.
        QTest::newRow("own, old, later fresh at") << QByteArray("{\"seq\":1,\"at\":\"" + old + "Z\",\"at\":\"" + fresh + "Z\"}") << false;
        QTest::newRow("own, old, escaped fresh at") << QByteArray("{\"seq\":1,\"at\":\"" + old + "Z\",\"\\u0061t\":\"" + fresh + "Z\"}") << false;
        QTest::newRow("own, impossible date before") << QByteArray("{\"seq\":1,\"at\":\"2019-02-30T00:00:00Z\"}") << true;
        // Compared as text, this date would be later than the limit and look fresh. There is no
        // month 13, so it is not a time and the line is stale.
        QTest::newRow("own, impossible date after") << QByteArray("{\"seq\":1,\"at\":\"2999-13-01T00:00:00Z\"}") << true;
        // Two hours of offset make no difference to a time eight days back, while the +00:00 in
        // the next case means the same as Z.
        QTest::newRow("own, old with offset") << QByteArray("{\"seq\":1,\"at\":\"" + old + "+02:00\"}") << true;
        QTest::newRow("own, fresh with offset") << QByteArray("{\"seq\":1,\"at\":\"" + fresh + "+00:00\"}") << false;
    }
    void isStaleRules()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, stale);
        // The second argument is the oldest time still accepted, counted back from now at the
        // moment of the check.
        QCOMPARE(Steps::isStale(line, QDateTime::currentDateTimeUtc().addSecs(-MqttJournal::ageLimitSeconds)), stale);
    }
};

QTEST_GUILESS_MAIN(TestMqttJournal)
#include "tst_mqttjournal.moc"
