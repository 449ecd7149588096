#include "connection/hubsocket.h"
#include "frameseqs.h"
#include "refusedport.h"
#include "coroutines.h"
#include "connection/mqttjournal.h"

#include "eventstream.h"
#include "hubsim.h"
#include "records/text.h"
#include "settle.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Stream = HubSocket::Stream;
using Kind = HubSocket::StateKind;
using Identity = HubSocket::Identity;

namespace {

const QString owner = u"sim-token-owner"_s;
const QString refused = u"The hub didn’t accept this computer’s access."_s;

HubSocket::Timing fastTiming()
{
    HubSocket::Timing t;
    t.batchDelay = 30ms;
    t.backoffUnit = 10ms;
    t.openTimeout = 5000ms;
    return t;
}

QString now()
{
    return formatHubTimestamp(QDateTime::currentDateTimeUtc());
}

QJsonObject mqtt(qint64 seq, const QString &at = now())
{
    return SimEventStream::mqttFrame(seq, at);
}

QByteArray text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

HubMqttFrame frameOf(qint64 seq, const QString &at = now())
{
    return json::decode<HubMqttFrame>(text(mqtt(seq, at).value(u"frame"_s).toObject()));
}

// A port that refuses connections, held for the whole run (no other test's server takes it).
quint16 closedPort()
{
    static const RefusedPort refused;
    return refused.port();
}

// Holds the journal's worker still until released, so a restore can be made to finish late.
class WorkerHold
{
public:
    WorkerHold()
    {
        auto gate = m_gate;
        MqttJournal::detail::post([gate] { gate->acquire(); });
    }
    ~WorkerHold() { release(); }
    void release()
    {
        if (!m_released)
            m_gate->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>(0);
    bool m_released = false;
};

} // namespace

class TestHubSocket : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::unique_ptr<MqttJournal> m_journal;
    int m_hubCounter = 0;
    QString freshHubID() { return u"hub-test-%1"_s.arg(++m_hubCounter); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_journal = std::make_unique<MqttJournal>();
    }

