// The run log's model over a real hub page, against the hub simulator over real HTTP and
// WebSocket with its clock moved by hand, and a real hub store whose token lives in a private
// keyring (run under with-keyring.sh): paging by cursor and by a growing limit, a failed growth,
// a cursor page of repeats, the run in progress and the reload when it finishes (also once the
// stream holds its 200 events), the failure lines, and a run's request texts read once, on demand.

#include "hubai/hubairunscardmodel.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"
#include "records/schemas.h"

#include "cardpagerig.h"
#include "eventstream.h"
#include "hubsim.h"
#include "outputcapture.h"
#include "simfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kRunsPath = u"api/v1/ai/runs"_s;

struct Setup
{
    int runCount = 5;
    std::optional<int> maxLimit;
    bool cursor = true;
};

QStringList ids(const QList<HubAiRun> &runs)
{
    QStringList out;
    for (const HubAiRun &run : runs)
        out.append(run.id);
    return out;
}

} // namespace

class TestHubAIRuns : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CardPageRig> m_rig;
    std::unique_ptr<HubAIRunsCardModel> m_card;

    // The page open on its AI tab with its stream subscribed, and a card over it (not loaded).
    HubAIRunsCardModel *open(const std::function<void(HubSim &)> &prepare = {})
    {
        m_card.reset();
        m_rig = std::make_unique<CardPageRig>();
        if (!m_rig->open(prepare))
            return nullptr;
        m_rig->page->setTab(HubTab::Ai);
        // Live, and the hub has taken the subscription to runs: what it streams from then on
        // reaches the card (the subscribe message may still be on its way when the socket is live).
        const SimEventStream *stream = SimEventStream::of(*m_rig->sim);
        const QString ai = HubSocket::streamName(HubSocket::Stream::Ai);
        if (!QTest::qWaitFor(
                [&] {
                    return m_rig->page->session()->socket()->state().kind == HubSocket::StateKind::Live
                        && !stream->subscribes().isEmpty()
                        && stream->subscribes().last().value(u"streams"_s).toArray().contains(ai);
                },
                10000))
            return nullptr;
        m_card = std::make_unique<HubAIRunsCardModel>();
        m_card->setOptions({QLocale(u"en_GB"_s), QTimeZone("UTC")});
        m_card->setPage(m_rig->page.get());
        return m_card.get();
    }
    HubAIRunsCardModel *openWith(const Setup &setup)
    {
        return open([setup](HubSim &sim) {
            SimFixture::setAIRunCount(sim, setup.runCount);
            SimFixture::setAIRunsMaxLimit(sim, setup.maxLimit);
            SimFixture::setAIRunsCursor(sim, setup.cursor);
        });
    }
    qsizetype runReads() const { return m_rig->sim->requestsTo("GET", kRunsPath).size(); }
    qsizetype exchangeReads(const QString &id) const
    {
        return m_rig->sim->requestsTo("GET", kRunsPath + u'/' + id + u"/exchanges"_s).size();
    }
    // Moves the simulator's clock on and waits for the stream to deliver what fell due.
    bool advance(qint64 ms, const std::function<bool()> &until)
    {
        m_rig->sim->clock().advance(ms);
        return QTest::qWaitFor(until, 10000);
    }

