#pragma once

// HubSim: a hub on a loopback address (or another one it is told) for tests and for trying Corvel
// without a hub; SimAnnouncer (simannouncer.h) announces it on the network.
//
// Routes answer from `state()`, a JSON object seeded from a fixture. Tests can script any route
// to answer with another status, body or delay, to drop the connection, or to send bytes that
// are not HTTP; every request is recorded (method, path, query, headers, body).
//
// Each token belongs to a member ("tokenMembers"), whose role decides what the hub lets it do.
// What moves by itself (a permit-join window, a Wi-Fi change, an update) is scheduled on
// `clock()`, which tests move on by hand.

#include "simclock.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

struct SimRequest
{
    QByteArray method;
    QString path;       // decoded, without the leading "/"
    QString rawPath;    // as sent, percent-encoding kept
    QString query;      // as sent, without "?"
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonObject jsonBody() const;
    QString queryItem(const QString &key) const;
};

struct SimResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static SimResponse json(const QJsonObject &object, int status = 200);
    static SimResponse json(const QJsonArray &array, int status = 200);
    static SimResponse raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    static SimResponse error(int status, const QString &code, const QString &message = {});
};

// What a scripted route does instead of its normal answer: the scripted status and body, a
// dropped connection, bytes that are not HTTP, no answer at all, or (Pass) the route's own
// answer, `delayMs` late.
struct SimScript
{
    enum class Fault { None, Drop, NotHttp, Stall, Pass };
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    Fault fault = Fault::None;
    QByteArray rawBytes = "SSH-2.0-OpenSSH_9.2\r\nthis is not http\r\n";
    int times = -1; // how many requests it answers; -1 for all
    // Lets a WebSocket upgrade through (the event stream's own script). Any other script answers
    // an upgrade request at once, without its delay, and the connection then closes.
    bool upgrades = false;
};

class HubSim : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // Handler of one route; `captures` holds the path's {} segments, decoded.
    using Handler = std::function<SimResponse(HubSim &sim, const SimRequest &request, const QStringList &captures)>;

    explicit HubSim(QObject *parent = nullptr);
    ~HubSim() override;

    // Listens on the address (127.0.0.1 by default) and port (0 picks a free one).
    bool start(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }
    QUrl baseUrl() const;

    // Seeds the state from a fixture (a JSON object; see fixtures/default.json).
    void loadFixture(const QByteArray &json);
    void loadDefaultFixture();
    QJsonObject &state() { return m_state; }

    // The hub's own description, as GET api/v1/hub answers it.
    QJsonObject hubInfo() const { return m_state.value(QStringLiteral("hub")).toObject(); }
    void setHubInfo(const QJsonObject &hub)
    {
        m_state.insert(QStringLiteral("hub"), hub);
        emit hubInfoChanged();
    }
    QString hubId() const { return hubInfo().value(QStringLiteral("hubId")).toString(); }

    // Tokens the hub accepts as "Authorization: Bearer <token>".
    QStringList tokens() const;
    void addToken(const QString &token);
    bool isAuthorized(const SimRequest &request) const;
    QString pairingCode() const { return m_state.value(QStringLiteral("pairingCode")).toString(); }

    // Routes. A pattern is a path such as "api/v1/members/{}" where {} takes one segment.
    void route(const QByteArray &method, const QString &pattern, Handler handler, bool needsToken = true);

    // Scripts the next `times` requests for one method and path (exact, decoded, no query).
    void script(const QByteArray &method, const QString &path, const SimScript &script);
    void clearScripts() { m_scripts.clear(); }
    // Whether a script will answer the next request for this method and path.
    bool hasScript(const QByteArray &method, const QString &path) const;

    SimClock &clock() { return m_clock; }

    // Sends a frame on the event stream: to every connection, or with `stream` only to those
    // subscribed to it.
    void broadcast(const QJsonObject &frame, const QString &stream = {}) { emit frameBroadcast(frame, stream); }
    // Tells the event stream that roles or members changed, so every connection gets its access anew.
    void notifyAccessChanged() { emit accessChanged(); }
    // Tells the event stream that a member is gone, so its connections close with 4001.
    void notifyMemberRemoved(const QString &memberId) { emit memberRemoved(memberId); }

    QList<SimRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // The recorded requests for one method and path.
    QList<SimRequest> requestsTo(const QByteArray &method, const QString &path) const;

signals:
    void requestReceived(const SimRequest &request);
    // The hub's own description changed (through setHubInfo or a new fixture).
    void hubInfoChanged();
    // The client closed the connection of a request that a Stall script held.
    void stalledConnectionClosed(const QString &path);
    void frameBroadcast(const QJsonObject &frame, const QString &stream);
    void accessChanged();
    void memberRemoved(const QString &memberId);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
        bool needsToken;
    };
    void writeResponse(QTcpSocket *socket, const SimResponse &response);
    void registerRoutes();
    // The answer of the routes (or of a hub without the feature) to a request.
    SimResponse routeAnswer(const SimRequest &request);

    bool isAbsent(const QString &path) const;

    SimClock m_clock;
    QHostAddress m_address;
    quint16 m_port = 0;
    QJsonObject m_state;
    QList<Route> m_routes;
    QHash<QString, QList<SimScript>> m_scripts;
    QList<SimRequest> m_requests;
};

// Route families, each in its own file.
void registerHubRoutes(HubSim &sim);      // routes_hub.cpp: who the hub is
void registerPeopleRoutes(HubSim &sim);   // routes_people.cpp: pairing, the home, members, activity, invitations
void registerRoleRoutes(HubSim &sim);     // routes_roles.cpp: roles and the permission catalogue
void registerKeyRoutes(HubSim &sim);      // routes_keys.cpp: API keys and broker credentials
void registerDeviceRoutes(HubSim &sim);   // routes_devices.cpp: devices, rooms, zones, Zigbee joining, remapping
void registerWiFiRoutes(HubSim &sim);     // routes_wifi.cpp: Wi-Fi networks and the radio mode
void registerAIRoutes(HubSim &sim);       // routes_ai.cpp: AI settings and runs
void registerMappingRoutes(HubSim &sim);  // routes_mappings.cpp: device mappings
void registerUpdateRoutes(HubSim &sim);   // routes_updates.cpp: automatic updates
void registerProofRoutes(HubSim &sim); // routes_proof.cpp: the identity proof
void registerEventStream(HubSim &sim); // eventstream.cpp: the WebSocket event stream
