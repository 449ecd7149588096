#pragma once

// HubSession: what the hub page and its cards share about one open hub.
//
// One session exists per open hub id in a window; the window's HubSessions (hubsessions.h) makes
// it and ends it. It holds:
//   - `hub`, the saved KnownHub, kept current from HubStore::hubsChanged. A new address, name or
//     claim for the same hub id keeps the session and replaces `hub` (hubChanged; addressChanged
//     when host or port changed). When the hub leaves the store (forgotten), the session ends:
//     `forgotten` becomes true, its socket is stopped and deleted, and `ended` is emitted.
//   - the hub's client, and the one way to get it for a request: client() and awaitClient(). They
//     give the saved address and token only while the session's HubIdentityGuard vouches that
//     the saved hub answers there (hubidentityguard.h): none while another hub answers at the
//     address, or before the hub there has said who it is. The saved client itself (savedClient)
//     comes from HubStore::client (a keyring read), bound to the session, so its requests end
//     when the session does. It is read again after every change of the saved record (a new
//     claim brings a new token). When the address changes, the old client is dropped at once,
//     before the new one is read: no request and no stream of this session goes to the old
//     address once the store has moved the hub. A card's reads re-bind the client to themselves
//     (HubRequestTicket, HubResource).
//   - the hub's own HubSocket, fed by the app's MqttJournal. openStream(streams) is a standing
//     wish: the socket is started with the client's address and token now when there is a token,
//     and again whenever a new client has been read; without a token nothing is opened (and a
//     running stream stops). When the address changes, the stream stops at once and reopens at
//     the new address with the same streams once its client is read. closeStream() ends the wish
//     and the stream (close code 1001). The page decides when the stream may open and hands the
//     socket the guard's check before every opening.
//   - the latest HubInfo, written by whoever learns it (the identity guard's asks, the page's
//     status probe, the stream's status frames): setInfo().
//   - the role gates' inputs (HubGateInputs): the access record from the socket (none before the
//     first and after the stream closes), and the member list, AI settings and permission
//     catalog that the page loads and hands in. One signal, gateInputsChanged, for all four, so
//     gates computed from gateInputs() on every read follow the hub as soon as any input changes.
//
// A standalone session (the second constructor) follows no store: its client is fixed (or none),
// its maker vouches for the hub behind it, and update() plays the store's part. Tests of card
// models build one over fakes.
//
// Everything is on the main thread. The session never writes the store or the keyring.

#include "connection/hubapiclient.h"
#include "connection/hubsocket.h"
#include "records/aisettings.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "records/people.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class HubIdentityGuard;
class HubStore;
class MqttJournal;
Q_MOC_INCLUDE("connection/hubsocket.h")
Q_MOC_INCLUDE("hubpage/hubidentityguard.h")

// What the role gates read. Gates are pure functions of this snapshot.
struct HubGateInputs
{
    std::optional<HubAccess> access;          // the stream's access record for this computer's token
    QList<HubMember> members;                 // the last member list loaded (its `isSelf` marks ours)
    std::optional<HubAISettings> aiSettings;  // the AI settings, once read
    QList<HubPermission> permissionCatalog;   // the hub's permission catalog; empty until read

    friend bool operator==(const HubGateInputs &, const HubGateInputs &) = default;
};

// For QML lint: the socket handed out by a session is a known type.
struct HubSocketForeign
{
    Q_GADGET
    QML_FOREIGN(HubSocket)
    QML_ANONYMOUS
};

class HubSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A hub's session comes from the window's HubSessions.")
    Q_PROPERTY(QString hubID READ hubID CONSTANT)
    Q_PROPERTY(KnownHub hub READ hub NOTIFY hubChanged)
    Q_PROPERTY(QString hubName READ hubName NOTIFY hubChanged)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY clientChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY clientChanged)
    Q_PROPERTY(HubSocket *socket READ socket NOTIFY ended)
    Q_PROPERTY(bool open READ isOpen NOTIFY ended)
    Q_PROPERTY(bool forgotten READ isForgotten NOTIFY ended)

