// Following a saved hub to a new address: hub simulators on 127.0.0.x stand for the hub at its
// old and new addresses; tokens live in a real Secret Service (run under with-keyring.sh).

#include "connection/hubstore.h"
#include "coroutines.h"
#include "connection/tokenstore.h"
#include "hubsim.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace {

KnownHub makeHub(const QString &id, const QString &host, int port)
{
    KnownHub hub;
    hub.hubID = id;
    hub.name = u"Hub "_s + id;
    hub.host = host;
    hub.port = port;
    hub.memberName = u"Study computer"_s;
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
    return hub;
}

DiscoveredHub announce(const QString &id, const QString &host, std::optional<int> port)
{
    DiscoveredHub seen;
    seen.serviceName = u"Vantory "_s + id;
    seen.hubID = id;
    seen.claimed = true;
    seen.host = host;
    seen.port = port;
    return seen;
}

// A port on `address` where nothing listens: connections are refused at once.
int silentPort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// A hub simulator answering as `hubID` on `address`, accepting `token` when given.
std::unique_ptr<HubSim> startHub(const QString &address, const QString &hubID, const std::optional<QString> &token,
                                 quint16 port = 0)
{
    auto sim = std::make_unique<HubSim>();
    sim->loadDefaultFixture();
    QJsonObject info = sim->hubInfo();
    info.insert(u"hubId"_s, hubID);
    sim->setHubInfo(info);
    if (token)
        sim->addToken(*token);
    if (!sim->start(QHostAddress(address), port))
        return nullptr;
    return sim;
}

SimScript answering(int status, const QByteArray &body)
{
    SimScript script;
    script.status = status;
    script.body = body;
    return script;
}

SimScript stalling()
{
    SimScript script;
    script.fault = SimScript::Fault::Stall;
    return script;
}

QString tokenOf(const QString &id)
{
    return u"token-of-"_s + id;
}

// No request the simulator saw carried a token of ours, in a header or anywhere else.
bool tokenNeverSent(const HubSim &sim)
{
    for (const SimRequest &r : sim.requests()) {
        if (r.headers.contains("authorization"))
            return false;
        for (const auto &value : r.headers) {
            if (value.contains("token-of-"))
                return false;
        }
        if (r.body.contains("token-of-") || r.query.contains(u"token-of-"_s))
            return false;
    }
    return true;
}

} // namespace

