// The radios card and the coordinator problem card over a real page, against the hub simulator
// over HTTP and WebSocket with a real hub store and keyring: applying a radio mode (the request,
// the quiet, the reload), a failed switch, the choice following the hub's mode, trying both
// radios again, the radio switch and the hub rename running on when the page goes, and the
// coordinator problem and its flasher link.

#include "hubpage/coordinatorproblemcardmodel.h"
#include "hubpage/hubpagebanner.h"
#include "hubpage/radioscardmodel.h"

#include "cardpagerig.h"
#include "simfixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The index in the request log of the first request after `from` to `method` `path`; -1 if none.
qsizetype requestIndex(const HubSim &sim, const QByteArray &method, const QString &path, qsizetype from = 0)
{
    const QList<SimRequest> log = sim.requests();
    for (qsizetype i = from; i < log.size(); ++i)
        if (log.at(i).method == method && log.at(i).path == path)
            return i;
    return -1;
}

void setRadio(QJsonObject &info, const QJsonObject &changes)
{
    QJsonObject radio = info.value(u"radio"_s).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        radio.insert(it.key(), it.value());
    info.insert(u"radio"_s, radio);
}

// Work a page starts that runs to its end when the page goes: what it sends, how it starts, and
// what shows that it ended well with the page gone.
struct OutlivingWork
{
    using Waited = std::shared_ptr<std::optional<std::chrono::milliseconds>>;
    QByteArray method;
    QString path;
    std::function<void(HubPageModel &, Waited)> start;
    std::function<bool(const CardPageRig &, const Waited &)> done;
};

QHash<QString, OutlivingWork> outlivingWork()
{
    return {
        {u"hub rename"_s,
         {"PATCH", u"api/v1/home"_s,
          [](HubPageModel &page, OutlivingWork::Waited) {
              page.nameEditor()->begin();
              page.nameEditor()->setDraftName(u"Oak House"_s);
              page.nameEditor()->submit();
          },
          // The saved hub takes the name the hub answered with.
          [](const CardPageRig &rig, const OutlivingWork::Waited &) {
              const std::optional<KnownHub> saved = rig.rig.store->hub(CardPageRig::kHubID);
              return saved && saved->name == u"Oak House"_s;
          }}},
        {u"radio switch"_s,
         {"PUT", u"api/v1/settings/radio"_s,
          [](HubPageModel &page, OutlivingWork::Waited waited) {
              HubRadioSwitch *radios = HubRadioSwitch::of(&page);
              radios->setSleep([waited](std::chrono::milliseconds wait) -> QCoro::Task<> {
                  *waited = wait;
                  co_return;
              });
              radios->choose(u"matter"_s);
              radios->apply();
          },
          // The change was answered and the hub given its six seconds.
          [](const CardPageRig &, const OutlivingWork::Waited &waited) { return *waited == 6000ms; }}},
    };
}

} // namespace

class TestRadiosCard : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardPageRig> m_rig;
    std::unique_ptr<RadiosCardModel> m_card;

    RadiosCardModel *openCard(const std::function<void(HubSim &)> &prepare = {})
    {
        m_rig = std::make_unique<CardPageRig>();
        if (!m_rig->open(prepare))
            return nullptr;
        m_card = std::make_unique<RadiosCardModel>();
        m_card->setPage(m_rig->page.get());
        m_card->radioSwitch()->setSettleWait(30ms);
        return m_card.get();
    }