private slots:
    void cleanup()
    {
        m_card.reset();
        m_rig.reset();
    }

    void paging_data()
    {
        QTest::addColumn<int>("runCount");
        QTest::addColumn<int>("maxLimit"); // -1: not announced
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QList<int>>("listed"); // after the first read, then after each click
        QTest::newRow("fewer than 6") << 4 << -1 << true << QList<int>{4};
        QTest::newRow("growing to the default cap") << 120 << -1 << false << QList<int>{6, 30, 54, 78, 100};
        QTest::newRow("maxLimit 3, no cursor") << 20 << 3 << false << QList<int>{3};
        QTest::newRow("maxLimit 0 counts as 1") << 20 << 0 << false << QList<int>{1};
        QTest::newRow("maxLimit 3 by cursor") << 10 << 3 << true << QList<int>{3, 6, 9, 10};
        QTest::newRow("by cursor, no maxLimit") << 40 << -1 << true << QList<int>{6, 30, 40};
        QTest::newRow("exactly a page") << 6 << -1 << false << QList<int>{6, 6};
    }
    void paging()
    {
        QFETCH(int, runCount);
        QFETCH(int, maxLimit);
        QFETCH(bool, cursor);
        QFETCH(QList<int>, listed);
        Setup setup{runCount, maxLimit < 0 ? std::nullopt : std::optional(maxLimit), cursor};
        HubAIRunsCardModel *card = openWith(setup);
        QVERIFY(card);
        QVERIFY(card->emptyText().startsWith(u"Nothing yet."_s)); // until the first answer
        awaitTask(card->load());
        QCOMPARE(card->runs().size(), listed.first());
        QCOMPARE(card->runs().first().id, u"run-%1"_s.arg(runCount, 4, 10, QLatin1Char('0')));
        QCOMPARE(card->rows()->count(), listed.first());
        for (qsizetype click = 1; click < listed.size(); ++click) {
            QVERIFY2(card->canLoadMore(), qPrintable(u"before click %1"_s.arg(click)));
            awaitTask(card->loadMore());
            QCOMPARE(card->runs().size(), listed.at(click));
            QVERIFY(!card->isLoadingMore());
            // Newest first, no run twice.
            const QStringList listedIds = ids(card->runs());
            QCOMPARE(QSet<QString>(listedIds.cbegin(), listedIds.cend()).size(), listedIds.size());
        }
        QVERIFY(!card->canLoadMore());
        QVERIFY(card->emptyText().isEmpty());
        QVERIFY(!card->loadFailed());
        // Every request stayed within the hub's limit.
        for (const SimRequest &request : m_rig->sim->requestsTo("GET", kRunsPath))
            QVERIFY2(request.queryItem(u"limit"_s).toInt() >= 1, qPrintable(request.query));
    }

    void aFailedGrowthPutsTheLimitBack()
    {
        HubAIRunsCardModel *card = openWith({120, std::nullopt, false});
        QVERIFY(card);
        awaitTask(card->load());
        QCOMPARE(card->limit(), 6);
        SimScript refusal;
        refusal.status = 500;
        refusal.body = "{\"error\":\"internal\"}";
        refusal.times = 1;
        m_rig->sim->script("GET", kRunsPath, refusal);
        awaitTask(card->loadMore());
        QCOMPARE(card->limit(), 6);
        QCOMPARE(card->runs().size(), 6);
        QVERIFY(card->loadFailed());
        QVERIFY(card->canLoadMore());
        QVERIFY(card->emptyText().isEmpty()); // the runs listed stay
        awaitTask(card->loadMore());
        QCOMPARE(card->limit(), 30);
        QCOMPARE(card->runs().size(), 30);
        QVERIFY(!card->loadFailed());
    }

    void aCursorPageOfRepeats()
    {
        HubAIRunsCardModel *card = openWith({40, std::nullopt, true});
        QVERIFY(card);
        awaitTask(card->load());
        // The hub answers the next page with runs already listed, and one new run among them.
        const QJsonArray all = m_rig->sim->state().value(u"aiRuns"_s).toArray();
        QJsonArray page;
        for (int i : {4, 5, 2, 6, 5})
            page.append(all.at(i));
        SimScript repeats;
        repeats.body = QJsonDocument(page).toJson(QJsonDocument::Compact);
        repeats.times = 1;
        m_rig->sim->script("GET", kRunsPath, repeats);
        awaitTask(card->loadMore());
        QCOMPARE(card->runs().size(), 7);
        QCOMPARE(card->runs().last().id, all.at(6).toObject().value(u"id"_s).toString());
        QCOMPARE(card->limit(), 7);
        QVERIFY(card->reachedEnd()); // 5 runs for 24 asked
        QVERIFY(!card->canLoadMore());
    }

    // The assistant answers while the list is paged back: the run shows live with its steps,
    // and its end reloads the first page, which merges above the older pages.
    void theRunInProgressThenAtTheTop()
    {
        HubAIRunsCardModel *card = openWith({40, std::nullopt, true});
        QVERIFY(card);
        awaitTask(card->load());
        awaitTask(card->loadMore());
        QCOMPARE(card->runs().size(), 30);
        const qsizetype readsBefore = runReads();
        QSignalSpy reloads(card, &HubAIRunsCardModel::reloadStarted);

        SimFixture::startAssistantRun(*m_rig->sim, u"Is the reading lamp on?"_s);
        QVERIFY(QTest::qWaitFor([&] { return card->hasLiveRun(); }, 10000));
        QCOMPARE(card->liveTitle(), u"The assistant is answering…"_s);
        QVERIFY(card->liveSteps().isEmpty());
        QVERIFY(card->emptyText().isEmpty());
        QVERIFY(advance(1000, [&] { return card->liveSteps().size() == 1; }));
        QVERIFY(advance(2000, [&] { return card->liveSteps().size() == 3; }));
        const QVariantMap fetch = card->liveSteps().at(1).toMap();
        QCOMPARE(fetch.value(u"symbol"_s).toString(), u"doc.text"_s);
        QCOMPARE(fetch.value(u"detail"_s).toString(), u"d-lamp: state=on"_s);
        QCOMPARE(runReads(), readsBefore);

        QVERIFY(advance(2000, [&] { return !card->hasLiveRun() && card->runs().size() == 31; }));
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(runReads(), readsBefore + 1);
        const HubAiRun &newest = card->runs().first();
        QCOMPARE(newest.kind, u"assist"_s);
        QCOMPARE(newest.steps.size(), 3);
        QCOMPARE(card->runs().at(1).id, u"run-0040"_s);
        QCOMPARE(card->runs().last().id, u"run-0011"_s); // the older page stays
        QCOMPARE(card->limit(), 31);
        QCOMPARE(card->rows()->rows().first().requestsLabel, u"The request it made"_s);

        // Its requests read on demand: the question as typed.
        awaitTask(card->loadRounds(newest.id));
        QCOMPARE(card->roundsState(newest.id), int(HubAIRunsCardModel::Lines));
        QVERIFY(card->roundsLines(newest.id).contains(u"Is the reading lamp on?"_s));
    }

    // The agent asked to fix a rejected schema: live under the device's name, then on top with
    // its request readable.
    void aSchemaRepairLiveThenListed()
    {
        HubAIRunsCardModel *card = open();
        QVERIFY(card);
        awaitTask(card->load());
        const std::optional<HubAPIClient> client = m_rig->page->session()->client();
        QVERIFY(client);
        const QString hash = u"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
        awaitTask(client->repairDeviceMapping(hash));
        QVERIFY(QTest::qWaitFor([&] { return card->hasLiveRun(); }, 10000));
        QCOMPARE(card->liveTitle(), u"Fixing the schema for Climate S2…"_s);
        QVERIFY(advance(1000, [&] { return card->liveSteps().size() == 1; }));
        QVERIFY(advance(2000, [&] { return !card->hasLiveRun() && card->runs().size() == 6; }));
        const HubAiRun &newest = card->runs().first();
        QCOMPARE(newest.kind, u"repair"_s);
        QCOMPARE(card->rows()->rows().first().title, u"Climate S2"_s);
        awaitTask(card->loadRounds(newest.id));
        QCOMPARE(card->roundsState(newest.id), int(HubAIRunsCardModel::Lines));
        QVERIFY(card->roundsLines(newest.id).contains(u"▸ Question"_s));
    }

    // With 200 events held the number of events stops changing; a finish still reloads.
    void theReloadWithAFullStream()
    {
        HubAIRunsCardModel *card = openWith({8, std::nullopt, true});
        QVERIFY(card);
        awaitTask(card->load());
        HubSocket *socket = m_rig->page->session()->socket();
        for (int i = 0; i < 100; ++i) {
            for (const char *phase : {"started", "finished"}) {
                m_rig->sim->broadcast(QJsonObject{{u"type"_s, u"aiRun"_s},
                                                  {u"event"_s, QJsonObject{{u"phase"_s, QString::fromLatin1(phase)},
                                                                           {u"id"_s, u"old-%1"_s.arg(i)},
                                                                           {u"at"_s, u"2026-12-16T06:00:00Z"_s},
                                                                           {u"exposesHash"_s, u"3f9a0c7e5b1d"_s},
                                                                           {u"kind"_s, u"map"_s}}}},
                                      u"ai"_s);
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return socket->aiEvents().size() == 200 && socket->aiEvents().last().id == u"old-99"_s; }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(card->runs().size() == 6 && !card->hasLiveRun(), 5000);
        QTest::qWait(100); // any reload the batch started has answered
        const qsizetype readsBefore = runReads();

        SimFixture::startAssistantRun(*m_rig->sim, u"Lights?"_s);
        QVERIFY(QTest::qWaitFor([&] { return card->hasLiveRun(); }, 10000));
        QVERIFY(advance(5000, [&] { return card->runs().first().kind == u"assist"_s; }));
        QCOMPARE(card->runs().size(), 7); // merged above the first page
        QCOMPARE(socket->aiEvents().size(), 200);
        QCOMPARE(runReads(), readsBefore + 1);
        QCOMPARE(card->runs().first().kind, u"assist"_s);
    }

    // The first read and the reload after a finished run overlap, and the first one's answer,
    // without the newest run, arrives last: the newer list stays.
    void aNewerReadOvertakesAnOlderOne()
    {
        HubAIRunsCardModel *card = openWith({5, std::nullopt, true});
        QVERIFY(card);
        const QJsonArray newer = m_rig->sim->state().value(u"aiRuns"_s).toArray();
        QStringList newest;
        for (const QJsonValue &run : newer)
            newest.append(run.toObject().value(u"id"_s).toString());
        QJsonArray older = newer;
        older.removeFirst();
        SimScript late;
        late.body = QJsonDocument(older).toJson(QJsonDocument::Compact);
        late.delayMs = 300;
        late.times = 1;
        m_rig->sim->script("GET", kRunsPath, late);
        auto first = card->load();
        QTRY_COMPARE(runReads(), 1);
        awaitTask(card->load());
        QCOMPARE(card->runs().size(), 5);
        awaitTask(std::move(first));
        settleQueuedWork();
        QCOMPARE(runReads(), 2);
        QCOMPARE(ids(card->runs()), newest);
    }

    void failureLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("404: an older hub") << 404 << u"This hub is older than the run log, so there is nothing to show yet."_s;
        QTest::newRow("403") << 403 << u"Corvel couldn’t read this hub’s run log just now."_s;
        QTest::newRow("500") << 500 << u"Corvel couldn’t read this hub’s run log just now."_s;
    }
    void failureLines()
    {
        QFETCH(int, status);
        HubAIRunsCardModel *card = open();
        QVERIFY(card);
        SimScript refusal;
        refusal.status = status;
        refusal.body = "{\"error\":\"refused\"}";
        refusal.times = 1;
        m_rig->sim->script("GET", kRunsPath, refusal);
        awaitTask(card->load());
        QVERIFY(card->loadFailed());
        QTEST(card->emptyText(), "line");
        QVERIFY(!card->canLoadMore());
        awaitTask(card->load());
        QVERIFY(!card->loadFailed());
        QVERIFY(card->emptyText().isEmpty());
    }

    void theOldHub()
    {
        HubAIRunsCardModel *card = open([](HubSim &sim) { SimFixture::oldHub(sim); });
        QVERIFY(card);
        awaitTask(card->load());
        QCOMPARE(card->emptyText(), u"This hub is older than the run log, so there is nothing to show yet."_s);
    }

    void requestTextsOncePerRun()
    {
        OutputCapture output;
        HubAIRunsCardModel *card = open([](HubSim &sim) { SimFixture::exchangeVariety(sim); });
        QVERIFY(card);
        awaitTask(card->load());
        QCOMPARE(ids(card->runs()), (QStringList{u"run-0005"_s, u"run-0004"_s, u"run-0003"_s, u"run-0002"_s, u"run-0001"_s}));
        QCOMPARE(card->rows()->rows().at(0).requestsLabel, u"The 2 requests it made"_s);
        QCOMPARE(card->rows()->rows().at(1).requestsLabel, QString());
        QCOMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Reading));

        card->openRounds(u"run-0005"_s);
        QTRY_COMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Lines));
        card->openRounds(u"run-0005"_s);
        QCOMPARE(exchangeReads(u"run-0005"_s), 1);
        QVERIFY(card->roundsLines(u"run-0005"_s).contains(u"Turn off the reading lamp"_s));

        // The refused request and the one kept short.
        awaitTask(card->loadRounds(u"run-0003"_s));
        const QStringList lines = card->roundsLines(u"run-0003"_s);
        QCOMPARE(lines.first(), u"━━ Request 1 · anthropic · claude-sonnet · 999ms · 10 Dec 2026 03:00 · Refused 429"_s);
        QVERIFY(lines.contains(u"▸ Instructions — not shown here; it is the same on every run"_s));
        QVERIFY(!lines.join(u'\n').contains(u"never shown"_s));
        QVERIFY(lines.contains(u"   … kept 42 B of 3.1 KB"_s));
        QCOMPARE(lines.last(), u"   … kept 0 B of 1023 B"_s);
        QVERIFY(!output.text().contains(u"reading lamp"_s));
    }

    void aFailedReadIsNotRetried()
    {
        HubAIRunsCardModel *card = open();
        QVERIFY(card);
        awaitTask(card->load());
        SimScript refusal;
        refusal.status = 500;
        refusal.body = "{}";
        m_rig->sim->script("GET", kRunsPath + u"/run-0005/exchanges"_s, refusal);
        awaitTask(card->loadRounds(u"run-0005"_s));
        QCOMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Failed));
        awaitTask(card->loadRounds(u"run-0005"_s));
        QCOMPARE(exchangeReads(u"run-0005"_s), 1);
        QCOMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Failed));
    }

    // Closed while its read is outstanding: abandoned, not failed; the next opening reads again.
    void aListClosedMidReadReadsAgain()
    {
        HubAIRunsCardModel *card = open();
        QVERIFY(card);
        awaitTask(card->load());
        SimScript stall;
        stall.fault = SimScript::Fault::Stall;
        stall.times = 1;
        m_rig->sim->script("GET", kRunsPath + u"/run-0005/exchanges"_s, stall);
        card->openRounds(u"run-0005"_s);
        QVERIFY(QTest::qWaitFor([&] { return exchangeReads(u"run-0005"_s) == 1; }, 10000));
        QVERIFY(card->isReadingRounds(u"run-0005"_s));
        card->closeRounds(u"run-0005"_s);
        QVERIFY(!card->isReadingRounds(u"run-0005"_s));
        QTest::qWait(50);
        QCOMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Reading));
        card->openRounds(u"run-0005"_s);
        QTRY_COMPARE(card->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Lines));
        QCOMPARE(exchangeReads(u"run-0005"_s), 2);
    }
};

QTEST_MAIN(TestHubAIRuns)
#include "tst_hubairuns.moc"
