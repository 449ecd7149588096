// The traffic inspector's model over a real HubSocket: the visible frames kept current batch by
// batch, the list's window, following and its count, the open rows, the copy marks, Clear, and
// the status line through the states of a connection to the hub simulator.

#include "hubtabs/hubmqtttabmodel.h"
#include "frameseqs.h"
#include "hubtabs/mqttinspector.h"

#include "connection/mqttjournal.h"
#include "eventstream.h"
#include "hubsim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = HubSocket::StateKind;

namespace {

// Feeds numbered frames to a HubSocket and checks what HubMqttTabModel and its stream of rows make
// of them. Most data goes straight into handleMessage() without a connection; the socket publishes
// it in batches a moment later, so checks wait with QTRY until the socket has taken the frames.
// verifyInStep() then compares the model, which is updated step by step, with a list computed
// afresh from the socket's frames. The status tests connect to the simulator instead and drive it
// through its event stream. Clipboard and delays are injected, so copy marks can be checked
// without a desktop or real waiting.
const QString owner = u"sim-token-owner"_s;
// feed() picks from these by seq % 5, so seq 7 is a bridge frame and seq 5 starts over at the
// first. The last entry differs from the first in letter case alone, which brings the filters'
// treatment of case into the comparison.
const QStringList channels{u"zigbee-device"_s, u"vantory"_s, u"zigbee-bridge"_s, u"other"_s, u"Zigbee-Device"_s};

// The parts of a frame that tests vary. Tests fill it with designated initialisers, which must
// follow the order of the members, so reordering them breaks those calls.
struct FrameSpec
{
    QString channel = u"other"_s;
    QString topic;
    QString payload;
    bool truncated = false;
    // Left out of the message when unset, which is not the same as sending 0.
    std::optional<qint64> payloadBytes;
};

// Builds the text of one socket message as the hub would send it. An empty topic becomes
// home/node-<seq>, so a plain frame can be recognised by its number.
QByteArray message(qint64 seq, const FrameSpec &spec = {})
{
    QJsonObject frame{
        {u"seq"_s, seq},
        {u"at"_s, u"2026-12-17T10:00:%1Z"_s.arg(seq % 60, 2, 10, QLatin1Char('0'))},
        {u"topic"_s, spec.topic.isEmpty() ? u"home/node-%1"_s.arg(seq) : spec.topic},
        {u"channel"_s, spec.channel},
        {u"direction"_s, u"in"_s},
        {u"payload"_s, spec.payload},
        {u"truncated"_s, spec.truncated},
        {u"retained"_s, false},
    };
    if (spec.payloadBytes)
        frame.insert(u"payloadBytes"_s, *spec.payloadBytes);
    return QJsonDocument(QJsonObject{{u"type"_s, u"mqtt"_s}, {u"frame"_s, frame}}).toJson(QJsonDocument::Compact);
}

// Frames seq first … first+count-1 on mixed channels, some with "temp" in the topic or payload.
void feed(HubSocket &socket, qint64 first, qint64 count)
{
    // "Temp" is in the topic of multiples of 3 and "temp" in the payload of multiples of 7. Seq 12
    // matches by topic, 7 by payload, 21 by both and 1 by neither, so a search has to look at both
    // fields and ignore case.
    for (qint64 seq = first; seq < first + count; ++seq) {
        FrameSpec spec;
        spec.channel = channels.at(seq % channels.size());
        spec.topic = seq % 3 == 0 ? u"home/Temp-%1"_s.arg(seq) : QString();
        spec.payload = seq % 7 == 0 ? u"{\"temp\":%1}"_s.arg(seq) : u"{\"state\":\"ON\"}"_s;
        socket.handleMessage(message(seq, spec));
    }
}

// A socket that takes what it is handed and publishes it almost at once.
std::unique_ptr<HubSocket> quickSocket(const QString &hubID, MqttJournal *journal = nullptr)
{
    // A null journal keeps the frames in memory. Just the test of Clear passes one, since it
    // checks the file.
    auto socket = std::make_unique<HubSocket>(hubID, journal);
    HubSocket::Timing t;
    // Short but not zero: frames are still published from the event loop after handleMessage()
    // returns, so tests have to wait for them as the page would.
    t.batchDelay = 1ms;
    // Keeps the retry after a lost connection short, so the reconnect below fits into a QTRY wait.
    t.backoffUnit = 10ms;
    t.openTimeout = 5000ms;
    socket->setTiming(t);
    return socket;
}

// Runs delayed work by hand.
struct ManualDelay
{
    // In the order the delays were asked for. Each entry stands for a timer that has not fired
    // yet.
    QList<std::function<void()>> pending;
    MqttStreamModel::Delay delay()
    {
        // The returned function keeps a pointer to this object, so the object has to live as long
        // as the model may ask for delays. A wrong time fails the check and leaves the work out of
        // the queue.
        return [this](int ms, std::function<void()> work) {
            QCOMPARE(ms, MqttStreamModel::copyMarkMs);
            pending.append(std::move(work));
        };
    }
    // Takes the work out before running it, so work that asks for another delay can append to the
    // list. There must be something pending.
    void runFirst() { pending.takeFirst()(); }
};

} // namespace

class TestHubMqttTabModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Made in initTestCase() and not here, because the data folder has to be redirected first. It
    // is declared after the folder, so it is destroyed while the folder still exists.
    std::unique_ptr<MqttJournal> m_journal;
    int m_hubs = 0;
    // A new id per socket, "hub-inspector-1" first, so no test meets frames kept under another
    // test's hub.
    QString freshHubID() { return u"hub-inspector-%1"_s.arg(++m_hubs); }

    // The list holds what the rules give for the socket's frames, and draws the newest of them.
    static void verifyInStep(const HubMqttTabModel &model, const HubSocket &socket)
    {
        // The reference is computed in one pass from the socket's frames, independent of the steps
        // that brought the model there. A failed check returns from this helper alone; the calling
        // test goes on but is marked as failed.
        const auto wanted = mqttinspector::visibleFrames(socket.frames(), model.filter(), model.search());
        QCOMPARE(seqs(model.visibleFrames()), seqs(wanted));
        // With 1000 wanted frames and a cap of 800 the rows start at index 200, which is frame 201
        // here. With fewer frames than the cap they start at 0.
        const qsizetype start = std::max<qsizetype>(0, wanted.size() - MqttStreamModel::rowCap);
        QCOMPARE(seqs(model.stream()->rows()), seqs(wanted.mid(start)));
        QCOMPARE(model.stream()->rowCount(), int(wanted.size() - start));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Has to come before the journal is made, so its files land in the temporary folder and
        // not among the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_journal = std::make_unique<MqttJournal>();
    }

    void batchesKeepTheListInStep_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("rowsInView");
        QTest::addRow("all") << u"all"_s << QString() << 0;
        QTest::addRow("devices") << u"devices"_s << QString() << 0;
        // The search is typed with spaces around it and in capitals; trimming and ignoring case
        // must make it match "Temp" and "temp" in feed()'s frames.
        QTest::addRow("bridge, search in topic or payload") << u"bridge"_s << u"  TEMP "_s << 0;
        QTest::addRow("other") << u"other"_s << QString() << 0;
        QTest::addRow("a search that matches nothing") << u"all"_s << u"nowhere"_s << 0;
        // 0 in the other rows means that no view asked for summaries ahead. Here a view of 15 rows
        // does, and the results must not differ.
        QTest::addRow("all, summaries made ahead for a view") << u"all"_s << QString() << 15;
    }

    // Batches of every size, one beyond the socket's cap included, are applied as row inserts
    // and removes: no reset, no whole pass. Summaries made ahead for a view are those of the
    // rows' own frames.
    void batchesKeepTheListInStep()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(int, rowsInView);
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        // Filter and search are set before the socket is, so the passes they may cause come before
        // the count taken below.
        model.setFilterValue(filter);
        model.setSearch(search);
        model.stream()->setRowsInView(rowsInView);
        QCOMPARE(model.stream()->rowsInView(), rowsInView);
        model.setSocket(socket.get());
        // Taking on a socket may cost a full pass, so the count starts after it. From here on
        // batches alone must leave it unchanged.
        const int passes = model.fullPasses();
        QSignalSpy resets(model.stream(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removes(model.stream(), &QAbstractItemModel::rowsRemoved);

        qint64 next = 1;
        // The sums run 1, 38, 538, 1438, 1439, 3539, 3542, 4182 and 6181. The batch of 2100 is
        // larger than the socket's 2000 frames and replaces everything, while 1999 leaves exactly
        // one older frame in place.
        for (const qint64 batch : {1, 37, 500, 900, 1, 2100, 3, 640, 1999}) {
            feed(*socket, next, batch);
            next += batch;
            // Counts what ever came in. frameCount() would not do here, as it stands still once
            // the socket holds its cap.
            QTRY_COMPARE(socket->framesTaken(), next - 1);
            verifyInStep(model, *socket);
            const MqttStreamModel &stream = *model.stream();
            // Compares every drawn row, not just those in view, so a summary left on the wrong row
            // after inserts and removes would be seen.
            for (int row = 0; rowsInView > 0 && row < stream.rowCount(); ++row)
                QCOMPARE(stream.data(stream.index(row), MqttStreamModel::SummaryRole).toString(),
                         mqttinspector::payloadSummary(stream.rows().at(row).payload));
        }
        QCOMPARE(model.fullPasses(), passes);
        QCOMPARE(resets.size(), 0);
        // A list that never had rows has none to remove. The others must have dropped old rows on
        // the way, or the test would not have reached that part.
        if (search != u"nowhere"_s)
            QVERIFY(removes.size() > 0);
    }

    void filterAndSearchChangesAreKeyed()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        feed(*socket, 1, 1200);
        QTRY_COMPARE(socket->frameCount(), 1200);
        QSignalSpy resets(model.stream(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy filterChanges(&model, &HubMqttTabModel::filterChanged);

        // A filter changes many rows at once and still has to arrive as inserts and removes; the
        // reset count at the end covers all the changes in between.
        model.setFilterValue(u"bridge"_s);
        verifyInStep(model, *socket);
        model.setFilterValue(u"Bridge"_s); // not a raw value: nothing changes
        QCOMPARE(model.filterValue(), u"bridge"_s);
        // One signal for the change to "bridge" and none for the unknown value, which is ignored
        // instead of falling back to a default.
        QCOMPARE(filterChanges.size(), 1);
        const int passes = model.fullPasses();
        model.setSearch(u" \t"_s); // trims to the same empty search: no pass
        QCOMPARE(model.fullPasses(), passes);
        model.setSearch(u"temp"_s);
        verifyInStep(model, *socket);
        model.setFilterValue(u"all"_s);
        model.setSearch(QString());
        verifyInStep(model, *socket);
        QCOMPARE(resets.size(), 0);
    }

    void windowDrawsTheNewest800AndCopiesAll()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        QString copied;
        // The returned value tells the model whether the clipboard took the text, and the mark
        // follows it.
        model.stream()->setCopier([&copied](const QString &text) { copied = text; return true; });
        for (qint64 seq = 1; seq <= 1000; ++seq)
            socket->handleMessage(message(seq));
        QTRY_COMPARE(socket->frameCount(), 1000);
        QCOMPARE(model.visibleCount(), 1000);
        QCOMPARE(model.stream()->rowCount(), 800);
        // The list holds 1000 frames but draws 800, so the first drawn one is 1000 - 800 + 1 =
        // 201.
        QCOMPARE(model.stream()->rows().first().seq, qint64(201));
        QCOMPARE(model.stream()->rows().last().seq, qint64(1000));
        QCOMPARE(model.stream()->data(model.stream()->index(0), MqttStreamModel::TopicRole).toString(), u"home/node-201"_s);
        model.stream()->copyAll();
        const QStringList lines = copied.split(u'\n');
        // Copying takes the whole visible list, including the 200 frames that are no longer drawn.
        QCOMPARE(lines.size(), 1000);
        // A line is time, topic and payload with spaces between. These frames have an empty
        // payload, which leaves the space at the end.
        QCOMPARE(lines.first(), u"2026-12-17T10:00:01Z home/node-1 "_s);
        QCOMPARE(lines.last(), u"2026-12-17T10:00:40Z home/node-1000 "_s);
        QCOMPARE(model.stream()->copyTitle(), u"Copied"_s);
    }

    // Away from the bottom, the pill tells how much the list grew since: once the list holds the
    // socket's cap, frames that keep arriving push old ones out and the count stays.
    void newCountIsTheListsGrowth()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        MqttStreamModel &stream = *model.stream();
        feed(*socket, 1, 100);
        QTRY_COMPARE(socket->frameCount(), 100);
        QVERIFY(stream.isFollowing());
        QCOMPARE(stream.latestTitle(), u"Latest"_s);

        // Stands for the user scrolling away. The length at this moment, 100, is what later growth
        // is measured against.
        stream.updateFollowing(false);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        QSignalSpy scrolls(&stream, &MqttStreamModel::scrollToEndRequested);
        feed(*socket, 101, 1000);
        QTRY_COMPARE(socket->framesTaken(), qint64(1100));
        // The list grew from 100 to 1100, still under the cap, so growth and arrivals are the same
        // number here.
        QCOMPARE(stream.latestTitle(), u"1000 new"_s);
        // Four batches, starting at 1101, 1601, 2101 and 2601, which brings the total to 3100 and
        // the list to its cap.
        for (qint64 first = 1101; first <= 3100; first += 500) {
            feed(*socket, first, 500);
            QTRY_COMPARE(socket->framesTaken(), first + 499);
        }
        QCOMPARE(socket->frameCount(), HubSocket::frameCap);
        // 2000 held less the 100 from before gives 1900, although 3000 frames arrived in the
        // meantime.
        QCOMPARE(stream.newCount(), qint64(HubSocket::frameCap - 100));
        QCOMPARE(stream.latestTitle(), u"1900 new"_s);
        QCOMPARE(scrolls.size(), 0); // a list away from the bottom stays put

        // A jump is a signal of its own, apart from the scrolling that follows new frames, so a
        // view can treat a click differently from steady traffic.
        QSignalSpy jumps(&stream, &MqttStreamModel::jumpRequested);
        stream.jumpToLatest();
        QVERIFY(stream.isFollowing());
        QCOMPARE(jumps.size(), 1);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        // The jump turned following on again, so one more frame asks the view to scroll.
        feed(*socket, 3101, 1);
        QTRY_COMPARE(scrolls.size(), 1);
    }

    // Scrolled away at 40 messages: 43 read "3 new". A filter, a search or a Clear moves the count
    // with the list's length; a list no longer than when the user left reads "Latest".
    void newCountAfterClearAndFilter()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        MqttStreamModel &stream = *model.stream();
        for (qint64 seq = 1; seq <= 40; ++seq)
            socket->handleMessage(message(seq));
        QTRY_COMPARE(model.visibleCount(), 40);
        stream.updateFollowing(false);
        for (qint64 seq = 41; seq <= 43; ++seq)
            socket->handleMessage(message(seq));
        QTRY_COMPARE(model.visibleCount(), 43);
        QCOMPARE(stream.latestTitle(), u"3 new"_s);

        // Plain frames from message() are on the "other" channel, so this filter empties the list.
        // 0 is less than the 40 the user left at, and the pill shows no number.
        model.setFilterValue(u"bridge"_s);
        QCOMPARE(model.visibleCount(), 0);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        model.setFilterValue(u"all"_s);
        // The 40 is kept through the filter change, so with 43 frames back in the list the count
        // is 3 again.
        QCOMPARE(stream.latestTitle(), u"3 new"_s);
        // Matches node-4 and node-40 to node-43, five frames and fewer than 40.
        model.setSearch(u"node-4"_s);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        model.setSearch({});
        QCOMPARE(stream.latestTitle(), u"3 new"_s);

        model.clear();
        QCOMPARE(model.visibleCount(), 0);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        // Clear does not move the starting point either: two new frames are still fewer than 40,
        // so they are not announced.
        socket->handleMessage(message(44));
        socket->handleMessage(message(45));
        QTRY_COMPARE(model.visibleCount(), 2);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
        stream.updateFollowing(true);
        QCOMPARE(stream.latestTitle(), u"Latest"_s);
    }

    void openRowsSurviveAFilterChange()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        MqttStreamModel &stream = *model.stream();
        // The keys are given in the order b, a to show that both the opened lines and the summary
        // list them sorted.
        socket->handleMessage(message(1, {.channel = u"other"_s, .payload = u"{\"b\":1,\"a\":2}"_s}));
        socket->handleMessage(message(2, {.channel = u"vantory"_s}));
        QTRY_COMPARE(stream.rowCount(), 2);
        // A copy, since the rows it comes from are removed and inserted again by the filter below.
        const QString id = stream.rows().first().id;
        // A closed row gives no lines, so the payload is laid out just for rows that are open.
        QCOMPARE(stream.data(stream.index(0), MqttStreamModel::LinesRole).toStringList(), QStringList());

        QSignalSpy changed(&stream, &QAbstractItemModel::dataChanged);
        stream.toggleExpanded(id);
        QCOMPARE(changed.size(), 1);
        QVERIFY(stream.data(stream.index(0), MqttStreamModel::ExpandedRole).toBool());
        QCOMPARE(stream.data(stream.index(0), MqttStreamModel::LinesRole).toStringList(),
                 (QStringList{u"{"_s, u"  \"a\" : 2,"_s, u"  \"b\" : 1"_s, u"}"_s}));
        QCOMPARE(stream.data(stream.index(0), MqttStreamModel::SummaryRole).toString(), u"a=2 · b=1"_s);

        // Takes the frame out of the list altogether. Being open is remembered by the frame's id
        // and not by its row, which is why it comes back open.
        model.setFilterValue(u"devices"_s);
        QCOMPARE(stream.rowOf(id), -1);
        model.setFilterValue(u"all"_s);
        QCOMPARE(stream.rowOf(id), 0);
        QVERIFY(stream.data(stream.index(0), MqttStreamModel::ExpandedRole).toBool());
        // The neighbour must stay closed. State kept by row number could end up on it.
        QVERIFY(!stream.data(stream.index(1), MqttStreamModel::ExpandedRole).toBool());
        stream.toggleExpanded(id);
        QVERIFY(!stream.isExpanded(id));
    }

    // A header's line holds no more of the summary than the view says its width can show.
    void summaryLinesFollowTheLineWidth_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        QTest::addRow("a narrow list") << 12 << 12;
        // The width never falls below one character, whatever the view reports, for instance
        // before it has a size.
        QTest::addRow("nothing") << 0 << 1;
        QTest::addRow("wider than the cap") << 5000 << int(MqttStreamModel::summaryLineCap);
    }

    void summaryLinesFollowTheLineWidth()
    {
        QFETCH(int, asked);
        QFETCH(int, kept);
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        MqttStreamModel &stream = *model.stream();
        QStringList pairs;
        // 400 pairs of 12 characters, with commas and braces, make 5201 characters, enough to get
        // past the cap.
        for (int i = 0; i < 400; ++i)
            pairs.append(u"\"key%1\":%1"_s.arg(i, 3, 10, QChar(u'0')));
        socket->handleMessage(message(1, {.payload = u'{' + pairs.join(u',') + u'}'}));
        QTRY_COMPARE(stream.rowCount(), 1);
        const QModelIndex row = stream.index(0);
        const QString summary = stream.data(row, MqttStreamModel::SummaryRole).toString();
        QVERIFY(summary.size() > MqttStreamModel::summaryLineCap);
        // Until a view reports its width the line is cut at the cap.
        QCOMPARE(stream.data(row, MqttStreamModel::SummaryLineRole).toString(),
                 summary.left(MqttStreamModel::summaryLineCap));

        QSignalSpy changed(&stream, &QAbstractItemModel::dataChanged);
        stream.setLineChars(asked);
        QCOMPARE(stream.lineChars(), kept);
        QCOMPARE(stream.data(row, MqttStreamModel::SummaryLineRole).toString(), summary.left(kept));
        // Only the line is shortened. The full summary stays available under its own role.
        QCOMPARE(stream.data(row, MqttStreamModel::SummaryRole).toString(), summary);
        // The width starts at the cap, so asking for 5000 ends at the same value and must not
        // repaint anything.
        QCOMPARE(changed.size(), kept == MqttStreamModel::summaryLineCap ? 0 : 1);
        if (!changed.isEmpty())
            QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{MqttStreamModel::SummaryLineRole});
    }

    void openRowNotes_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<QString>("more");
        QTest::addRow("40 lines") << 40 << false << 40 << QString();
        // 40 lines is the most an open row draws, and 41 is the first count with a note, so these
        // two rows hold the limit from both sides.
        QTest::addRow("41 lines") << 41 << false << 40 << u"… 1 more lines — “Copy payload” takes all of them"_s;
        QTest::addRow("41 lines, cut") << 41 << true << 40 << u"… 1 more lines — “Copy what the hub kept” takes all of them"_s;
        // An empty payload still draws one empty line, so the open row is not without content.
        QTest::addRow("empty") << 0 << false << 1 << QString();
    }

    void openRowNotes()
    {
        QFETCH(int, lineCount);
        QFETCH(bool, truncated);
        QFETCH(int, drawn);
        QFETCH(QString, more);
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        QStringList lines;
        // Adds nothing when lineCount is 0, which makes the joined payload empty.
        for (int i = 1; i <= lineCount; ++i)
            lines.append(u"line %1"_s.arg(i));
        socket->handleMessage(message(1, {.payload = lines.join(u'\n'), .truncated = truncated}));
        MqttStreamModel &stream = *model.stream();
        QTRY_COMPARE(stream.rowCount(), 1);
        stream.toggleExpanded(stream.rows().first().id);
        const QModelIndex row = stream.index(0);
        QCOMPARE(stream.data(row, MqttStreamModel::LinesRole).toStringList().size(), drawn);
        QCOMPARE(stream.data(row, MqttStreamModel::MoreLinesNoteRole).toString(), more);
        // The note on a cut payload depends on the hub's flag and not on the number of lines, so
        // the row with 41 uncut lines must not have it.
        QCOMPARE(stream.data(row, MqttStreamModel::TruncationNoteRole).toString().isEmpty(), !truncated);
        QCOMPARE(stream.data(row, MqttStreamModel::CopyLabelRole).toString(),
                 truncated ? u"Copy what the hub kept"_s : u"Copy payload"_s);
    }

    void copyMarks()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        MqttStreamModel &stream = *model.stream();
        ManualDelay clock;
        // Replaces the timer, so a mark stays until runFirst() and the test decides when time
        // passes.
        stream.setDelay(clock.delay());
        QStringList board;
        bool takes = true;
        // Records the text even when it reports failure, so the board shows what was offered and
        // not what the clipboard kept.
        stream.setCopier([&](const QString &text) { board.append(text); return takes; });
        // A payload cut in the middle of its JSON, with a size of 5000 bytes against the few that
        // were kept.
        socket->handleMessage(message(1, {.topic = u"a/b"_s, .payload = u"{\"cut\":"_s, .truncated = true,
                                          .payloadBytes = 5000}));
        QTRY_COMPARE(stream.rowCount(), 1);
        const QString id = stream.rows().first().id;
        // Reads the mark through the role, as a delegate does, so it covers the row's state and
        // not lastCopy(), which belongs to the whole list.
        const auto rowCopy = [&]() -> MqttStreamModel::CopyOutcome {
            return MqttStreamModel::CopyOutcome(stream.data(stream.index(0), MqttStreamModel::RowCopyRole).toInt());
        };

        // The whole list: the mark follows what the clipboard did.
        stream.copyAll();
        QCOMPARE(stream.copyTitle(), u"Copied"_s);
        QCOMPARE(stream.copySymbol(), u"checkmark"_s);
        // Stands for the time of the mark running out, after which title and symbol return to
        // their resting state.
        clock.runFirst();
        QCOMPARE(stream.copyTitle(), u"Copy"_s);
        QCOMPARE(stream.copySymbol(), u"doc.on.doc"_s);
        takes = false;
        stream.copyAll();
        QCOMPARE(stream.copyTitle(), u"Couldn’t copy"_s);
        QCOMPARE(stream.copySymbol(), u"exclamationmark.triangle"_s);
        clock.runFirst();
        QCOMPARE(stream.lastCopy(), MqttStreamModel::CopyOutcome::None);

        // A row: only what the hub kept; each click's clearing runs at its own time.
        takes = true;
        board.clear();
        stream.copyPayload(id);
        QCOMPARE(board, QStringList{u"{\"cut\":"_s});
        QCOMPARE(rowCopy(), MqttStreamModel::CopyOutcome::Copied);
        takes = false;
        // The second click comes before the first one's clearing has run, so two clearings are now
        // pending.
        stream.copyPayload(id);
        QCOMPARE(rowCopy(), MqttStreamModel::CopyOutcome::Failed);
        // The first click's clearing also takes away the mark of the second. The one still pending
        // then finds nothing to clear and changes nothing.
        clock.runFirst();
        QCOMPARE(rowCopy(), MqttStreamModel::CopyOutcome::None);
        clock.runFirst();
        QCOMPARE(rowCopy(), MqttStreamModel::CopyOutcome::None);

        // The menu's items copy without a mark.
        board.clear();
        takes = true;
        stream.copyTopicQuietly(id);
        stream.copyPayloadQuietly(id);
        QCOMPARE(board, (QStringList{u"a/b"_s, u"{\"cut\":"_s}));
        QCOMPARE(rowCopy(), MqttStreamModel::CopyOutcome::None);
        // Nothing was queued, so the quiet copies did not even set a mark that would have to be
        // cleared later.
        QVERIFY(clock.pending.isEmpty());
        // An id without a frame, as after a row has dropped out of the list, sets no mark and
        // starts no delay.
        stream.copyPayload(u"no such frame"_s);
        QVERIFY(clock.pending.isEmpty());
    }

    void emptyListCopiesNothing()
    {
        HubMqttTabModel model;
        // A start value that differs from the result shows that the copier really is called, with
        // an empty text.
        QString copied = u"before"_s;
        model.stream()->setCopier([&copied](const QString &text) { copied = text; return true; });
        QVERIFY(model.stream()->isEmpty());
        model.stream()->copyAll();
        QCOMPARE(copied, QString());
        // The model has no socket here, so the text for an empty list does not depend on a
        // connection.
        QCOMPARE(model.stream()->emptyText(),
                 u"Nothing yet. Press a button on a device, or open the network to pair one."_s);
    }

    void clearWhilePaused()
    {
        const QString hub = freshHubID();
        // The journal is passed so that Clear can be checked on disk as well as in the list.
        auto socket = quickSocket(hub, m_journal.get());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        feed(*socket, 1, 30);
        QTRY_COMPARE(model.visibleCount(), 30);
        model.togglePause();
        QVERIFY(socket->isPaused());
        feed(*socket, 31, 3);
        // Needs no waiting: while paused, a frame is counted as skipped inside handleMessage() and
        // joins no batch.
        QCOMPARE(socket->skipped(), qint64(3));
        // The journal writes in the background. Without this the file check could run before the
        // file is there, and the same goes for its removal below.
        MqttJournal::waitForIdle();
        QVERIFY(QFile::exists(m_journal->filePath(hub)));

        model.clear();
        QCOMPARE(model.visibleCount(), 0);
        QCOMPARE(model.stream()->rowCount(), 0);
        QCOMPARE(socket->skipped(), qint64(0));
        // Clear empties the list, the skipped count and the file, but it does not resume: pausing
        // is a separate choice of the user.
        QVERIFY(model.isPaused());
        MqttJournal::waitForIdle();
        QVERIFY(!QFile::exists(m_journal->filePath(hub)));
        model.togglePause();
        feed(*socket, 40, 2);
        // Just the two frames sent after resuming appear. Those skipped during the pause are not
        // brought back.
        QTRY_COMPARE(model.visibleCount(), 2);
    }

    // The status line and what shows under it, through a real connection's states.
    void statusThroughTheSimulator()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        // The socket is set but not started, and the line already speaks of connecting, so the
        // page has no blank state before start().
        QCOMPARE(model.statusLabel(), u"Connecting to the hub’s event stream…"_s);
        QVERIFY(model.statusBusy());
        QVERIFY(!model.showsTraffic());
        QVERIFY(!model.unavailableMessage());

        socket->start(sim.baseUrl(), owner, {HubSocket::Stream::Mqtt});
        QTRY_COMPARE(model.statusLabel(), u"Live — 0 messages"_s);
        QTRY_VERIFY(model.showsTraffic());
        QCOMPARE(model.statusAction(), u"Pause"_s);
        events->startMqtt(5, 1000, 200);
        QTRY_COMPARE(model.statusLabel(), u"Live — 5 messages"_s);
        model.setFilterValue(u"bridge"_s);
        // The expected text is built from the filtered count, because how many of the five are on
        // the bridge channel is up to the simulator. It also has to drop the plural for exactly
        // one.
        QCOMPARE(model.statusLabel(), u"Live — %1 message%2"_s.arg(model.visibleCount()).arg(model.visibleCount() == 1 ? QString() : u"s"_s));
        model.setFilterValue(u"all"_s);

        model.togglePause();
        QCOMPARE(model.statusLabel(), u"Paused"_s);
        QVERIFY(!model.statusBusy());
        QCOMPARE(model.statusAction(), u"Resume"_s);
        events->startMqtt(1, 1000, 200);
        QTRY_COMPARE(model.statusLabel(), u"Paused — 1 message skipped"_s);
        // Together with the frame before and the seven after it this makes 1 + 4 + 7 = 12 skipped
        // messages.
        events->sendDropped(4); // messages the hub could not hand over count as skipped too
        events->startMqtt(7, 1000, 200);
        QTRY_COMPARE(model.statusLabel(), u"Paused — 12 messages skipped"_s);
        QCOMPARE(model.visibleCount(), 5);
        model.togglePause();
        // Resuming resets nothing in the list and adds nothing to it: the five messages from
        // before the pause remain.
        QCOMPARE(model.statusLabel(), u"Live — 5 messages"_s);

        // Another close: the socket tries again, and the list stays. The connection is read on
        // another thread and the back-off is short, so what the model says is taken the moment
        // the socket starts retrying.
        struct Seen
        {
            QString label, expected, action;
            bool busy = false, showsTraffic = false;
            int visibleCount = -1;
        };
        std::optional<Seen> retrying;
        // Connected after setSocket(), and Qt calls slots in the order they were connected, so the
        // model's own slots for this signal run first. Just the first retry is kept.
        const auto watch = connect(socket.get(), &HubSocket::stateChanged, &model, [&] {
            if (socket->stateKind() == Kind::Retrying && !retrying)
                retrying = Seen{model.statusLabel(), u"Reconnecting — "_s + socket->stateMessage(), model.statusAction(),
                                model.statusBusy(), model.showsTraffic(), model.visibleCount()};
        });
        events->closeAll(1011, u"restarting"_s);
        QTRY_VERIFY(retrying.has_value());
        // The connection would otherwise keep running the lambda through the later states, with
        // references to this test's locals.
        disconnect(watch);
        QCOMPARE(retrying->label, retrying->expected);
        QVERIFY(retrying->busy);
        QCOMPARE(retrying->action, QString());
        QVERIFY(retrying->showsTraffic);
        // The list is kept through a lost connection; it is the socket's frames and not the
        // connection that fill it.
        QCOMPARE(retrying->visibleCount, 5);
        QTRY_COMPARE(socket->stateKind(), Kind::Live);

        // The hub refuses this computer's token: 4001 ends the stream with the socket's sentence.
        sim.state().insert(u"tokens"_s, QJsonArray{u"someone-else"_s});
        // The accepted tokens were replaced first, so the retry that follows this drop is refused.
        // Dropping first could let the socket get back in.
        events->dropAll();
        QTRY_COMPARE(socket->stateKind(), Kind::Failed);
        QCOMPARE(model.statusLabel(), socket->stateMessage());
        QVERIFY(!model.statusLabel().isEmpty());
        QVERIFY(!model.statusBusy());
        QCOMPARE(model.statusAction(), QString());
        QVERIFY(model.showsTraffic()); // a failed stream keeps showing the list it has
        socket->stop();
    }

    void hellosWithoutTraffic_data()
    {
        QTest::addColumn<QString>("hello");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("older hub") << u"no-streams"_s
                                   << u"This hub is older than the traffic inspector. Update it from the Overview tab, and this tab starts working."_s;
        // A hub that runs no MQTT adapter and one that offers an empty list of streams get the
        // same sentence, while a hub that names no streams at all is taken for an older one.
        QTest::addRow("no adapter") << u"no-mqtt"_s
                                    << u"This hub isn’t running the MQTT adapter, so there is no broker for Corvel to watch. Turn it on with ADAPTER_MQTT=1 in the hub’s settings and restart it."_s;
        QTest::addRow("empty list") << u"empty"_s
                                    << u"This hub isn’t running the MQTT adapter, so there is no broker for Corvel to watch. Turn it on with ADAPTER_MQTT=1 in the hub’s settings and restart it."_s;
    }

    void hellosWithoutTraffic()
    {
        QFETCH(QString, hello);
        QFETCH(QString, sentence);
        HubSim sim;
        QVERIFY(sim.start());
        // The variant has to be chosen before the socket starts, because the hello is sent when
        // the connection opens.
        QVERIFY(SimEventStream::of(sim)->setHelloVariant(hello));
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        QSignalSpy status(&model, &HubMqttTabModel::statusChanged);
        socket->start(sim.baseUrl(), owner, {HubSocket::Stream::Mqtt});
        // The connection itself is fine in all three cases. It is live, and the hello alone
        // decides that there is no traffic to show.
        QTRY_COMPARE(socket->stateKind(), Kind::Live);
        QTRY_COMPARE(model.unavailableText(), sentence);
        QVERIFY(!model.showsTraffic());
        QVERIFY(status.size() > 0);
        socket->stop();
        // The reason came from a live connection's hello, so it goes away when the socket stops.
        QVERIFY(!model.unavailableMessage());
    }

    void socketGoesAway()
    {
        auto socket = quickSocket(freshHubID());
        HubMqttTabModel model;
        model.setSocket(socket.get());
        feed(*socket, 1, 5);
        QTRY_COMPARE(model.visibleCount(), 5);
        // Destroys the socket while the model still refers to it, as when a hub is removed with
        // its tab open. The model has to let go by itself, since nobody calls setSocket().
        socket.reset();
        QVERIFY(!model.socket());
        QCOMPARE(model.visibleCount(), 0);
        QCOMPARE(model.statusLabel(), u"Connecting to the hub’s event stream…"_s);
        // With no socket left both calls must do nothing; the test passes if they return.
        model.togglePause();
        model.clear();
    }
};

// Without a GUI application there is no clipboard to use, which is why the tests that copy set a
// copier of their own.
QTEST_GUILESS_MAIN(TestHubMqttTabModel)
#include "tst_hubmqtttabmodel.moc"
