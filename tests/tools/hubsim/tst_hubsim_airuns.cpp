// The AI run log's paging over real HTTP, for each way a hub announces it: the most runs one
// request may take (maxLimit 3, 0, none), with and without a "before" cursor, over a long log.
#include "simfixture.h"
#include "simhttp.h"

using namespace simhttp;

namespace {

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

        const QVariant none;
        QTest::addRow("max 3: three") << QVariant(3) << true << u"limit=3"_s << 200
                                      << QStringList{u"run-0040"_s, u"run-0039"_s, u"run-0038"_s};
        QTest::addRow("max 3: four refused") << QVariant(3) << true << u"limit=4"_s << 400 << QStringList();
        QTest::addRow("max 3: after a cursor") << QVariant(3) << true << u"limit=3&before=run-0038"_s << 200
                                               << QStringList{u"run-0037"_s, u"run-0036"_s, u"run-0035"_s};
        QTest::addRow("max 0: one") << QVariant(0) << true << u"limit=1"_s << 200 << QStringList{u"run-0040"_s};
        QTest::addRow("max 0: two refused") << QVariant(0) << true << u"limit=2"_s << 400 << QStringList();
        QTest::addRow("max -5: one") << QVariant(-5) << true << u"limit=1"_s << 200 << QStringList{u"run-0040"_s};
        QTest::addRow("no max: 100") << none << true << u"limit=100"_s << 200 << QStringList();
        QTest::addRow("no max: 0 refused") << none << true << u"limit=0"_s << 400 << QStringList();
        QTest::addRow("no cursor: before ignored") << QVariant(3) << false << u"limit=2&before=run-0038"_s << 200
                                                   << QStringList{u"run-0040"_s, u"run-0039"_s};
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
        SimFixture::setAIRunCount(sim, 40);
        SimFixture::setAIRunsMaxLimit(sim, maxLimit.isValid() ? std::optional(maxLimit.toInt()) : std::nullopt);
        SimFixture::setAIRunsCursor(sim, cursor);
        QVERIFY(sim.start());

        // The hub's description announces what it takes.
        const QJsonObject paging = call(sim, "GET", u"api/v1/hub"_s).json().value(u"aiRuns"_s).toObject();
        QCOMPARE(paging.contains(u"maxLimit"_s), maxLimit.isValid());
        if (maxLimit.isValid())
            QCOMPARE(paging.value(u"maxLimit"_s).toInt(), maxLimit.toInt());
        QCOMPARE(paging.value(u"before"_s).toBool(), cursor);

        const Reply reply = call(sim, "GET", u"api/v1/ai/runs?"_s + query);
        QCOMPARE(reply.status, status);
        if (status != 200)
            return;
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
            hashes.insert(run.value(u"exposesHash"_s).toString().left(12));
            failed += run.value(u"ok"_s).toBool() ? 0 : 1;
            const QDateTime at = QDateTime::fromString(run.value(u"at"_s).toString(), Qt::ISODate);
            QVERIFY(at.isValid());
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
};

QTEST_GUILESS_MAIN(TestHubSimAIRuns)
#include "tst_hubsim_airuns.moc"