public:
    struct Options
    {
        MqttJournal *journal = nullptr; // must outlive the session; none: MQTT traffic is not kept
        HubSocket::Timing socketTiming;
    };

    // A session that follows `store` (which must outlive it) for `hub.hubID`.
    HubSession(HubStore *store, KnownHub hub, Options options, QObject *parent = nullptr);
    // A standalone session with a fixed client.
    HubSession(KnownHub hub, std::optional<HubAPIClient> client, Options options, QObject *parent = nullptr);
    ~HubSession() override;

    QString hubID() const { return m_hubID; }
    const KnownHub &hub() const { return m_hub; }
    QString hubName() const { return m_hub.name; }
    // "http://" + host + ":" + port; none when the saved address makes no URL.
    std::optional<QUrl> baseAddress() const { return HubAPIClient::makeBaseURL(m_hub.host, m_hub.port); }

    // The client for a request to the hub: the saved client while the identity guard vouches
    // for it (see the opening comment), none otherwise. client() answers now; awaitClient() waits
    // for a client being read and, when nobody has heard the hub at its address yet, for the
    // guard's ask. Its wait ends (none) when `context`, when given, goes first.
    std::optional<HubAPIClient> client() const;
    QCoro::Task<std::optional<HubAPIClient>> awaitClient(QObject *context);
    HubIdentityGuard *identity() const { return m_identity; }

    // The client of the saved hub at its saved address, bound to this session, whoever answers
    // there: for the identity guard and the stream, never for a request of a card. None while it
    // is being read after a move, and when the hub's address makes no URL.
    std::optional<HubAPIClient> savedClient() const { return m_client; }
    bool hasClient() const { return m_client.has_value(); }
    bool hasToken() const { return m_client && m_client->token; }
    // Whether the client is being read (after a change of the saved record).
    bool isReadingClient() const { return m_readingClient; }
    // savedClient(), once no read is in progress; none when the session ends first, or when
    // `context`, when given, goes first.
    QCoro::Task<std::optional<HubAPIClient>> awaitSavedClient(QPointer<QObject> context = {});

    // Null once the session has ended.
    HubSocket *socket() const { return m_socket; }
    void openStream(const QSet<HubSocket::Stream> &streams);
    void closeStream();
    // The streams asked for by openStream; none after closeStream().
    std::optional<QSet<HubSocket::Stream>> wantedStreams() const { return m_wantedStreams; }

    const std::optional<HubInfo> &info() const { return m_info; }
    void setInfo(std::optional<HubInfo> info);

    std::optional<HubAccess> access() const;
    HubGateInputs gateInputs() const;
    void setMembers(QList<HubMember> members);
    void setAISettings(std::optional<HubAISettings> settings);
    void setPermissionCatalog(QList<HubPermission> catalog);

    bool isOpen() const { return !m_ended; }
    bool isForgotten() const { return m_forgotten; }
    // Ends the session: the stream is closed and the socket deleted, `ended` is emitted once.
    // The registry calls it when the last holder lets go; it is called by itself when the hub is
    // forgotten.
    void end();

    // Standalone sessions: the saved record changed to `hub` (same hub id), with `client`. Applies
    // the rules of a store change, the client arriving at once.
    void update(const KnownHub &hub, std::optional<HubAPIClient> client);

signals:
    void hubChanged();
    void addressChanged();
    void clientChanged();
    void infoChanged();
    void gateInputsChanged();
    void ended();
    // A read of the client has ended (or the session ended); for awaitSavedClient().
    void clientSettled();

private:
    HubSession(KnownHub hub, Options options, QObject *parent);
    void onHubsChanged();
    // Takes a new saved record; true when the address changed.
    bool applyHub(const KnownHub &hub);
    QCoro::Task<> readClient(quint64 generation);
    void setClient(std::optional<HubAPIClient> client);
    void applyStream();
    void stopStream();

    QPointer<HubStore> m_store;
    HubIdentityGuard *m_identity = nullptr;
    QString m_hubID;
    KnownHub m_hub;
    std::optional<HubAPIClient> m_client;
    quint64 m_clientGeneration = 0;
    bool m_readingClient = false; // the newest read has not ended
    HubSocket *m_socket = nullptr;
    std::optional<QSet<HubSocket::Stream>> m_wantedStreams;
    std::optional<QString> m_streamToken; // the token the running stream was opened with
    std::optional<HubInfo> m_info;
    HubGateInputs m_inputs; // access is read from the socket, not kept here
    std::optional<HubAccess> m_lastAccess;
    bool m_ended = false;
    bool m_forgotten = false;
};
