// Hub sessions against the hub simulator over real HTTP and WebSocket, with a real hub store in a
// temporary folder whose tokens live in a private keyring (run under with-keyring.sh), and a real
// MQTT journal.

#include "hubpage/hubsession.h"
#include "hubpage/hubsessions.h"

#include "eventstream.h"
#include "hubsim.h"
#include "hubstorerig.h"
#include "records/text.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Stream = HubSocket::Stream;

namespace {

const QString kOwnerToken = u"sim-token-owner"_s;
const QString kAdminToken = u"sim-token-admin"_s;
const QStringList kHubIDs{u"hub-session-1"_s, u"hub-session-2"_s, u"hub-session-3"_s, u"hub-session-4"_s};

// A simulator answering as `hubID` on `address`.
std::unique_ptr<HubSim> startHub(const QString &address, const QString &hubID)
{
    return startSimulatedHub(hubID, address);
}

KnownHub hubAt(const QString &hubID, const HubSim &sim)
{
    KnownHub hub;
    hub.hubID = hubID;
    hub.name = u"Maple House"_s;
    hub.host = sim.address().toString();
    hub.port = sim.port();
    hub.memberName = u"Study computer"_s;
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
    return hub;
}

HubMqttFrame journalFrame(qint64 seq)
{
    const QJsonObject frame =
        SimEventStream::mqttFrame(seq, formatHubTimestamp(QDateTime::currentDateTimeUtc())).value(u"frame"_s).toObject();
    return json::decode<HubMqttFrame>(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

bool holdsSeq(const QList<HubMqttFrame> &frames, qint64 seq)
{
    return std::any_of(frames.cbegin(), frames.cend(), [seq](const HubMqttFrame &f) { return f.seq == seq; });
}

} // namespace

class TestHubSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubStoreRig> m_rig;
    MqttJournal *m_journal = nullptr;
    HubStore *m_store = nullptr;
    HubSessions *m_sessions = nullptr;

    void save(const KnownHub &hub, const QString &token = kOwnerToken) { QVERIFY(m_rig->save(hub, token)); }
    // Opens the hub's session for `holder` and waits until its client has been read.
    HubSession *openSession(const QString &hubID, QObject *holder)
    {
        HubSession *session = m_sessions->open(hubID, holder);
        if (session && !QTest::qWaitFor([&] { return !session->isReadingClient(); }, 10000))
            return nullptr;
        return session;
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<HubStoreRig>();
        m_journal = m_rig->journal.get();
        m_store = m_rig->store.get();
        m_store->setProbeTimeout(2.0);
        m_sessions = m_rig->sessions.get();
    }
    void cleanup()
    {
        m_rig.reset();
        const TokenStore tokens;
        for (const QString &id : kHubIDs)
            awaitTask(tokens.remove(id));
    }

    // The page and its cards share one session; it opens the hub's stream with the saved token,
    // feeds the socket from the journal, and ends when the last holder goes.
    void opensTheStreamWithTheJournal()
    {
        const QString id = kHubIDs[0];
        auto sim = startHub(u"127.0.0.1"_s, id);
        QVERIFY(sim);
        save(hubAt(id, *sim));
        m_journal->append({journalFrame(424242)}, id);
        MqttJournal::waitForIdle();

        auto page = std::make_unique<QObject>();
        auto card = std::make_unique<QObject>();
        QVERIFY(!m_sessions->open(id, nullptr));
        QVERIFY(!m_sessions->open(u"hub-not-saved"_s, page.get()));
        HubSession *session = openSession(id, page.get());
        QVERIFY(session);
        QCOMPARE(m_sessions->open(id, card.get()), session);
        QCOMPARE(m_sessions->open(id, card.get()), session); // the same holder again
        QCOMPARE(m_sessions->count(), 1);
        QCOMPARE(m_sessions->holderCount(id), 2);
        QCOMPARE(session->hub(), hubAt(id, *sim));
        QVERIFY(session->hasToken());
        QCOMPARE(session->savedClient()->baseURL, sim->baseUrl());
        QCOMPARE(session->savedClient()->context(), static_cast<QObject *>(session));

        QSignalSpy gates(session, &HubSession::gateInputsChanged);
        session->openStream({Stream::Mqtt, Stream::Zigbee});
        HubSocket *socket = session->socket();
        QTRY_COMPARE_WITH_TIMEOUT(socket->stateKind(), HubSocket::StateKind::Live, 10000);
        SimEventStream *stream = SimEventStream::of(*sim);
        QCOMPARE(stream->authorizations(), QList<QByteArray>{"Bearer " + kOwnerToken.toUtf8()});
        QTRY_COMPARE(stream->subscribes().size(), 1);
        QCOMPARE(stream->subscribes().first(), QJsonDocument::fromJson(HubSocket::subscribeMessage({Stream::Mqtt, Stream::Zigbee})).object());
        // The access record arrives with the stream; the journaled traffic comes first.
        QTRY_VERIFY_WITH_TIMEOUT(session->access().has_value(), 10000);
        QVERIFY(gates.size() >= 1);
        QCOMPARE(session->gateInputs().access, session->access());
        QTRY_VERIFY(holdsSeq(socket->frames(), 424242));

        // The same streams keep the connection; other streams re-subscribe.
        session->openStream({Stream::Mqtt, Stream::Zigbee});
        session->openStream({Stream::Zigbee, Stream::Ai});
        QTRY_COMPARE(stream->subscribes().size(), 2);
        QCOMPARE(stream->connectionCount(), 2);

        card.reset();
        QCOMPARE(m_sessions->holderCount(id), 1);
        QCOMPARE(m_sessions->session(id), session);
        QPointer<HubSession> watched(session);
        QSignalSpy ended(session, &HubSession::ended);
        page.reset(); // the page goes: the last holder
        QCOMPARE(ended.size(), 1);
        QVERIFY(!watched->isForgotten());
        QCOMPARE(m_sessions->count(), 0);
        QTRY_VERIFY(!watched);
        QTRY_COMPARE(stream->openCount(), 0);
    }

    // The store follows the hub to a new address: the session stays, its stream moves there with
    // the token once the new client is read, and what the page handed in stays.
    void newAddressKeepsTheSession()
    {
        const QString id = kHubIDs[1];
        auto old = startHub(u"127.0.0.1"_s, id);
        auto moved = startHub(u"127.0.0.2"_s, id);
        QVERIFY(old && moved);
        moved->addToken(kOwnerToken);
        save(hubAt(id, *old));
        QObject page;
        HubSession *session = openSession(id, &page);
        QVERIFY(session);
        session->openStream({Stream::Zigbee});
        QTRY_COMPARE_WITH_TIMEOUT(session->socket()->stateKind(), HubSocket::StateKind::Live, 10000);
        HubMember self;
        self.id = u"m1"_s;
        self.name = u"Ann"_s;
        self.role = u"owner"_s;
        self.isSelf = true;
        session->setMembers({self});
        HubInfo info;
        info.hubId = id;
        info.name = u"Maple House"_s;
        session->setInfo(info);

        QSignalSpy hubChanged(session, &HubSession::hubChanged);
        QSignalSpy addressChanged(session, &HubSession::addressChanged);
        QSignalSpy ended(session, &HubSession::ended);
        // A load started when the address changes gets the client of the new address.
        std::optional<HubAPIClient> clientSeenByLoad;
        bool loadDone = false;
        auto load = [&]() -> QCoro::Task<> {
            clientSeenByLoad = co_await session->awaitSavedClient();
            loadDone = true;
        };
        connect(session, &HubSession::addressChanged, this, [&] {
            QVERIFY(!session->hasClient()); // the old address's client is gone at once
            QCOMPARE(session->socket()->stateKind(), HubSocket::StateKind::Idle);
            load();
        });

        old.reset(); // the hub no longer answers where it was saved
        DiscoveredHub seen;
        seen.serviceName = u"Vantory"_s;
        seen.hubID = id;
        seen.claimed = true;
        seen.host = moved->address().toString();
        seen.port = moved->port();
        QSignalSpy followed(m_store, &HubStore::followEnded);
        m_store->follow({seen});
        QTRY_COMPARE_WITH_TIMEOUT(followed.size(), 1, 15000);
        QVERIFY(followed.first().at(1).toBool());

        QCOMPARE(m_sessions->session(id), session);
        QCOMPARE(m_sessions->count(), 1);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(hubChanged.size(), 1);
        QCOMPARE(addressChanged.size(), 1);
        QCOMPARE(session->hub().host, u"127.0.0.2"_s);
        QCOMPARE(session->hub().port, int(moved->port()));
        QTRY_VERIFY(loadDone);
        QVERIFY(clientSeenByLoad);
        QCOMPARE(clientSeenByLoad->baseURL, moved->baseUrl());
        QCOMPARE(clientSeenByLoad->token, std::optional(kOwnerToken));
        QTRY_COMPARE_WITH_TIMEOUT(session->socket()->stateKind(), HubSocket::StateKind::Live, 10000);
        SimEventStream *stream = SimEventStream::of(*moved);
        QCOMPARE(stream->authorizations(), QList<QByteArray>{"Bearer " + kOwnerToken.toUtf8()});
        QTRY_COMPARE(stream->subscribes().size(), 1);
        QCOMPARE(stream->subscribes().first(), QJsonDocument::fromJson(HubSocket::subscribeMessage({Stream::Zigbee})).object());
        QCOMPARE(session->gateInputs().members, QList<HubMember>{self});
        QCOMPARE(session->info(), std::optional(info));

        // A rename keeps the address and the stream.
        m_store->rename(session->hub(), u"Oak House"_s);
        QCOMPARE(session->hubName(), u"Oak House"_s);
        QCOMPARE(addressChanged.size(), 1);
        QTRY_VERIFY(!session->isReadingClient());
        QCOMPARE(session->socket()->stateKind(), HubSocket::StateKind::Live);
        QCOMPARE(stream->connectionCount(), 1);
    }

    // Claimed again with another token: the stream opens anew with it.
    void newClaimReopensTheStream()
    {
        const QString id = kHubIDs[2];
        auto sim = startHub(u"127.0.0.1"_s, id);
        QVERIFY(sim);
        KnownHub hub = hubAt(id, *sim);
        save(hub);
        QObject page;
        HubSession *session = openSession(id, &page);
        QVERIFY(session);
        session->openStream({});
        SimEventStream *stream = SimEventStream::of(*sim);
        QTRY_COMPARE_WITH_TIMEOUT(stream->subscribes().size(), 1, 10000);

        hub.createdAt = hub.createdAt.addDays(1);
        save(hub, kAdminToken);
        QTRY_COMPARE_WITH_TIMEOUT(stream->authorizations().size(), 2, 10000);
        QCOMPARE(stream->authorizations().last(), "Bearer " + kAdminToken.toUtf8());
        QCOMPARE(session->savedClient()->token, std::optional(kAdminToken));
        QTRY_COMPARE(stream->openCount(), 1);
    }

    // Without a token in the keyring nothing is opened; closing the stream forgets the access.
    void withoutATokenNoStream()
    {
        const QString id = kHubIDs[3];
        auto sim = startHub(u"127.0.0.1"_s, id);
        QVERIFY(sim);
        save(hubAt(id, *sim));
        QVERIFY(awaitTask(TokenStore().remove(id)).ok());
        QObject page;
        HubSession *session = openSession(id, &page);
        QVERIFY(session);
        QVERIFY(session->hasClient());
        QVERIFY(!session->hasToken());
        session->openStream({Stream::Zigbee});
        QCOMPARE(session->socket()->stateKind(), HubSocket::StateKind::Idle);
        QVERIFY(!session->socket()->isRunning());
        QCOMPARE(session->wantedStreams(), std::optional(QSet<Stream>{Stream::Zigbee}));
        QCOMPARE(SimEventStream::of(*sim)->connectionCount(), 0);
        session->closeStream();
        QVERIFY(!session->wantedStreams());
    }

    // Forgetting the hub ends its session whoever holds it: the stream closes, the page hears
    // `ended`, and the hub's journal is gone.
    void forgettingEndsTheSession()
    {
        const QString id = kHubIDs[0];
        auto sim = startHub(u"127.0.0.1"_s, id);
        QVERIFY(sim);
        const KnownHub hub = hubAt(id, *sim);
        save(hub);
        m_journal->append({journalFrame(7)}, id);
        MqttJournal::waitForIdle();
        QVERIFY(QFile::exists(m_journal->filePath(id)));
        auto page = std::make_unique<QObject>();
        QObject card;
        HubSession *session = openSession(id, page.get());
        QVERIFY(session);
        QCOMPARE(m_sessions->open(id, &card), session);
        session->openStream({Stream::Mqtt});
        QTRY_VERIFY_WITH_TIMEOUT(session->access().has_value(), 10000);
        QPointer<HubSession> watched(session);
        QSignalSpy gates(session, &HubSession::gateInputsChanged);
        // What a holder sees when it hears `ended`.
        int ends = 0;
        bool forgotten = false, open = true, socketGone = false, accessGone = false;
        connect(session, &HubSession::ended, this, [&] {
            ++ends;
            forgotten = session->isForgotten();
            open = session->isOpen();
            socketGone = !session->socket();
            accessGone = !session->access();
        });

        QVERIFY(awaitTask(m_store->forget(hub)).ok());
        QCOMPARE(ends, 1);
        QVERIFY(forgotten);
        QVERIFY(!open);
        QVERIFY(socketGone);
        QVERIFY(accessGone);
        QVERIFY(gates.size() >= 1); // the access record went with the stream
        QCOMPARE(m_sessions->count(), 0);
        QCOMPARE(m_sessions->session(id), nullptr);
        QVERIFY(!m_sessions->open(id, page.get()));
        QTRY_VERIFY(!watched);
        QTRY_COMPARE(SimEventStream::of(*sim)->openCount(), 0);
        MqttJournal::waitForIdle();
        QVERIFY(!QFile::exists(m_journal->filePath(id)));
        page.reset(); // a holder going after the end changes nothing
        QCOMPARE(m_sessions->count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHubSession)
#include "tst_hubsession.moc"
