// The AI run log's paging over real HTTP, for each way a hub announces it: the most runs one
// request may take (maxLimit 3, 0, none), with and without a "before" cursor, over a long log;
// a scripted assistant run as it streams and as the log keeps it; the request texts of a run
// (system parts, parts kept short, a 429); and the old hub without a run log.
#include "simfixture.h"
#include "simhttp.h"

using namespace simhttp;

namespace {

// Drives a simulated hub through its public HTTP routes and checks what the AI run log answers.
// Each test builds its own HubSim, shapes it with SimFixture and starts it, then reads the log as
// a client would. The expectations lean on run ids counting up from run-0001 and on the log being
// listed newest first. The streaming test also listens to the simulator's broadcast signal and
// moves its clock by hand, so five seconds of a run pass without waiting.
QStringList ids(const QJsonArray &runs)
{
    QStringList out;
    for (const QJsonValue &run : runs)
        out.append(run.toObject().value(u"id"_s).toString());
    return out;
}

} // namespace

class TestHubSimAIRuns : public QObject
{
    Q_OBJECT
private slots:
    void paging_data()
    {
        QTest::addColumn<QVariant>("maxLimit"); // invalid: the hub announces none
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("runs"); // ids of the answer

        // A default QVariant is invalid, which paging() turns into std::nullopt. That keeps "no
        // maximum announced" apart from QVariant(0), a maximum that is announced as 0.
        const QVariant none;
        QTest::addRow("max 3: three") << QVariant(3) << true << u"limit=3"_s << 200
                                      << QStringList{u"run-0040"_s, u"run-0039"_s, u"run-0038"_s};
        QTest::addRow("max 3: four refused") << QVariant(3) << true << u"limit=4"_s << 400 << QStringList();
        QTest::addRow("max 3: after a cursor") << QVariant(3) << true << u"limit=3&before=run-0038"_s << 200
                                               << QStringList{u"run-0037"_s, u"run-0036"_s, u"run-0035"_s};
        // A maximum of 0 still lets one run through: limit=1 answers run-0040 and limit=2 is
        // refused. The row with -5 expects the same single run.
        QTest::addRow("max 0: one") << QVariant(0) << true << u"limit=1"_s << 200 << QStringList{u"run-0040"_s};
        QTest::addRow("max 0: two refused") << QVariant(0) << true << u"limit=2"_s << 400 << QStringList();
        QTest::addRow("max -5: one") << QVariant(-5) << true << u"limit=1"_s << 200 << QStringList{u"run-0040"_s};
        QTest::addRow("no max: 100") << none << true << u"limit=100"_s << 200 << QStringList();
        QTest::addRow("no max: 0 refused") << none << true << u"limit=0"_s << 400 << QStringList();
        // Had the cursor been honoured, the answer would start at run-0037. A hub without cursors
        // drops the parameter instead of refusing it, so the client gets the newest runs again.
        QTest::addRow("no cursor: before ignored") << QVariant(3) << false << u"limit=2&before=run-0038"_s << 200
                                                   << QStringList{u"run-0040"_s, u"run-0039"_s};
        // An unknown cursor is an error, while the oldest run as cursor is a valid question with
        // an empty answer. A client can thus tell the end of the log from a bad request.
        QTest::addRow("cursor: unknown run") << QVariant(3) << true << u"limit=2&before=run-9999"_s << 400 << QStringList();
        QTest::addRow("cursor: the last run") << QVariant(3) << true << u"limit=2&before=run-0001"_s << 200 << QStringList();
    }
    void paging()
    {
        QFETCH(QVariant, maxLimit);
        QFETCH(bool, cursor);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QStringList, runs);
        HubSim sim;
        // Forty runs give the ids run-0001 to run-0040, on which the expected lists above depend.
        SimFixture::setAIRunCount(sim, 40);
        SimFixture::setAIRunsMaxLimit(sim, maxLimit.isValid() ? std::optional(maxLimit.toInt()) : std::nullopt);
        SimFixture::setAIRunsCursor(sim, cursor);
        QVERIFY(sim.start());