private slots:
    void cleanup()
    {
        m_card.reset();
        m_rig.reset();
        awaitTask(TokenStore().remove(CardPageRig::kHubID));
    }

    void applyRestartsAndSettles()
    {
        RadiosCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(card->shown());
        QCOMPARE(card->radioMode(), u"auto"_s);
        QVERIFY(!card->modeDiffers());
        QCOMPARE(card->healthLine(), u"This hub is working normally."_s);

        card->setRadioMode(u"matter"_s);
        QVERIFY(card->modeDiffers());
        QCOMPARE(card->explanation().title, u"Matter"_s);
        m_rig->sim->clearRequests();
        card->applyRadioMode();
        QVERIFY(card->isSwitching()); // set before the first wait
        card->retryBothRadios();      // shares the flag: nothing more is sent
        card->setRadioMode(u"zigbee"_s);
        QCOMPARE(card->radioMode(), u"matter"_s); // the picker is disabled while switching
        QTRY_VERIFY_WITH_TIMEOUT(!card->isSwitching(), 15000);

        const QList<SimRequest> puts = m_rig->sim->requestsTo("PUT", u"api/v1/settings/radio"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonBody(), (QJsonObject{{u"mode"_s, u"matter"_s}}));
        const qsizetype put = requestIndex(*m_rig->sim, "PUT", u"api/v1/settings/radio"_s);
        QVERIFY(requestIndex(*m_rig->sim, "GET", u"api/v1/hub"_s, put) > put); // the reload
        QCOMPARE(card->radioMode(), u"matter"_s);
        QVERIFY(!card->modeDiffers());
        QVERIFY(m_rig->page->loadError().isEmpty());
    }

    void failedApplyKeepsTheChoice()
    {
        RadiosCardModel *card = openCard();
        QVERIFY(card);
        SimScript refused;
        refused.status = 500;
        refused.body = R"({"error":"radio_busy"})";
        m_rig->sim->script("PUT", u"api/v1/settings/radio"_s, refused);
        m_rig->sim->clearRequests();

        HubPageBanner banner;
        banner.setPage(m_rig->page.get());
        card->setRadioMode(u"zigbee"_s);
        card->applyRadioMode();
        QTRY_VERIFY_WITH_TIMEOUT(!card->isSwitching(), 15000);
        // The card's own sentence, shown in the banner above the tab; the load's is untouched.
        QVERIFY(!card->failure().isEmpty());
        QCOMPARE(banner.text(), card->failure());
        QCOMPARE(m_rig->page->loadError(), QString());
        QCOMPARE(card->radioMode(), u"zigbee"_s);
        QVERIFY(card->modeDiffers()); // "Apply" is offered again
        QCOMPARE(requestIndex(*m_rig->sim, "GET", u"api/v1/hub"_s), -1); // no reload
        // It goes with the next settled load.
        awaitTask(m_rig->page->load());
        QCOMPARE(card->failure(), QString());
        QCOMPARE(banner.text(), QString());
    }

    // The choice goes with the hub's mode whenever the hub reports one while it is settled, also
    // when the page's load stayed incomplete; a changed choice stays.
    void followsTheHub()
    {
        RadiosCardModel *card = openCard([](HubSim &sim) {
            QJsonObject info = sim.hubInfo();
            setRadio(info, {{u"mode"_s, u"zigbee"_s}});
            sim.setHubInfo(info);
            SimScript refused;
            refused.status = 403;
            refused.body = R"({"error":"forbidden"})";
            sim.script("GET", u"api/v1/members"_s, refused);
        });
        QVERIFY(card);
        QCOMPARE(card->radioMode(), u"zigbee"_s);
        QVERIFY(!card->modeDiffers());

        // The hub switches by itself (another client): the settled card follows.
        m_rig->changeHub([](QJsonObject &info) { setRadio(info, {{u"mode"_s, u"matter"_s}, {u"matter"_s, true}}); });
        QVERIFY(m_rig->sweep());
        QCOMPARE(card->radioMode(), u"matter"_s);
        QVERIFY(!card->modeDiffers());

        // A choice the user changed is kept while the hub reports another mode.
        card->setRadioMode(u"auto"_s);
        m_rig->changeHub([](QJsonObject &info) { setRadio(info, {{u"mode"_s, u"zigbee"_s}, {u"matter"_s, false}}); });
        QVERIFY(m_rig->sweep());
        QCOMPARE(card->radioMode(), u"auto"_s);
        QVERIFY(card->modeDiffers());
    }

    void retryBothRadios()
    {
        RadiosCardModel *card = openCard([](HubSim &sim) {
            QJsonObject info = sim.hubInfo();
            setRadio(info, {{u"mode"_s, u"zigbee"_s},
                            {u"modes"_s, QJsonArray{u"auto"_s, u"zigbee"_s, u"matter"_s, u"both"_s}},
                            {u"standDown"_s, QJsonObject{{u"reason"_s, u"out-of-memory"_s}, {u"count"_s, 2},
                                                         {u"suspended"_s, true}, {u"willRetry"_s, false}}}});
            sim.setHubInfo(info);
        });
        QVERIFY(card);
        QVERIFY(card->showsStandDownReport());
        QVERIFY(card->needsAttention());
        QCOMPARE(card->modeOptions().size(), 4);
        QVERIFY(card->standDownReport().lines.first().endsWith(u"This has happened 2 times on this board."_s));

        m_rig->sim->clearRequests();
        card->retryBothRadios();
        QVERIFY(card->isSwitching());
        QTRY_VERIFY_WITH_TIMEOUT(!card->isSwitching(), 15000);
        const QList<SimRequest> puts = m_rig->sim->requestsTo("PUT", u"api/v1/settings/radio"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonBody(), (QJsonObject{{u"mode"_s, u"both"_s}}));
        QCOMPARE(card->radioMode(), u"both"_s);
        QVERIFY(!card->modeDiffers());
    }

    // A card built anew (the Overview selected again) shows the switch that runs.
    void switchOutlivesTheCard()
    {
        RadiosCardModel *card = openCard();
        QVERIFY(card);
        card->radioSwitch()->setSettleWait(200ms);
        card->setRadioMode(u"zigbee"_s);
        card->applyRadioMode();
        m_card.reset();
        RadiosCardModel again;
        again.setPage(m_rig->page.get());
        QVERIFY(again.isSwitching());
        QCOMPARE(again.radioMode(), u"zigbee"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!again.isSwitching(), 15000);
        QCOMPARE(m_rig->sim->requestsTo("PUT", u"api/v1/settings/radio"_s).size(), 1);
        QCOMPARE(again.radioMode(), u"zigbee"_s);
    }

    // Another hub is selected (the page goes) while the hub has the request and has not answered.
    void workOutlivesThePage_data()
    {
        QTest::addColumn<QString>("work");
        for (const QString &work : outlivingWork().keys())
            QTest::newRow(qPrintable(work)) << work;
    }

    void workOutlivesThePage()
    {
        QFETCH(QString, work);
        const OutlivingWork w = outlivingWork().value(work);
        m_rig = std::make_unique<CardPageRig>();
        QVERIFY(m_rig->open());
        const auto waited = std::make_shared<std::optional<std::chrono::milliseconds>>();
        QObject hook;
        connect(m_rig->sim.get(), &HubSim::requestReceived, &hook, [this, &w](const SimRequest &request) {
            if (request.method == w.method && request.path == w.path)
                m_rig->page.reset();
        });
        w.start(*m_rig->page, waited);
        QVERIFY(QTest::qWaitFor([&] { return !m_rig->page && w.done(*m_rig, waited); }, 15000));
    }

    void coordinatorProblem()
    {
        m_rig = std::make_unique<CardPageRig>();
        QVERIFY(m_rig->open([](HubSim &sim) { SimFixture::coordinatorProblem(sim); }));
        QList<QUrl> opened;
        CoordinatorProblemCardModel card;
        card.setServices({[&](const QUrl &url) { opened.append(url); }});
        card.setPage(m_rig->page.get());
        QVERIFY(card.shown());
        QVERIFY(!card.showsPairingCard());
        const HubCoordinatorProblem problem = card.problem();
        QVERIFY(!problem.summary.isEmpty());
        QVERIFY(problem.showsFirmwareSteps);
        card.openFlasher();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), u"https"_s);

        // The hub reports the coordinator working again.
        m_rig->changeHub([](QJsonObject &info) {
            info.insert(u"zigbee"_s, QJsonObject{{u"enabled"_s, true}, {u"connected"_s, true}});
        });
        QVERIFY(m_rig->sweep());
        QVERIFY(!card.shown());
        QVERIFY(card.showsPairingCard());
    }
};

QTEST_GUILESS_MAIN(TestRadiosCard)
#include "tst_radioscard.moc"
