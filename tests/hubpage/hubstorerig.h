#pragma once

// What the hub page's tests over the simulator share: a hub store in a temporary folder (its
// tokens in the keyring of with-keyring.sh), the MQTT journal, and the window's hub sessions
// over them, taken down in the order the app takes them down.

#include "hubpage/hubsessions.h"

#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "connection/tokenstore.h"
#include "coroutines.h"
#include "hubsim.h"
#include "settle.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// Socket waits in milliseconds.
inline HubSocket::Timing fastSocketTiming()
{
    using namespace std::chrono_literals;
    HubSocket::Timing t;
    t.batchDelay = 20ms;
    t.backoffUnit = 10ms;
    t.openTimeout = 5000ms;
    return t;
}

// A simulator of the default fixture answering as `hubID` on `address` and `port` (0: any free
// one); none when it cannot listen there.
inline std::unique_ptr<HubSim> startSimulatedHub(const QString &hubID, const QString &address = QStringLiteral("127.0.0.1"),
                                                 quint16 port = 0)
{
    auto sim = std::make_unique<HubSim>();
    sim->loadDefaultFixture();
    QJsonObject info = sim->hubInfo();
    info.insert(QStringLiteral("hubId"), hubID);
    sim->setHubInfo(info);
    if (!sim->start(QHostAddress(address), port))
        return nullptr;
    return sim;
}

// Maple House as claimed by this computer (as "Study Computer") at 127.0.0.1:`port`.
inline KnownHub claimedMapleHouse(const QString &hubID, quint16 port)
{
    KnownHub hub;
    hub.hubID = hubID;
    hub.name = QStringLiteral("Maple House");
    hub.host = QStringLiteral("127.0.0.1");
    hub.port = port;
    hub.memberName = QStringLiteral("Study Computer");
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
    return hub;
}

struct HubStoreRig
{
    QTemporaryDir dir;
    std::unique_ptr<MqttJournal> journal = std::make_unique<MqttJournal>(dir.filePath(QStringLiteral("mqtt")));
    std::unique_ptr<HubStore> store = std::make_unique<HubStore>(dir.path(), TokenStore(), journal.get());
    std::unique_ptr<HubSessions> sessions;

    explicit HubStoreRig(HubSocket::Timing timing = fastSocketTiming())
        : sessions(std::make_unique<HubSessions>(store.get(), HubSession::Options{journal.get(), timing}))
    {
    }
    ~HubStoreRig()
    {
        sessions.reset();
        settleQueuedWork();
        store.reset();
        MqttJournal::waitForIdle();
        journal.reset();
    }

    // Saves a claimed hub with its token, as a claim does.
    bool save(const KnownHub &hub, const QString &token) { return awaitTask(store->add(hub, token)).added; }
};
