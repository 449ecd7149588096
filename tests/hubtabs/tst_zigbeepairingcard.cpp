// The Zigbee pairing card over a real page, against the hub simulator over HTTP and WebSocket
// with a real hub store and keyring: the window asked for, opening and closing, an answer that
// keeps the network closed, a window opened by another client, a failed request, and a device
// joining row by row until it reads with its name and status.

#include "hubtabs/zigbeepairingcardmodel.h"
#include "hubpage/hubpagebanner.h"

#include "design/tones.h"

#include "eventstream.h"
#include "cardpagerig.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList rowTexts(const ZigbeeJoinRowsModel &rows)
{
    QStringList out;
    for (const ZigbeeJoinRowsModel::Row &row : rows.rows())
        out.append(row.fact.text);
    return out;
}

QJsonObject zigbeeFrame(const QString &ieee, const QString &type, int second, const QString &name = {})
{
    QJsonObject event{{u"at"_s, u"2026-12-16T07:00:%1Z"_s.arg(second, 2, 10, QLatin1Char('0'))},
                      {u"type"_s, type},
                      {u"ieee"_s, ieee}};
    if (!name.isEmpty())
        event.insert(u"name"_s, name);
    return {{u"type"_s, u"zigbeeEvent"_s}, {u"event"_s, event}};
}

} // namespace

class TestZigbeePairingCard : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardPageRig> m_rig;
    std::unique_ptr<ZigbeePairingCardModel> m_card;

    // The page open with its stream subscribed, and the card over it.
    ZigbeePairingCardModel *openCard(const std::function<void(HubSim &)> &prepare = {})
    {
        m_rig = std::make_unique<CardPageRig>();
        if (!m_rig->open(prepare))
            return nullptr;
        // The Overview subscribes the Zigbee stream too.
        const auto live = [&] {
            return SimEventStream::of(*m_rig->sim)->subscribes().size() == 1
                && m_rig->page->session()->access().has_value();
        };
        if (!QTest::qWaitFor(live, 10000))
            return nullptr;
        m_card = std::make_unique<ZigbeePairingCardModel>();
        m_card->setOptions({[this] { return m_rig->now; }});
        m_card->setPage(m_rig->page.get());
        return m_card.get();
    }

    QList<QJsonObject> permitJoinBodies() const
    {
        QList<QJsonObject> out;
        for (const SimRequest &r : m_rig->sim->requestsTo("POST", u"api/v1/zigbee/permit-join"_s))
            out.append(r.jsonBody());
        return out;
    }