        // The hub's description announces what it takes.
        const QJsonObject paging = call(sim, "GET", u"api/v1/hub"_s).json().value(u"aiRuns"_s).toObject();
        // Presence is checked apart from the value, because toInt() on a missing key gives 0 and
        // would look like an announced maximum of 0.
        QCOMPARE(paging.contains(u"maxLimit"_s), maxLimit.isValid());
        if (maxLimit.isValid())
            QCOMPARE(paging.value(u"maxLimit"_s).toInt(), maxLimit.toInt());
        QCOMPARE(paging.value(u"before"_s).toBool(), cursor);

        const Reply reply = call(sim, "GET", u"api/v1/ai/runs?"_s + query);
        QCOMPARE(reply.status, status);
        if (status != 200)
            return;
        // The log holds 40 runs, fewer than the 100 asked for, so this row checks the count alone
        // and its empty id list is not compared.
        if (query == u"limit=100"_s)
            QCOMPARE(reply.array().size(), 40);
        else
            QCOMPARE(ids(reply.array()), runs);
    }

    // A long log: newest first, an hour apart, every kind, failures among them, and every run
    // names a device or a hash to show.
    void aLongLogHasEveryKindOfRun()
    {
        HubSim sim;
        SimFixture::setAIRunCount(sim, 24);
        QVERIFY(sim.start());
        const QJsonArray runs = call(sim, "GET", u"api/v1/ai/runs?limit=24"_s).array();
        QCOMPARE(runs.size(), 24);
        QSet<QString> kinds;
        QSet<QString> hashes;
        int failed = 0;
        QDateTime previous;
        for (const QJsonValue &value : runs) {
            const QJsonObject run = value.toObject();
            kinds.insert(run.value(u"kind"_s).toString());
            // The set must reach 24, so the first 12 characters already have to tell the runs
            // apart. Two runs without a hash would both add an empty string and bring the count
            // below 24.
            hashes.insert(run.value(u"exposesHash"_s).toString().left(12));
            failed += run.value(u"ok"_s).toBool() ? 0 : 1;
            const QDateTime at = QDateTime::fromString(run.value(u"at"_s).toString(), Qt::ISODate);
            QVERIFY(at.isValid());
            // The newest run has nothing before it to compare with. After that the distance from
            // the older run to the newer one must be +3600 seconds, which checks the order as well
            // as the spacing.
            if (previous.isValid())
                QCOMPARE(at.secsTo(previous), 3600);
            previous = at;
        }
        QCOMPARE(kinds.size(), 8);
        QCOMPARE(hashes.size(), 24);
        QVERIFY(failed > 0);
        QCOMPARE(ids(runs).first(), u"run-0024"_s);
        QCOMPARE(ids(runs).last(), u"run-0001"_s);
    }

    // "started", a step a second apart, "finished" two seconds after the last; then the log
    // lists the run on top with its steps and its one request.
    void anAssistantRunStreamsThenEntersTheLog()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QList<QJsonObject> events;
        // Only "aiRun" frames of the "ai" stream are kept, so other broadcasts cannot upset the
        // counts below. The connection comes before the run starts because "started" is sent at
        // once, before the clock moves.
        connect(&sim, &HubSim::frameBroadcast, this, [&events](const QJsonObject &frame, const QString &stream) {
            if (stream == u"ai"_s && frame.value(u"type"_s) == u"aiRun"_s)
                events.append(frame.value(u"event"_s).toObject());
        });
        SimFixture::startAssistantRun(sim, u"Is the reading lamp on?"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(u"phase"_s).toString(), u"started"_s);
        QCOMPARE(events.first().value(u"kind"_s).toString(), u"assist"_s);
        const QString id = events.first().value(u"id"_s).toString();
        // The script runs on the simulated clock: "started" at 0 s, steps at 1, 2 and 3 s,
        // "finished" at 5 s. The event counts therefore go 1, 2, 4 and 5, and durationMs ends at
        // 5000.
        sim.clock().advance(1000);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.last().value(u"step"_s).toObject().value(u"type"_s).toString(), u"search"_s);
        sim.clock().advance(2000);
        QCOMPARE(events.size(), 4);
        // All steps are out but the run has not finished, so the log's newest entry is still
        // run-0005.
        QCOMPARE(call(sim, "GET", u"api/v1/ai/runs?limit=1"_s).array().first().toObject().value(u"id"_s).toString(), u"run-0005"_s);
        sim.clock().advance(2000);
        QCOMPARE(events.size(), 5);
        QCOMPARE(events.last().value(u"phase"_s).toString(), u"finished"_s);
        QCOMPARE(events.last().value(u"id"_s).toString(), id);

        const QJsonObject run = call(sim, "GET", u"api/v1/ai/runs?limit=1"_s).array().first().toObject();
        QCOMPARE(run.value(u"id"_s).toString(), id);
        QCOMPARE(run.value(u"via"_s).toString(), u"typed"_s);
        QCOMPARE(run.value(u"steps"_s).toArray().size(), 3);
        QCOMPARE(run.value(u"exchanges"_s).toInt(), 1);
        QCOMPARE(run.value(u"durationMs"_s).toInt(), 5000);
        const QJsonArray exchanges = call(sim, "GET", u"api/v1/ai/runs/"_s + id + u"/exchanges"_s).array();
        QCOMPARE(exchanges.size(), 1);
        const QJsonArray sent = exchanges.first().toObject().value(u"sent"_s).toArray();
        QCOMPARE(sent.at(0).toObject().value(u"kind"_s).toString(), u"system"_s);
        QCOMPARE(sent.at(1).toObject().value(u"text"_s).toString(), u"Is the reading lamp on?"_s);
    }

    void exchangeVariety()
    {
        HubSim sim;
        SimFixture::exchangeVariety(sim);
        QVERIFY(sim.start());
        const QJsonArray runs = call(sim, "GET", u"api/v1/ai/runs?limit=5"_s).array();
        // Newest first, index 2 is the third run from the top, run-0003, whose two exchanges are
        // fetched next.
        QCOMPARE(runs.at(2).toObject().value(u"exchanges"_s).toInt(), 2);
        const QJsonArray exchanges = call(sim, "GET", u"api/v1/ai/runs/run-0003/exchanges"_s).array();
        QCOMPARE(exchanges.size(), 2);
        QCOMPARE(exchanges.at(0).toObject().value(u"status"_s).toInt(), 429);
        QVERIFY(!exchanges.at(1).toObject().contains(u"status"_s));
        const QJsonObject shortPart = exchanges.at(0).toObject().value(u"sent"_s).toArray().at(1).toObject();
        // "bytes" tells the size of the whole part, so a number above the size of the text sent
        // marks a part kept short. The text is measured as UTF-8 because a QString counts UTF-16
        // units, not bytes.
        QVERIFY(shortPart.value(u"bytes"_s).toInt() > shortPart.value(u"text"_s).toString().toUtf8().size());
        QCOMPARE(call(sim, "GET", u"api/v1/ai/runs/run-9999/exchanges"_s).status, 404);
    }

    void theOldHubHasNoRunLog()
    {
        HubSim sim;
        SimFixture::oldHub(sim);
        QVERIFY(sim.start());
        QCOMPARE(call(sim, "GET", u"api/v1/ai/runs?limit=6"_s).status, 404);
        // A default hub does have run-0005, so it is the old hub that makes this a 404, not an
        // unknown id.
        QCOMPARE(call(sim, "GET", u"api/v1/ai/runs/run-0005/exchanges"_s).status, 404);
    }
};

QTEST_GUILESS_MAIN(TestHubSimAIRuns)
#include "tst_hubsim_airuns.moc"
