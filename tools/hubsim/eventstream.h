#pragma once

// The simulated hub's event stream at "/api/v1/ws".
//
// Every HubSim has one SimEventStream (find it with SimEventStream::of(sim)). A connection whose
// upgrade carries a token the hub accepts gets a "hello" frame naming the streams the hub offers
// (setHelloVariant: all three, none but "mqtt", an empty list, no list at all as a hub older than
// the traffic inspector sends, or no hello); one with a wrong or missing token is accepted and
// then closed with code 4001, as the hub does. On its subscribe message a connection gets the
// opening frames: its member's "access", "hubStatus", "permitJoin" and, when it wants MQTT, the
// hub offers it and the backlog is on (setBacklogEnabled; the executable turns it on), an
// "mqttBacklog" of the most recent generated traffic.
//
// Then come the hub's own frames (HubSim::broadcast: activity, permit-join, status, Zigbee
// events, AI runs, each kind only to connections that subscribed to its stream), generated MQTT
// traffic (startMqtt; only to connections subscribed to "mqtt", and only while the hub offers
// it), a new "access" whenever roles or members change, and close code 4001 for the connections
// of a member who was removed. Tests can also send any frame or raw message to every connection,
// close with any code, drop the TCP connection, and script the upgrade request itself like any
// other (HubSim::script on "GET api/v1/ws"): a scripted upgrade gets the script's answer.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class HubSim;
class SimMqttTraffic;
class QWebSocket;

class SimEventStream : public QObject
{
    Q_OBJECT
public:
    explicit SimEventStream(HubSim &sim);
    ~SimEventStream() override;
    static SimEventStream *of(HubSim &sim);

    static constexpr int refusedCloseCode = 4001;
    static constexpr int backlogSize = 50;

    // The "hello" frame sent on each accepted connection; off sends none.
    void setHello(const QJsonArray &streams) { m_hello = streams; m_helloNamesStreams = true; }
    void setHelloEnabled(bool on) { m_helloEnabled = on; }
    void setBacklogEnabled(bool on) { m_backlogEnabled = on; }

    // The hellos of the hubs there are: "all" (mqtt, zigbee, ai), "no-mqtt" (a hub without its
    // MQTT adapter: zigbee, ai), "empty" (an empty list), "no-streams" (a hello without
    // "streams", from a hub older than the traffic inspector) and "none" (no hello at all).
    static QStringList helloVariants();
    bool setHelloVariant(const QString &variant);
    // The hub has MQTT traffic to give: its hello names "mqtt".
    bool offersMqtt() const;

    int connectionCount() const { return m_connectionCount; }   // upgrades accepted so far
    int openCount() const;                                      // connections open now
    QList<QByteArray> authorizations() const { return m_authorizations; } // "Authorization" of each upgrade
    QList<QJsonObject> subscribes() const { return m_subscribes; }        // subscribe messages, in order
    QList<QByteArray> received() const { return m_received; }             // every message from clients

    // To every open accepted connection.
    void send(const QJsonObject &frame);
    void sendText(const QByteArray &text);
    void sendBinary(const QByteArray &bytes);
    void closeAll(int code, const QString &reason = {});
    void dropAll(); // the TCP connection goes away without a close frame
    // A ping to every open accepted connection. A client answers it after everything it sent
    // before, so a pong tells a test that those messages have all arrived.
    void pingAll();
    int pongCount() const { return m_pongCount; } // pongs received so far

    // The "mqtt" frame of message `seq` as the hub writes it (SimMqttTraffic), its payload grown
    // to about `payloadBytes` bytes (0: its natural size).
    static QJsonObject mqttFrame(qint64 seq, const QString &at, int payloadBytes = 0);

    // Streams "mqtt" frames at `perSecond` until `count` were sent (or stop()), each payload of
    // about `payloadBytes` bytes (0: natural sizes). Channels, topics, directions and payload
    // kinds vary from frame to frame (SimMqttTraffic); the last `backlogSize` frames make the
    // backlog of a new subscriber.
    void startMqtt(qint64 count, int perSecond, int payloadBytes = 200);
    void stopMqtt();
    // The hub's note that it dropped `count` MQTT messages it could not hand over in time: an
    // "mqtt" frame with "dropped" and no message, to the MQTT subscribers while the hub offers it.
    void sendDropped(qint64 count);
    qint64 mqttSent() const { return m_mqttSent; }

    // Like a hub, the simulator does not queue generated traffic forever for a connection that
    // reads slower than it is offered: while more than this many bytes wait to go out to a
    // connection, its MQTT messages are skipped, and once it has caught up it gets one "dropped"
    // frame with their count. (Other frames always go out.) Tests may lower it.
    static constexpr qint64 defaultOutgoingBound = 16 * 1024 * 1024;
    void setOutgoingBound(qint64 bytes) { m_outgoingBound = bytes; }
    qint64 mqttSkipped() const { return m_mqttSkipped; } // skipped messages, over all connections

signals:
    void opened();
    void subscribed(const QJsonObject &message);
    void mqttFinished();

private:
    struct Client
    {
        QPointer<QWebSocket> socket;
        QString memberId;
        QStringList streams;
        bool subscribed = false;
        qint64 skipped = 0; // MQTT messages skipped and not yet reported to it
    };

    void accept();
    void pumpMqtt();
    void onMessage(QWebSocket *socket, const QByteArray &bytes);
    void sendOpeningFrames(const Client &client);
    void broadcast(const QJsonObject &frame, const QString &stream);
    void sendAccess();
    void closeMember(const QString &memberId);
    static void sendTo(QWebSocket *socket, const QJsonObject &frame);

    HubSim &m_sim;
    QJsonArray m_hello{QStringLiteral("mqtt"), QStringLiteral("zigbee"), QStringLiteral("ai")};
    bool m_helloNamesStreams = true;
    bool m_helloEnabled = true;
    bool m_backlogEnabled = false;
    int m_connectionCount = 0;
    int m_pongCount = 0;
    QList<QByteArray> m_pendingAuthorizations;
    QList<QByteArray> m_authorizations;
    QList<QJsonObject> m_subscribes;
    QList<QByteArray> m_received;
    QList<Client> m_clients;
    QList<QByteArray> m_backlog; // the frame objects of the most recent generated traffic

    QTimer m_mqttTimer;
    QElapsedTimer m_mqttClock;
    qint64 m_mqttTarget = 0;
    qint64 m_mqttSent = 0;
    int m_mqttRate = 0;
    qint64 m_mqttBase = 0;
    std::unique_ptr<SimMqttTraffic> m_traffic;
    qint64 m_outgoingBound = defaultOutgoingBound;
    qint64 m_mqttSkipped = 0;
};