    void webSocketRequest_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("https gives wss") << QUrl(u"https://hub.local:8420"_s) << QUrl(u"wss://hub.local:8420/api/v1/ws"_s);
        QTest::newRow("http with path and query") << QUrl(u"http://10.0.0.5:8420/some/path?x=1&y=2"_s)
                                                  << QUrl(u"ws://10.0.0.5:8420/api/v1/ws"_s);
        QTest::newRow("other scheme") << QUrl(u"HTTPS://hub:1"_s) << QUrl(u"wss://hub:1/api/v1/ws"_s);
        QTest::newRow("ftp") << QUrl(u"ftp://hub:1/x"_s) << QUrl(u"ws://hub:1/api/v1/ws"_s);
    }
    void webSocketRequest()
    {
        QFETCH(QUrl, base);
        QFETCH(QUrl, expected);
        const QNetworkRequest r = HubSocket::webSocketRequest(base, u"tok en"_s);
        QCOMPARE(r.url(), expected);
        QCOMPARE(r.rawHeader("Authorization"), QByteArray("Bearer tok en"));
        QCOMPARE(r.transferTimeout(), 60000);
    }

    void streamNamesAreExact()
    {
        QCOMPARE(HubSocket::streamFromName(u"mqtt"_s), std::optional<Stream>(Stream::Mqtt));
        QCOMPARE(HubSocket::streamFromName(u"MQTT"_s), std::nullopt);
        QCOMPARE(HubSocket::subscribeMessage({}), QByteArray("{\"type\":\"subscribe\",\"streams\":[]}"));
        QCOMPARE(HubSocket::subscribeMessage({Stream::Ai, Stream::Mqtt}),
                 QByteArray("{\"type\":\"subscribe\",\"streams\":[\"mqtt\",\"ai\"]}"));
    }

    void onceSubscribedPerConnection()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        HubSocket socket(freshHubID(), m_journal.get());
        socket.setTiming(fastTiming());

        socket.start(sim.baseUrl(), owner, {});
        QTRY_COMPARE(events->subscribes().size(), 1);
        QCOMPARE(events->subscribes().at(0).value(u"streams"_s).toArray(), QJsonArray());
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(events->authorizations().at(0), QByteArray("Bearer sim-token-owner"));
        QTRY_COMPARE(socket.offeredNames(), (QStringList{u"mqtt"_s, u"zigbee"_s, u"ai"_s}));

        // The same streams and base URL, even with another token, keep the connection: a restart
        // would leave the live state at once (the old connection is closed as start returns).
        QSignalSpy stateChanges(&socket, &HubSocket::stateChanged);
        socket.start(sim.baseUrl(), u"another"_s, {});
        QCOMPARE(stateChanges.size(), 0);
        QCOMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(events->connectionCount(), 1);

        // Other streams: a new connection with its own single subscribe message.
        socket.start(sim.baseUrl(), owner, {Stream::Zigbee, Stream::Ai});
        QTRY_COMPARE(events->subscribes().size(), 2);
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(events->connectionCount(), 2);
        QCOMPARE(events->subscribes().at(1).value(u"streams"_s).toArray(),
                 (QJsonArray{u"zigbee"_s, u"ai"_s}));
        QTRY_COMPARE(events->openCount(), 1);
        // The socket answers a ping after everything it sent before: no second subscribe came.
        events->pingAll();
        QTRY_COMPARE(events->pongCount(), 1);
        QCOMPARE(events->subscribes().size(), 2);
    }

    // The identity check runs before every opening: only a confirmed hub gets a connection
    // (and the token on it); no answer backs off and asks again; another hub ends the socket.
    void identityCheckBeforeEachOpening_data()
    {
        QTest::addColumn<QList<int>>("answers"); // HubSocket::Identity, one per check, the last repeated
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("endState");       // Kind
        QTest::newRow("confirmed") << QList<int>{int(Identity::Confirmed)} << 1 << int(Kind::Live);
        QTest::newRow("another hub") << QList<int>{int(Identity::Unconfirmed)} << 0 << int(Kind::Failed);
        QTest::newRow("no answer, then confirmed")
            << QList<int>{int(Identity::Unanswered), int(Identity::Unanswered), int(Identity::Confirmed)} << 1
            << int(Kind::Live);
    }
    void identityCheckBeforeEachOpening()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, connections);
        QFETCH(int, endState);
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        HubSocket socket(freshHubID(), m_journal.get());
        socket.setTiming(fastTiming());
        QList<QUrl> asked;
        socket.setIdentityCheck([&asked, answers](QUrl base) -> QCoro::Task<Identity> {
            asked.append(base);
            const auto answer = Identity(answers.at(std::min(asked.size(), answers.size()) - 1));
            return [](Identity a) -> QCoro::Task<Identity> { co_return a; }(answer);
        });
        QSignalSpy retries(&socket, &HubSocket::retryScheduled);
        socket.start(sim.baseUrl(), owner, {Stream::Zigbee});
        QTRY_COMPARE(int(socket.stateKind()), endState);
        QTest::qWait(50);
        QCOMPARE(events->connectionCount(), connections);
        QCOMPARE(asked.size(), answers.size());
        QCOMPARE(asked.first(), sim.baseUrl());
        QCOMPARE(retries.size(), int(answers.count(int(Identity::Unanswered))));
        if (connections == 0) {
            QCOMPARE(events->authorizations(), QList<QByteArray>());
            QVERIFY(!socket.isRunning());
            return;
        }
        // A drop: asked again before the reconnect.
        events->dropAll();
        QTRY_COMPARE(events->connectionCount(), 2);
        QCOMPARE(asked.size(), answers.size() + 1);
    }

    void framesArriveInOneBatch()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 80ms;
        socket.setTiming(t);
        QSignalSpy frames(&socket, &HubSocket::framesChanged);
        QSignalSpy zigbee(&socket, &HubSocket::zigbeeEventsChanged);
        socket.handleMessage(text(mqtt(1)));
        socket.handleMessage(text(mqtt(2)));
        socket.handleMessage(R"({"type":"zigbeeEvent","event":{"at":"t","type":"joined","ieee":"0x1"}})");
        QCOMPARE(socket.frameCount(), 0);
        socket.handleMessage(text(mqtt(3)));
        QCOMPARE(socket.frameCount(), 0);
        QTRY_COMPARE(socket.frameCount(), 3);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(zigbee.size(), 1);
        QCOMPARE(socket.zigbeeEvents().size(), 1);
    }

    // A gate holds a due batch until it publishes it: what arrives meanwhile joins that batch, in
    // order, and no other batch is scheduled. A gate that is replaced while it holds a batch
    // gives it up at once, and its late call publishes nothing twice.
    void publishGateHoldsTheDueBatch()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        QList<std::function<void()>> held;
        socket.setPublishGate([&held](std::function<void()> publish) { held.append(std::move(publish)); });
        QVERIFY(socket.hasPublishGate());
        QSignalSpy changed(&socket, &HubSocket::framesChanged);
        const QString at = now();
        socket.handleMessage(text(mqtt(1, at)));
        socket.handleMessage(text(mqtt(2, at)));
        QTRY_COMPARE(held.size(), 1);
        socket.handleMessage(text(mqtt(3, at)));
        socket.handleMessage(text(mqtt(2, at))); // already waiting
        QTest::qWait(20);
        QCOMPARE(held.size(), 1);
        QCOMPARE(socket.frameCount(), 0);
        held.takeFirst()();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(seqs(socket.frames()), (QList<qint64>{1, 2, 3}));

        // The next batch is held again; the gate goes and the batch is published with it.
        socket.handleMessage(text(mqtt(4, at)));
        QTRY_COMPARE(held.size(), 1);
        socket.setPublishGate({});
        QCOMPARE(changed.size(), 2);
        QCOMPARE(seqs(socket.frames()), (QList<qint64>{1, 2, 3, 4}));
        held.takeFirst()(); // late: nothing happens
        QCOMPARE(changed.size(), 2);

        // Without a gate a batch is published when its delay is over.
        socket.handleMessage(text(mqtt(5, at)));
        QTRY_COMPARE(socket.frameCount(), 5);
        QCOMPARE(changed.size(), 3);
    }

    void capsAndDuplicates()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        const QString at = now();
        for (int i = 1; i <= 2001; ++i)
            socket.handleMessage(text(mqtt(i, at)));
        socket.handleMessage(text(mqtt(2001, at))); // a duplicate in the same batch
        QTRY_COMPARE(socket.frameCount(), HubSocket::frameCap);
        QCOMPARE(socket.frames().first().seq, 2);
        QCOMPARE(socket.frames().last().seq, 2001);
        QCOMPARE(socket.seenIDs().size(), HubSocket::frameCap);
        QVERIFY(!socket.seenIDs().contains(HubMqttFrame::makeID(at, 1)));

        // A frame already held is dropped; the one that fell out is taken again. The frame that
        // follows the duplicate is the event to wait for: once it is in, the duplicate was seen.
        socket.handleMessage(text(mqtt(1500, at)));
        socket.handleMessage(text(mqtt(1, at)));
        QTRY_COMPARE(socket.frames().last().seq, 1);
        QCOMPARE(socket.frames().first().seq, 3);
        QCOMPARE(std::count_if(socket.frames().cbegin(), socket.frames().cend(),
                               [](const HubMqttFrame &f) { return f.seq == 1500; }),
                 1);

        for (int i = 0; i < 201; ++i) {
            socket.handleMessage(text(QJsonObject{{u"type"_s, u"zigbeeEvent"_s},
                                                  {u"event"_s, QJsonObject{{u"at"_s, QString::number(i)},
                                                                           {u"type"_s, u"joined"_s},
                                                                           {u"ieee"_s, u"0x1"_s}}}}));
            socket.handleMessage(text(QJsonObject{{u"type"_s, u"activity"_s},
                                                  {u"entry"_s, QJsonObject{{u"id"_s, i}, {u"at"_s, now()},
                                                                           {u"kind"_s, u"device.added"_s},
                                                                           {u"message"_s, u"m"_s}}}}));
        }
        QTRY_COMPARE(socket.zigbeeEvents().size(), HubSocket::listCap);
        QCOMPARE(socket.zigbeeEvents().first().at, u"1"_s);
        QTRY_COMPARE(socket.activity().size(), HubSocket::listCap);
        QCOMPARE(socket.activity().first().id, 1);
    }

    // A batch with more new frames than the cap replaces every frame held; each new frame is
    // still journaled once, and the ids held are exactly those of the frames shown.
    void batchLargerThanTheCap()
    {
        const QString hub = freshHubID();
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 200ms;
        socket.setTiming(t);
        const QString at = now();
        for (int i = 1; i <= 10; ++i)
            socket.handleMessage(text(mqtt(i, at)));
        QTRY_COMPARE(socket.frameCount(), 10);
        QSignalSpy changed(&socket, &HubSocket::framesChanged);
        for (int i = 5; i <= 2510; ++i) {
            socket.handleMessage(text(mqtt(i, at)));
            if (i % 500 == 0)
                socket.handleMessage(text(mqtt(i, at))); // again in the same batch
        }
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(socket.frameCount(), HubSocket::frameCap);
        QCOMPARE(socket.frames().first().seq, 511);
        QCOMPARE(socket.frames().last().seq, 2510);
        QSet<QString> shown;
        for (const HubMqttFrame &f : socket.frames())
            shown.insert(f.id);
        QCOMPARE(socket.seenIDs(), shown);
        QCOMPARE(socket.framesTaken(), 2510);
        MqttJournal::waitForIdle();
        QFile journal(m_journal->filePath(hub));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll().count('\n'), 2510);
    }

    void frameTable()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);

        socket.handleMessage(R"({"type":"hello","streams":["mqtt","weather","ai"]})");
        QCOMPARE(socket.offeredNames(), (QStringList{u"mqtt"_s, u"ai"_s}));
        socket.handleMessage(R"({"type":"hello","streams":["mqtt",3]})");
        QCOMPARE(socket.offered(), std::nullopt);
        socket.handleMessage(R"({"type":"hello","streams":["weather"]})");
        QCOMPARE(socket.offered(), std::optional<QList<Stream>>(QList<Stream>{}));
        socket.handleMessage(R"({"type":"hello"})");
        QCOMPARE(socket.offered(), std::nullopt);

        socket.handleMessage(R"({"type":"permitJoin","active":true})");
        QCOMPARE(socket.permitJoin(), std::optional<HubPermitJoin>(HubPermitJoin{true, 0}));
        socket.handleMessage(R"({"type":"permitJoin","active":"yes","remainingSeconds":1.5})");
        QCOMPARE(socket.permitJoin(), std::optional<HubPermitJoin>(HubPermitJoin{false, 0}));
        socket.handleMessage(R"({"type":"permitJoin","active":true,"remainingSeconds":42})");
        QCOMPARE(socket.permitJoin()->remainingSeconds, 42);

        socket.handleMessage(R"({"type":"hubStatus"})");
        QVERIFY(socket.status());
        QVERIFY(!socket.status()->zigbee && !socket.status()->radio);

        socket.handleMessage(R"({"type":"access","permissions":["hub.ai"]})");
        QVERIFY(socket.access() && socket.access()->holds(u"hub.ai"_s));

        socket.handleMessage(R"({"type":"aiRun","event":{"phase":"started","id":"r1","at":"t","kind":"recognise","exposesHash":"h"}})");
        QTRY_COMPARE(socket.aiEvents().size(), 1);
        QCOMPARE(socket.aiEvents().first().id, u"r1"_s);
    }

    void garbageIsDropped()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        const QList<QByteArray> garbage = {
            "not json", "", "[1,2]", "null", R"({"type":5})", R"({"kind":"mqtt"})", R"({"type":"weather"})",
            R"({"type":"mqtt"})", R"({"type":"mqtt","frame":{"seq":1}})", R"({"type":"mqtt","frame":[]})",
            R"({"type":"mqttBacklog","frames":{}})", R"({"type":"zigbeeEvent","event":{"at":"t"}})",
            R"({"type":"activity","entry":"x"})", R"({"type":"access","role":5})",
            R"({"type":"mqtt","dropped":-7})", "\xff\xfe{",
        };
        for (const QByteArray &g : garbage)
            socket.handleMessage(g);
        // One bad element drops the whole backlog.
        socket.handleMessage("{\"type\":\"mqttBacklog\",\"frames\":[" + text(mqtt(1).value(u"frame"_s).toObject()) + ",{}]}");
        QCOMPARE(socket.skipped(), 0);
        QVERIFY(socket.zigbeeEvents().isEmpty() && socket.activity().isEmpty());
        QCOMPARE(socket.access(), std::nullopt);

        // Invalid UTF-8 inside a string reads as a replacement character.
        QJsonObject bad = mqtt(9);
        QByteArray bytes = text(bad);
        bytes.replace("\"payload\":\"", "\"payload\":\"\xff");
        QVERIFY(bytes.contains('\xff'));
        socket.handleMessage(bytes);
        // The only frame that arrives is this one: none of the garbage made a frame.
        QTRY_COMPARE(socket.frameCount(), 1);
        QCOMPARE(socket.frames().first().seq, 9);
        QVERIFY(socket.frames().first().payload.contains(QChar::ReplacementCharacter));
    }

    void skippedAndPause()
    {
        const QString hub = freshHubID();
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {});

        socket.handleMessage(R"({"type":"mqtt","dropped":5})");
        QCOMPARE(socket.skipped(), 5);
        socket.setPaused(true);
        socket.handleMessage(R"({"type":"mqtt","dropped":5,"frame":{}})");
        QCOMPARE(socket.skipped(), 10);
        socket.handleMessage(text(mqtt(1)));
        QCOMPARE(socket.skipped(), 11);
        socket.handleMessage("{\"type\":\"mqttBacklog\",\"frames\":[" + text(mqtt(2).value(u"frame"_s).toObject()) + "]}");
        QTRY_COMPARE(socket.frameCount(), 1);
        QCOMPARE(socket.frames().first().seq, 2);

        // The hub's count cannot carry the total past the top.
        socket.handleMessage(R"({"type":"mqtt","dropped":9223372036854775807})");
        socket.handleMessage(R"({"type":"mqtt","dropped":9223372036854775807})");
        QCOMPARE(socket.skipped(), std::numeric_limits<qint64>::max());

        MqttJournal::waitForIdle();
        const QList<HubMqttFrame> journal = awaitTask(m_journal->restore(hub));
        QCOMPARE(seqs(journal), QList<qint64>{2});
        socket.stop();
    }

    void backoffSequenceAndReset()
    {
        HubSocket socket(freshHubID(), m_journal.get());
        socket.setTiming(fastTiming());
        QSignalSpy delays(&socket, &HubSocket::retryScheduled);
        socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {});
        QTRY_VERIFY(delays.size() >= 5);
        QList<qint64> first5;
        for (int i = 0; i < 5; ++i)
            first5.append(delays.at(i).at(0).toLongLong());
        QCOMPARE(first5, (QList<qint64>{20, 40, 80, 80, 80}));
        QCOMPARE(socket.stateKind() == Kind::Retrying || socket.stateKind() == Kind::Connecting, true);
        socket.stop();
        QCOMPARE(socket.stateKind(), Kind::Idle);

        // A connection that reached live and then dropped starts again from the first wait.
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        delays.clear();
        // The state as each retry is scheduled: with a 20 ms wait the socket may be live again
        // before a poll of the spy sees the retry.
        QList<Kind> stateAtRetry;
        connect(&socket, &HubSocket::retryScheduled, &socket, [&] { stateAtRetry.append(socket.stateKind()); });
        socket.start(sim.baseUrl(), owner, {Stream::Mqtt});
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        events->dropAll();
        QTRY_COMPARE(delays.size(), 1);
        QCOMPARE(delays.at(0).at(0).toLongLong(), 20);
        QVERIFY(stateAtRetry.value(0) == Kind::Retrying);
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(events->connectionCount(), 2);

        // Any close code but 4001 is retried.
        events->closeAll(4000, u"going"_s);
        QTRY_COMPARE(events->connectionCount(), 3);
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(delays.at(1).at(0).toLongLong(), 20);
        socket.stop();
    }

    void refusedAccessStops()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        HubSocket socket(freshHubID(), m_journal.get());
        socket.setTiming(fastTiming());
        socket.start(sim.baseUrl(), u"wrong-token"_s, {Stream::Mqtt});
        QSignalSpy retries(&socket, &HubSocket::retryScheduled);
        QTRY_COMPARE(socket.stateKind(), Kind::Failed);
        QCOMPARE(socket.stateMessage(), refused);
        // The runner ends with the refusal: no retry is waiting, none can come.
        QTRY_VERIFY(!socket.isRunning());
        QCOMPARE(retries.size(), 0);
        QCOMPARE(events->connectionCount(), 1);

        // The same start keeps the ended connection: nothing starts again.
        socket.start(sim.baseUrl(), u"wrong-token"_s, {Stream::Mqtt});
        QVERIFY(!socket.isRunning());
        QCOMPARE(socket.stateKind(), Kind::Failed);
        QCOMPARE(events->connectionCount(), 1);

        socket.stop();
        QCOMPARE(socket.stateKind(), Kind::Idle);
        socket.start(sim.baseUrl(), owner, {Stream::Mqtt});
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QCOMPARE(events->connectionCount(), 2);
    }

    void disconnectKeepsListsAndClosesGoingAway()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        const QString hub = freshHubID();
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        socket.start(sim.baseUrl(), owner, {Stream::Mqtt});
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        events->send(mqtt(1));
        events->send(QJsonObject{{u"type"_s, u"access"_s}, {u"permissions"_s, QJsonArray{u"hub.ai"_s}}});
        events->send(QJsonObject{{u"type"_s, u"permitJoin"_s}, {u"active"_s, true}, {u"remainingSeconds"_s, 30}});
        events->send(QJsonObject{{u"type"_s, u"mqtt"_s}, {u"dropped"_s, 2}});
        events->sendBinary(text(mqtt(2)));
        QTRY_COMPARE(socket.frameCount(), 2);
        QTRY_VERIFY(socket.access().has_value());

        socket.stop();
        QCOMPARE(socket.stateKind(), Kind::Idle);
        QCOMPARE(socket.offered(), std::nullopt);
        QCOMPARE(socket.access(), std::nullopt);
        QCOMPARE(socket.frameCount(), 2);
        QCOMPARE(socket.skipped(), 2);
        QVERIFY(socket.permitJoin().has_value());
        QTRY_COMPARE(events->openCount(), 0);

        // Clearing empties the traffic and deletes the journal, and does not reconnect. The frames
        // reach the journal once its restore has been read back on this thread, which may come
        // after they were shown.
        QTRY_VERIFY(QFileInfo::exists(m_journal->filePath(hub)));
        MqttJournal::waitForIdle();
        socket.clearFrames();
        QCOMPARE(socket.frameCount(), 0);
        QCOMPARE(socket.skipped(), 0);
        QVERIFY(socket.seenIDs().isEmpty());
        MqttJournal::waitForIdle();
        QVERIFY(!QFileInfo::exists(m_journal->filePath(hub)));
        QCOMPARE(socket.stateKind(), Kind::Idle);
    }

    void restoredFramesStandBeforeLiveOnes()
    {
        const QString hub = freshHubID();
        // One time stamp for the journal's frames and the live copy of frame 3: the same frame.
        const QString at = now();
        m_journal->append({frameOf(1, at), frameOf(2, at), frameOf(3, at)}, hub);
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        {
            WorkerHold hold;
            socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {Stream::Mqtt});
            // Frame 3 also arrives live; it is not shown twice.
            socket.handleMessage(text(mqtt(4, at)));
            socket.handleMessage(text(mqtt(3, at)));
            QTRY_COMPARE(socket.frameCount(), 2);
        }
        QTRY_COMPARE(socket.frameCount(), 4);
        QCOMPARE(seqs(socket.frames()), (QList<qint64>{1, 2, 4, 3}));
        // Frames that came in while the journal was read are journaled after it, each once.
        MqttJournal::waitForIdle();
        QCOMPARE(seqs(awaitTask(m_journal->restore(hub))), (QList<qint64>{1, 2, 3, 4}));

        // Restored once per socket, not again after clearing or disconnecting.
        socket.clearFrames();
        m_journal->append({frameOf(7)}, hub);
        socket.stop();
        socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {Stream::Mqtt});
        // The journal answers in order: a restore asked now comes back after any the socket asked.
        QCOMPARE(seqs(awaitTask(m_journal->restore(hub))), (QList<qint64>{7}));
        QCOMPARE(socket.frameCount(), 0);
        socket.stop();
    }

    // A frame that waits for its batch when the journal brings the same frame is not taken twice.
    void restoreMergedWhileABatchWaits()
    {
        const QString hub = freshHubID();
        const QString at = now(); // the journal's frame 2 and its live copy are one frame
        m_journal->append({frameOf(1, at), frameOf(2, at), frameOf(3, at)}, hub);
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 500ms;
        socket.setTiming(t);
        {
            WorkerHold hold;
            socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {Stream::Mqtt});
            socket.handleMessage(text(mqtt(2, at)));
            socket.handleMessage(text(mqtt(5, at)));
        }
        QTRY_COMPARE(socket.frameCount(), 3);
        QCOMPARE(socket.framesTaken(), 0);
        QTRY_COMPARE(socket.frameCount(), 4);
        QCOMPARE(seqs(socket.frames()), (QList<qint64>{1, 2, 3, 5}));
        QCOMPARE(socket.framesTaken(), 1);
        MqttJournal::waitForIdle();
        QCOMPARE(seqs(awaitTask(m_journal->restore(hub))), (QList<qint64>{1, 2, 3, 5}));
        socket.stop();
    }

    void clearingDuringRestoreStaysCleared()
    {
        const QString hub = freshHubID();
        m_journal->append({frameOf(1), frameOf(2)}, hub);
        HubSocket socket(hub, m_journal.get());
        socket.setTiming(fastTiming());
        {
            WorkerHold hold;
            socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {Stream::Mqtt});
            socket.clearFrames();
        }
        // The journal answers in order: a restore asked now comes back after the socket's.
        QVERIFY(awaitTask(m_journal->restore(hub)).isEmpty());
        QCOMPARE(socket.frameCount(), 0);
        QVERIFY(!QFileInfo::exists(m_journal->filePath(hub)));
        socket.stop();
    }

    void silentHubTimesOutAndRetries()
    {
        // Takes the TCP connection and never answers the upgrade.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> held;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
        HubSocket socket(freshHubID(), m_journal.get());
        auto t = fastTiming();
        t.openTimeout = 100ms;
        socket.setTiming(t);
        QSignalSpy delays(&socket, &HubSocket::retryScheduled);
        QStringList reasons;
        QObject::connect(&socket, &HubSocket::stateChanged, [&] {
            if (socket.stateKind() == Kind::Retrying)
                reasons.append(socket.stateMessage());
        });
        socket.start(QUrl(u"http://127.0.0.1:%1"_s.arg(silent.serverPort())), owner, {});
        QTRY_COMPARE(delays.size(), 1);
        QCOMPARE(reasons.value(0), u"The connection timed out."_s);
        QTRY_VERIFY(held.size() >= 2);
        socket.stop();
    }

    void socketGoesAwayWhileItsRunnerWaits()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        {
            auto *socket = new HubSocket(freshHubID(), m_journal.get());
            socket->setTiming(fastTiming());
            socket->start(QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort())), owner, {});
            QTRY_COMPARE(socket->stateKind(), Kind::Retrying);
            delete socket; // in the middle of a back-off wait
        }
        {
            auto *socket = new HubSocket(freshHubID(), m_journal.get());
            socket->setTiming(fastTiming());
            socket->start(sim.baseUrl(), owner, {Stream::Mqtt});
            QTRY_COMPARE(socket->stateKind(), Kind::Live);
            events->send(mqtt(1));
            delete socket; // live, with a batch pending
        }
        QTRY_COMPARE(events->openCount(), 0);
        // The runners' wake-ups are posted events: deliver them, so both runners end (quietly,
        // without touching their deleted sockets) before the test does.
        settleQueuedWork();
    }

    // A page opens a socket per visit; once the socket is gone, nothing of its connections may
    // stay behind, not even the handshake's time-out (a minute in the app) waiting to run.
    void noTimerOutlivesItsConnection()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        // Timers started with QTimer::singleShot wait, until they fire, as children of the thread's
        // event dispatcher, whether or not their receiver still exists.
        const auto pendingSingleShots = [] {
            const QObjectList timers = QAbstractEventDispatcher::instance()->children();
            return std::count_if(timers.cbegin(), timers.cend(), [](const QObject *o) {
                return qstrcmp(o->metaObject()->className(), "QSingleShotTimer") == 0;
            });
        };
        const auto before = pendingSingleShots();
        for (const bool deleted : {false, true}) {
            auto socket = std::make_unique<HubSocket>(freshHubID(), m_journal.get());
            auto t = fastTiming();
            t.openTimeout = 60s;
            socket->setTiming(t);
            socket->start(sim.baseUrl(), owner, {Stream::Mqtt});
            QTRY_COMPARE(socket->stateKind(), Kind::Live);
            if (deleted)
                socket.reset(); // live: the page went
            else
                socket->stop(); // the page closed the stream
            QTRY_COMPARE(events->openCount(), 0);
            settleQueuedWork();
            QCOMPARE(pendingSingleShots(), before);
        }
    }

    // A burst that stands ready in the connection is read in short turns, so that timers due
    // meanwhile (the batch here, a window's frame timer in the app) run while it is read, not
    // only once it has all been taken. The simulator writes from its own thread, as a hub would.
    void timersRunWhileABurstIsRead()
    {
        QThread simThread;
        QObject simContext;
        simContext.moveToThread(&simThread);
        simThread.start();
        HubSim *sim = nullptr;
        QMetaObject::invokeMethod(&simContext, [&] {
            sim = new HubSim;
            sim->start();
        }, Qt::BlockingQueuedConnection);
        const auto stopSim = qScopeGuard([&] {
            QMetaObject::invokeMethod(&simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
            simThread.quit();
            simThread.wait();
        });
        auto *events = SimEventStream::of(*sim);
        const QString hub = sim->hubId();
        m_journal->forget(hub);
        HubSocket socket(hub, m_journal.get());
        auto t = fastTiming();
        t.batchDelay = 1ms;
        socket.setTiming(t);
        socket.start(sim->baseUrl(), owner, {Stream::Mqtt});
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        QSignalSpy changed(&socket, &HubSocket::framesChanged);
        constexpr int burst = 20000; // about 8 MiB, hundreds of read turns
        // A plain event loop: QTRY's own processing would let timers run at every wait.
        QEventLoop loop;
        QObject::connect(&socket, &HubSocket::framesChanged, &loop, [&] {
            if (socket.framesTaken() >= burst)
                loop.quit();
        });
        QTimer::singleShot(60s, &loop, &QEventLoop::quit);
        // This thread reads nothing until the simulator has sent the whole burst, so the burst
        // stands ready in the connection (and behind it in the simulator's own buffer).
        QSemaphore sent;
        QMetaObject::invokeMethod(events, [events, &sent] {
            QObject::connect(events, &SimEventStream::mqttFinished, events, [&sent] { sent.release(); });
            events->startMqtt(burst, 100000000, 200);
        });
        QVERIFY(sent.tryAcquire(1, 60000));
        loop.exec();
        QCOMPARE(socket.framesTaken(), burst);
        // Read in one go, the burst takes a handful of turns and as many batches; read 16 KiB at
        // a time, it takes about 500 turns, and the batch timer runs every few of them.
        QCOMPARE_GT(changed.size(), 20);
        socket.stop();
        MqttJournal::waitForIdle();
    }

    // Reads are taken in short slices, but a frame is handed on only once all of it has been
    // read: one larger than a slice still arrives, and so does everything behind it.
    void framesLargerThanAReadArrive_data()
    {
        QTest::addColumn<int>("payloadBytes");
        QTest::addRow("within a read") << 2000;
        QTest::addRow("just over a read") << int(HubSocket::readChunkBytes) + 100;
        QTest::addRow("many reads") << int(HubSocket::readChunkBytes) * 20;
    }

    void framesLargerThanAReadArrive()
    {
        QFETCH(int, payloadBytes);
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        HubSocket socket(freshHubID(), m_journal.get());
        socket.setTiming(fastTiming());
        socket.start(sim.baseUrl(), owner, {Stream::Mqtt});
        QTRY_COMPARE(socket.stateKind(), Kind::Live);
        events->startMqtt(3, 1000, payloadBytes);
        QTRY_COMPARE(socket.framesTaken(), 3);
        // Small frames behind them come through too.
        events->startMqtt(40, 4000, 200);
        QTRY_COMPARE(socket.framesTaken(), 43);
        QCOMPARE(socket.stateKind(), Kind::Live);
        socket.stop();
        MqttJournal::waitForIdle();
    }

    // The whole path: live frames through a dropped connection, the journal surviving a new
    // socket (a restart of the page), then a refused token.
    void followsTheSimulatorThroughDropsAndRefusal()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        const QString hub = sim.hubId();
        m_journal->forget(hub);
        auto t = fastTiming();
        t.batchDelay = 20ms;
        {
            HubSocket socket(hub, m_journal.get());
            socket.setTiming(t);
            socket.start(sim.baseUrl(), owner, {Stream::Mqtt, Stream::Zigbee});
            QTRY_COMPARE(socket.stateKind(), Kind::Live);
            events->startMqtt(300, 3000, 200);
            QTRY_COMPARE(socket.frameCount(), 300);
            // The connection is read on another thread, so the short back-off can be over
            // between two looks: the states are recorded as they come.
            QList<Kind> states;
            QObject::connect(&socket, &HubSocket::stateChanged, &socket, [&] { states.append(socket.stateKind()); });
            events->dropAll();
            QTRY_COMPARE(states.value(0), Kind::Retrying);
            QTRY_COMPARE(socket.stateKind(), Kind::Live);
            QCOMPARE(states, (QList<Kind>{Kind::Retrying, Kind::Connecting, Kind::Live}));
            events->startMqtt(200, 3000, 200);
            QTRY_COMPARE(socket.frameCount(), 500);
            QCOMPARE(seqs(socket.frames()).last(), 500);
            socket.stop();
        }
        MqttJournal::waitForIdle();
        {
            HubSocket socket(hub, m_journal.get());
            socket.setTiming(t);
            socket.start(sim.baseUrl(), owner, {Stream::Mqtt});
            QTRY_COMPARE(socket.frameCount(), 500);
            QTRY_COMPARE(socket.stateKind(), Kind::Live);
            events->startMqtt(10, 1000, 200);
            QTRY_COMPARE(socket.frameCount(), 510);
            QCOMPARE(socket.frames().at(499).seq, 500);
            QCOMPARE(socket.frames().last().seq, 510);

            // The hub stops accepting the token: the next connection is refused for good.
            sim.state().insert(u"tokens"_s, QJsonArray{u"someone-else"_s});
            events->dropAll();
            QTRY_COMPARE(socket.stateKind(), Kind::Failed);
            QCOMPARE(socket.stateMessage(), refused);
            QCOMPARE(socket.frameCount(), 510);
        }
        MqttJournal::waitForIdle();
        QCOMPARE(awaitTask(m_journal->restore(hub)).size(), 510);
    }
};

QTEST_GUILESS_MAIN(TestHubSocket)
#include "tst_hubsocket.moc"