private slots:
    void cleanup()
    {
        m_card.reset();
        m_rig.reset();
        awaitTask(TokenStore().remove(CardPageRig::kHubID));
    }

    void openAndClose()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(!card->isOpen());
        QCOMPARE(card->buttonText(), u"Open Network"_s);
        QCOMPARE(card->explanation(),
                 u"Opens the network for 5 minutes — long enough to walk to the device and reset it."_s);

        awaitTask(card->setPermitJoin());
        QVERIFY(card->isOpen());
        // The simulator keeps its window to 254 seconds: the countdown follows the answer.
        QCOMPARE(card->countdownLine(), u"The network is open — 4:14 left"_s);
        QCOMPARE(card->buttonText(), u"Close Network"_s);
        QCOMPARE(card->explanation(), u"Put the device into pairing mode now. It closes on its own."_s);
        m_rig->now = m_rig->now.addMSecs(192'600); // 61.4 seconds left
        QSignalSpy ticked(card, &ZigbeePairingCardModel::countdownChanged);
        card->tick();
        QCOMPARE(ticked.size(), 1);
        QCOMPARE(card->countdownLine(), u"The network is open — 1:01 left"_s);

        awaitTask(card->setPermitJoin());
        QTRY_VERIFY_WITH_TIMEOUT(!card->isOpen(), 10000);
        QCOMPARE(permitJoinBodies(), (QList<QJsonObject>{{{u"seconds"_s, 300}}, {{u"seconds"_s, 0}}}));
    }

    void olderHubIsAskedForTheShorterWindow()
    {
        ZigbeePairingCardModel *card = openCard([](HubSim &sim) {
            QJsonObject info = sim.hubInfo();
            info.insert(u"zigbee"_s, QJsonObject{{u"enabled"_s, true}, {u"connected"_s, true}});
            sim.setHubInfo(info);
        });
        QVERIFY(card);
        QCOMPARE(card->explanation(),
                 u"Opens the network for 4 minutes — long enough to walk to the device and reset it."_s);
        SimScript closed;
        closed.body = R"({"permitJoin":false,"seconds":0})";
        m_rig->sim->script("POST", u"api/v1/zigbee/permit-join"_s, closed);
        awaitTask(card->setPermitJoin());
        QCOMPARE(permitJoinBodies(), (QList<QJsonObject>{{{u"seconds"_s, 254}}}));
        QVERIFY(!card->isOpen()); // the hub said no: the card stays closed, without a message
        QVERIFY(m_rig->page->loadError().isEmpty());
    }

    // A failure is the card's own sentence, shown in the banner above the tab content; it
    // outlives the tab and goes with the next settled load. A load's failure that
    // comes later is what the banner shows then.
    void failureGoesToTheBanner()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        HubPageBanner banner;
        banner.setPage(m_rig->page.get());
        SimScript refused;
        refused.status = 503;
        refused.body = R"({"error":"zigbee_unavailable"})";
        refused.times = 1;
        m_rig->sim->script("POST", u"api/v1/zigbee/permit-join"_s, refused);
        awaitTask(card->setPermitJoin());
        QVERIFY(!card->isOpen());
        QVERIFY2(card->failure().startsWith(u"Corvel couldn’t change the Zigbee network. "_s), qPrintable(card->failure()));
        QCOMPARE(m_rig->page->loadError(), QString());
        QCOMPARE(banner.text(), card->failure());
        ZigbeePairingCardModel rebuilt; // the tab built anew
        rebuilt.setPage(m_rig->page.get());
        QCOMPARE(rebuilt.failure(), card->failure());

        SimScript unreadable;
        unreadable.body = "nonsense";
        unreadable.times = 1;
        m_rig->sim->script("GET", u"api/v1/devices"_s, unreadable);
        awaitTask(m_rig->page->load());
        QCOMPARE(card->failure(), QString());
        QVERIFY(!m_rig->page->loadError().isEmpty());
        QCOMPARE(banner.text(), m_rig->page->loadError());
        awaitTask(m_rig->page->load());
        QCOMPARE(banner.text(), QString());
    }

    // The network could not change (the hub did not answer); once the page's monitor hears the
    // hub again, the page loads again by itself and the banner goes with that load.
    void theBannerGoesWhenTheHubAnswersAgain()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        HubPageBanner banner;
        banner.setPage(m_rig->page.get());
        SimScript down;
        down.status = 503;
        down.times = 1;
        m_rig->sim->script("POST", u"api/v1/zigbee/permit-join"_s, down);
        awaitTask(card->setPermitJoin());
        QVERIFY(!banner.text().isEmpty());
        m_rig->sim->clearRequests();
        QVERIFY(m_rig->sweep());
        QVERIFY(!m_rig->sim->requestsTo("GET", u"api/v1/devices"_s).isEmpty()); // loaded again
        QCOMPARE(card->failure(), QString());
        QCOMPARE(banner.text(), QString());
    }

    void anotherClientOpensTheNetwork()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        SimEventStream::of(*m_rig->sim)->send({{u"type"_s, u"permitJoin"_s}, {u"active"_s, true}, {u"remainingSeconds"_s, 120}});
        QTRY_VERIFY_WITH_TIMEOUT(card->isOpen(), 10000);
        QCOMPARE(card->countdownLine(), u"The network is open — 2:00 left"_s);
        // A huge number from the hub is taken as a day.
        SimEventStream::of(*m_rig->sim)->send({{u"type"_s, u"permitJoin"_s}, {u"active"_s, true},
                               {u"remainingSeconds"_s, qint64(9'000'000'000'000'000)}});
        QTRY_COMPARE_WITH_TIMEOUT(card->countdownLine(), u"The network is open — 1440:00 left"_s, 10000);
        SimEventStream::of(*m_rig->sim)->send({{u"type"_s, u"permitJoin"_s}, {u"active"_s, false}, {u"remainingSeconds"_s, 0}});
        QTRY_VERIFY_WITH_TIMEOUT(!card->isOpen(), 10000);
    }

    void deviceJoinsRowByRow()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        ZigbeeJoinRowsModel *rows = card->joinRows();
        QCOMPARE(rows->count(), 0);
        const QString kitchen = u"0x00158d0005f6e7d8"_s; // a loaded device that needs review
        m_rig->sim->broadcast(zigbeeFrame(kitchen, u"joined"_s, 1), u"zigbee"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*rows), QStringList{kitchen + u" joined the network"_s}, 10000);
        m_rig->sim->broadcast(zigbeeFrame(kitchen, u"interviewing"_s, 2, u"Kitchen sensor"_s), u"zigbee"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*rows), QStringList{u"Asking Kitchen sensor what it is…"_s}, 10000);
        m_rig->sim->broadcast(zigbeeFrame(u"0x1"_s, u"joined"_s, 3), u"zigbee"_s);
        m_rig->sim->broadcast(zigbeeFrame(kitchen, u"interviewed"_s, 4, u"Kitchen sensor"_s), u"zigbee"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*rows),
                                  (QStringList{u"Kitchen sensor — needs review"_s, u"0x1 joined the network"_s}), 10000);
        QCOMPARE(rows->rows().first().fact.icon, u"exclamationmark.triangle"_s);
    }

    // The simulator's own joining: the first queued device joins once the network opens and goes
    // through its steps; its row ends as the device's name and status once the page has loaded it.
    void simulatedDeviceJoins()
    {
        ZigbeePairingCardModel *card = openCard();
        QVERIFY(card);
        awaitTask(card->setPermitJoin());
        QVERIFY(card->isOpen());
        const QString name = u"Hallway motion sensor"_s;
        const QStringList steps{name + u" joined the network"_s, name + u" announced itself"_s,
                                u"Asking "_s + name + u" what it is…"_s};
        m_rig->sim->clock().advance(3000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*card->joinRows()), QStringList{steps.at(0)}, 10000);
        m_rig->sim->clock().advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*card->joinRows()), QStringList{steps.at(1)}, 10000);
        m_rig->sim->clock().advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*card->joinRows()), QStringList{steps.at(2)}, 10000);
        m_rig->sim->clock().advance(1000);
        // "interviewed" reloads the page's devices, which now hold the sensor.
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(*card->joinRows()), QStringList{name + u" — recognised"_s}, 10000);
        QCOMPARE(card->joinRows()->rows().first().fact.tone, int(FactRowTone::Positive));
    }
};

QTEST_GUILESS_MAIN(TestZigbeePairingCard)
#include "tst_zigbeepairingcard.moc"