class TestHubFollow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HubStore> m_store;

    // Saves a hub (with its token in the keyring) as the claim page would.
    void save(const KnownHub &hub)
    {
        const auto outcome = awaitTask(m_store->add(hub, tokenOf(hub.hubID)));
        QVERIFY2(outcome.added, qPrintable(outcome.problem));
    }
    // Waits until `count` verifications have ended; their (id, moved) pairs.
    static QList<QPair<QString, bool>> ended(QSignalSpy &spy, int count)
    {
        QList<QPair<QString, bool>> out;
        if (!QTest::qWaitFor([&] { return spy.count() >= count; }, 15000))
            return out;
        for (const QList<QVariant> &args : std::as_const(spy))
            out.append({args.at(0).toString(), args.at(1).toBool()});
        return out;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<HubStore>(m_dir->path(), TokenStore());
        // A hang shows as a failure, not a 4-second wait per probe.
        m_store->setProbeTimeout(2.0);
    }
    void cleanup()
    {
        m_store.reset();
        const TokenStore tokens;
        for (const QString &id : {u"hub-a"_s, u"hub-b"_s, u"hub-c"_s})
            awaitTask(tokens.remove(id));
    }

    void isDottedIPv4_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("dotted");
        QTest::addRow("plain") << "10.0.0.7" << true;
        QTest::addRow("zeros") << "0.0.0.0" << true;
        QTest::addRow("top") << "255.255.255.255" << true;
        QTest::addRow("loopback") << "127.0.0.2" << true;
        QTest::addRow("three parts") << "10.0.0" << false;
        QTest::addRow("five parts") << "10.0.0.7.1" << false;
        QTest::addRow("trailing dot") << "10.0.0.7." << false;
        QTest::addRow("leading dot") << ".10.0.0.7" << false;
        QTest::addRow("doubled dot") << "10..0.7" << false;
        QTest::addRow("over 255") << "256.0.0.7" << false;
        QTest::addRow("letter") << "10.0.0.a" << false;
        QTest::addRow("with port") << "10.0.0.7:8420" << false;
        QTest::addRow("leading zero") << "010.0.0.7" << false;
        QTest::addRow("zero padded last") << "10.0.0.07" << false;
        QTest::addRow("double zero") << "10.00.0.7" << false;
        QTest::addRow("four digits") << "1000.0.0.7" << false;
        QTest::addRow("sign") << "+1.0.0.7" << false;
        QTest::addRow("space") << "10.0.0.7 " << false;
        QTest::addRow("arabic-indic digit") << QString::fromUtf8("10.0.0.\u0667") << false;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("host name") << "maple.local" << false;
        QTest::addRow("ipv6") << "::1" << false;
    }
    void isDottedIPv4()
    {
        QFETCH(QString, host);
        QFETCH(bool, dotted);
        QCOMPARE(HubStore::isDottedIPv4(host), dotted);
    }

    // Three hubs leave their saved addresses on 127.0.0.1 and turn up on 127.0.0.2, .3 and .4.
    void followsSeveralHubs()
    {
        const QStringList ids{u"hub-a"_s, u"hub-b"_s, u"hub-c"_s};
        QList<KnownHub> saved;
        std::vector<std::unique_ptr<HubSim>> sims;
        QList<DiscoveredHub> seen;
        for (int i = 0; i < ids.size(); ++i) {
            saved.append(makeHub(ids[i], u"127.0.0.1"_s, silentPort(u"127.0.0.1"_s)));
            save(saved.last());
            sims.push_back(startHub(u"127.0.0.%1"_s.arg(i + 2), ids[i], tokenOf(ids[i])));
            QVERIFY(sims.back());
            seen.append(announce(ids[i], sims.back()->address().toString(), sims.back()->port()));
        }
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        QSignalSpy changed(m_store.get(), &HubStore::hubsChanged);

        m_store->follow(seen);
        QCOMPARE(m_store->following(), (QSet<QString>{ids[0], ids[1], ids[2]}));
        const auto results = ended(spy, 3);
        QCOMPARE(results.size(), 3);
        for (const auto &r : results)
            QVERIFY2(r.second, qPrintable(r.first));
        QVERIFY(m_store->following().isEmpty());
        // One change per hub: host and port move together.
        QCOMPARE(changed.count(), 3);

        for (int i = 0; i < ids.size(); ++i) {
            KnownHub expected = saved[i];
            expected.host = u"127.0.0.%1"_s.arg(i + 2);
            expected.port = sims[i]->port();
            QCOMPARE(m_store->hubs().at(i), expected); // same place, same name, member name, creation time
            // Asked to prove itself once, without the token, for the address this computer used.
            const auto proofs = sims[i]->requestsTo("POST", u"api/v1/hub/proof"_s);
            QCOMPARE(proofs.size(), 1);
            QCOMPARE(proofs.first().jsonBody().value(u"address"_s).toString(),
                     u"%1:%2"_s.arg(expected.host).arg(expected.port));
            QVERIFY(tokenNeverSent(*sims[i]));
        }
        // The move is on disk.
        QCOMPARE(HubStore(m_dir->path(), TokenStore()).hubs(), m_store->hubs());

        // A screen holding the old copy reaches the hub at its new address, with the token.
        const auto client = awaitTask(m_store->client(saved[0]));
        QVERIFY(client);
        QCOMPARE(client->baseURL, sims[0]->baseUrl());
        awaitTask(client->get<QCborValue>(u"api/v1/members"_s));
        QVERIFY(sims[0]->isAuthorized(sims[0]->requestsTo("GET", u"api/v1/members"_s).last()));
    }

    // The hub still answers as itself where it was saved: no move, and the new address hears nothing.
    void staysWhileOldAddressAnswers()
    {
        auto old = startHub(u"127.0.0.1"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        auto moved = startHub(u"127.0.0.2"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(old && moved);
        const KnownHub hub = makeHub(u"hub-a"_s, u"127.0.0.1"_s, old->port());
        save(hub);
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);

        m_store->follow({announce(u"hub-a"_s, u"127.0.0.2"_s, moved->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, false}}));
        QCOMPARE(m_store->hubs(), QList<KnownHub>{hub});
        QCOMPARE(old->requestsTo("GET", u"api/v1/hub"_s).size(), 1);
        QVERIFY(tokenNeverSent(*old));
        QCOMPARE(moved->requests().size(), 0);
        QVERIFY(m_store->following().isEmpty());
    }

    // Another hub took the old address: the verification goes on to the proof, and moves.
    void oldAddressTakenByAnotherHub()
    {
        auto other = startHub(u"127.0.0.1"_s, u"hub-other"_s, std::nullopt);
        auto moved = startHub(u"127.0.0.3"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(other && moved);
        save(makeHub(u"hub-a"_s, u"127.0.0.1"_s, other->port()));
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        m_store->follow({announce(u"hub-a"_s, u"127.0.0.3"_s, moved->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, true}}));
        QCOMPARE(m_store->hubs().first().host, u"127.0.0.3"_s);
        QVERIFY(tokenNeverSent(*other));
        QVERIFY(tokenNeverSent(*moved));
    }

    void refusedWithoutValidProof_data()
    {
        QTest::addColumn<bool>("knowsToken");
        QTest::addColumn<QJsonObject>("proofKnobs");
        QTest::addColumn<int>("proofStatus"); // a scripted status for the proof route, 0 for none
        QTest::addRow("does not know the token") << false << QJsonObject() << 0;
        QTest::addRow("answers as another hub") << true << QJsonObject{{u"hubId"_s, u"HUB-A"_s}} << 0;
        QTest::addRow("wrong proof") << true << QJsonObject{{u"corrupt"_s, true}} << 0;
        QTest::addRow("short proof") << true << QJsonObject{{u"dropHex"_s, 2}} << 0;
        QTest::addRow("null answer") << true << QJsonObject{{u"null"_s, true}} << 0;
        QTest::addRow("no proof route") << true << QJsonObject() << 404;
    }
    void refusedWithoutValidProof()
    {
        QFETCH(bool, knowsToken);
        QFETCH(QJsonObject, proofKnobs);
        QFETCH(int, proofStatus);
        auto impostor = startHub(u"127.0.0.4"_s, u"hub-a"_s,
                                 knowsToken ? std::optional<QString>(tokenOf(u"hub-a"_s)) : std::nullopt);
        QVERIFY(impostor);
        impostor->state().insert(u"proof"_s, proofKnobs);
        if (proofStatus)
            impostor->script("POST", u"api/v1/hub/proof"_s, answering(proofStatus, "{}"));
        const KnownHub hub = makeHub(u"hub-a"_s, u"127.0.0.1"_s, silentPort(u"127.0.0.1"_s));
        save(hub);
        const QByteArray fileBefore = [&] {
            QFile f(m_store->fileName());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);

        m_store->follow({announce(u"hub-a"_s, u"127.0.0.4"_s, impostor->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, false}}));
        QCOMPARE(m_store->hubs(), QList<KnownHub>{hub});
        QFile f(m_store->fileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileBefore);
        QCOMPARE(impostor->requestsTo("POST", u"api/v1/hub/proof"_s).size(), 1);
        QVERIFY(tokenNeverSent(*impostor));
        // Clients still go to the saved address.
        const auto client = awaitTask(m_store->client(hub));
        QVERIFY(client);
        QCOMPARE(client->baseURL.port(), hub.port);
        QCOMPARE(client->baseURL.host(), u"127.0.0.1"_s);
    }

    // The user forgets the hub while the new address is proving itself: nothing comes back.
    void forgottenMidMove()
    {
        auto moved = startHub(u"127.0.0.5"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(moved);
        const KnownHub hub = makeHub(u"hub-a"_s, u"127.0.0.1"_s, silentPort(u"127.0.0.1"_s));
        save(hub);
        save(makeHub(u"hub-b"_s, u"127.0.0.1"_s, 8420));
        bool forgot = false;
        connect(moved.get(), &HubSim::requestReceived, this, [&](const SimRequest &r) {
            if (r.path == u"api/v1/hub/proof"_s && !forgot) {
                forgot = true;
                m_store->forget(hub); // runs on until the keyring answers
            }
        });
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);

        m_store->follow({announce(u"hub-a"_s, u"127.0.0.5"_s, moved->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, false}}));
        QVERIFY(forgot);
        QCOMPARE(m_store->count(), 1);
        QCOMPARE(m_store->hubs().first().hubID, u"hub-b"_s);
        QVERIFY(m_store->following().isEmpty());
        QCOMPARE(HubStore(m_dir->path(), TokenStore()).hubs(), m_store->hubs());
        QTRY_VERIFY(!awaitTask(TokenStore().read(u"hub-a"_s)).has_value());
    }

    // Announced at the saved host with another port: only the port moves.
    void movesPortAlone()
    {
        auto moved = startHub(u"127.0.0.6"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(moved);
        save(makeHub(u"hub-a"_s, u"127.0.0.6"_s, silentPort(u"127.0.0.6"_s)));
        QSignalSpy changed(m_store.get(), &HubStore::hubsChanged);
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        m_store->follow({announce(u"hub-a"_s, u"127.0.0.6"_s, moved->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, true}}));
        QCOMPARE(m_store->hubs().first().host, u"127.0.0.6"_s);
        QCOMPARE(m_store->hubs().first().port, int(moved->port()));
        QCOMPARE(changed.count(), 1);
    }

    // Announced without a port at another address: verified (and moved) with the saved port.
    void movesHostWithSavedPort()
    {
        auto moved = startHub(u"127.0.0.7"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(moved);
        // Saved at 127.0.0.1 on the port the hub now uses on 127.0.0.7; nothing listens there.
        save(makeHub(u"hub-a"_s, u"127.0.0.1"_s, moved->port()));
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        m_store->follow({announce(u"hub-a"_s, u"127.0.0.7"_s, std::nullopt)});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, true}}));
        QCOMPARE(m_store->hubs().first().host, u"127.0.0.7"_s);
        QCOMPARE(m_store->hubs().first().port, int(moved->port()));
    }

    // Announcements that must not start a verification at all.
    void ignoredAnnouncements_data()
    {
        QTest::addColumn<QString>("savedHost");
        QTest::addColumn<DiscoveredHub>("seen");
        DiscoveredHub noID = announce(u"hub-a"_s, u"127.0.0.2"_s, 8420);
        noID.hubID.reset();
        DiscoveredHub noHost = announce(u"hub-a"_s, {}, 8420);
        noHost.host.reset();
        QTest::addRow("no hub id") << "127.0.0.1" << noID;
        QTest::addRow("no host") << "127.0.0.1" << noHost;
        QTest::addRow("announced under a host name") << "127.0.0.1" << announce(u"hub-a"_s, u"maple.local"_s, 8420);
        QTest::addRow("leading zeros") << "127.0.0.1" << announce(u"hub-a"_s, u"127.000.0.2"_s, 8420);
        QTest::addRow("not saved") << "127.0.0.1" << announce(u"hub-z"_s, u"127.0.0.2"_s, 8420);
        QTest::addRow("saved under a host name") << "maple.local" << announce(u"hub-a"_s, u"127.0.0.2"_s, 8420);
        QTest::addRow("same address") << "127.0.0.1" << announce(u"hub-a"_s, u"127.0.0.1"_s, 8420);
        QTest::addRow("same host, no port") << "127.0.0.1" << announce(u"hub-a"_s, u"127.0.0.1"_s, std::nullopt);
    }
    void ignoredAnnouncements()
    {
        QFETCH(QString, savedHost);
        QFETCH(DiscoveredHub, seen);
        save(makeHub(u"hub-a"_s, savedHost, 8420));
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        m_store->follow({seen});
        QVERIFY(m_store->following().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    // A new list while a verification runs starts no second one; once it ended, a later list may.
    void oneVerificationPerHub()
    {
        auto impostor = startHub(u"127.0.0.8"_s, u"hub-a"_s, std::nullopt); // cannot prove the token
        QVERIFY(impostor);
        save(makeHub(u"hub-a"_s, u"127.0.0.1"_s, silentPort(u"127.0.0.1"_s)));
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        const QList<DiscoveredHub> seen{announce(u"hub-a"_s, u"127.0.0.8"_s, impostor->port())};

        m_store->follow(seen);
        m_store->follow(seen + QList<DiscoveredHub>{announce(u"hub-a"_s, u"127.0.0.8"_s, impostor->port())});
        QCOMPARE(m_store->following(), QSet<QString>{u"hub-a"_s});
        QCOMPARE(ended(spy, 1).size(), 1);
        QCOMPARE(impostor->requestsTo("POST", u"api/v1/hub/proof"_s).size(), 1);

        // The next verification's end is the definite later event: had the second list
        // started one of its own, it would have ended first.
        m_store->follow(seen);
        QCOMPARE(ended(spy, 2).size(), 2);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(impostor->requestsTo("POST", u"api/v1/hub/proof"_s).size(), 2);
    }

    // No stored token: nothing to prove, nothing sent to the new address.
    void noTokenNoMove()
    {
        auto moved = startHub(u"127.0.0.9"_s, u"hub-a"_s, tokenOf(u"hub-a"_s));
        QVERIFY(moved);
        save(makeHub(u"hub-a"_s, u"127.0.0.1"_s, silentPort(u"127.0.0.1"_s)));
        QVERIFY(awaitTask(TokenStore().remove(u"hub-a"_s)).ok());
        QSignalSpy spy(m_store.get(), &HubStore::followEnded);
        m_store->follow({announce(u"hub-a"_s, u"127.0.0.9"_s, moved->port())});
        QCOMPARE(ended(spy, 1), (QList<QPair<QString, bool>>{{u"hub-a"_s, false}}));
        QCOMPARE(moved->requests().size(), 0);
        QCOMPARE(m_store->hubs().first().host, u"127.0.0.1"_s);
    }

    void answersAsHub()
    {
        auto sim = startHub(u"127.0.0.10"_s, u"hub-a"_s, std::nullopt);
        QVERIFY(sim);
        QVERIFY(awaitTask(m_store->answersAsHub(sim->baseUrl(), u"hub-a"_s)));
        QVERIFY(!awaitTask(m_store->answersAsHub(sim->baseUrl(), u"HUB-A"_s)));
        QVERIFY(!awaitTask(m_store->answersAsHub(QUrl(), u"hub-a"_s)));
        sim->script("GET", u"api/v1/hub"_s, answering(500, "{}"));
        QVERIFY(!awaitTask(m_store->answersAsHub(sim->baseUrl(), u"hub-a"_s)));
        sim->script("GET", u"api/v1/hub"_s, answering(200, "{\"hubId\": 7}"));
        QVERIFY(!awaitTask(m_store->answersAsHub(sim->baseUrl(), u"hub-a"_s)));
        // A probe that gets no answer gives up at the probe time-out.
        m_store->setProbeTimeout(0.3);
        sim->script("GET", u"api/v1/hub"_s, stalling());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(m_store->answersAsHub(sim->baseUrl(), u"hub-a"_s)));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(tokenNeverSent(*sim));
    }
};

QTEST_GUILESS_MAIN(TestHubFollow)
#include "tst_hubfollow.moc"
