/*
 * Carries WebSocket connections from upgrade to live frames. The request handler set up in the
 * constructor notes each upgrade's authorization and queues the silent script; accept() then pairs
 * the handed-over socket with the oldest note and checks the token. A subscribe message, read by
 * onMessage(), fills in that client's streams, and from then on broadcast() and pumpMqtt() choose
 * receivers by them. All of this shares m_clients, whose entries stay after a socket is gone, so
 * code that uses one checks its pointer first.
 */
#include "eventstream.h"

#include "hubsim.h"
#include "mqtttraffic.h"
#include "routes_common.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace {
const QString wsPath = QStringLiteral("api/v1/ws");

} // namespace

// The event stream shares the HTTP server's port. QHttpServer hands a WebSocket upgrade over only
// when the request's handler answers it by writing nothing, so each upgrade gets a one-time
// silent script just before HubSim looks for one; a plain GET reaches the route and gets 426.
void registerEventStream(HubSim &sim)
{
    sim.route("GET", wsPath,
              [](HubSim &, const SimRequest &, const QStringList &) {
                  return SimResponse::error(426, QStringLiteral("upgrade_required"));
              },
              /*needsToken=*/false);
    new SimEventStream(sim);
}

SimEventStream::SimEventStream(HubSim &sim) : QObject(&sim), m_sim(sim)
{
    setObjectName(QStringLiteral("hubsim-event-stream"));
    // HubSim emits this before it looks for a script, and the direct call runs to its end first,
    // so the script added here answers this very request.
    connect(&sim, &HubSim::requestReceived, this, [this](const SimRequest &request) {
        if (request.method != "GET" || request.path != wsPath)
            return;
        if (request.header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
            return;
        // A scripted upgrade gets its script's answer and is no connection.
        if (m_sim.hasScript("GET", wsPath))
            return;
        // accept() gets only the socket, so the header waits here; the queue is first in, first
        // out to match sockets with their upgrades.
        m_pendingAuthorizations.append(request.header("authorization"));
        SimScript silent;
        silent.fault = SimScript::Fault::Stall;
        // One use only: handleRequest() removes the script as it takes it, so a later plain GET
        // still gets its 426.
        silent.times = 1;
        silent.upgrades = true;
        m_sim.script("GET", wsPath, silent);
    });
    connect(&sim, &QAbstractHttpServer::newWebSocketConnection, this, &SimEventStream::accept);
    connect(&sim, &HubSim::frameBroadcast, this, &SimEventStream::broadcast);
    connect(&sim, &HubSim::accessChanged, this, &SimEventStream::sendAccess);
    connect(&sim, &HubSim::memberRemoved, this, &SimEventStream::closeMember);
    // The tick sets only how finely the traffic is spread; how much is due comes from the clock in
    // pumpMqtt().
    m_mqttTimer.setInterval(5);
    connect(&m_mqttTimer, &QTimer::timeout, this, &SimEventStream::pumpMqtt);
}

SimEventStream::~SimEventStream() = default;

SimEventStream *SimEventStream::of(HubSim &sim)
{
    return sim.findChild<SimEventStream *>(QStringLiteral("hubsim-event-stream"), Qt::FindDirectChildrenOnly);
}

int SimEventStream::openCount() const
{
    return int(std::count_if(m_clients.cbegin(), m_clients.cend(), [](const Client &c) {
        return c.socket && c.socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void SimEventStream::sendTo(QWebSocket *socket, const QJsonObject &frame)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void SimEventStream::accept()
{
    while (m_sim.hasPendingWebSocketConnections()) {
        // release() gives up the smart pointer's ownership; setParent() below takes it over, and
        // deleteLater on disconnect ends the socket sooner and clears the QPointer in its Client.
        QWebSocket *ws = m_sim.nextPendingWebSocketConnection().release();
        if (!ws)
            return;
        ws->setParent(this);
        ++m_connectionCount;
        const QByteArray authorization = m_pendingAuthorizations.isEmpty() ? QByteArray()
                                                                            : m_pendingAuthorizations.takeFirst();
        m_authorizations.append(authorization);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        // "Bearer " is 7 characters, so "Bearer abc" gives the token "abc"; a header without that
        // prefix is refused whatever the rest holds.
        const QString token = QString::fromUtf8(authorization.mid(7));
        const bool accepted = authorization.startsWith("Bearer ") && m_sim.tokens().contains(token);
        if (!accepted) {
            ws->close(QWebSocketProtocol::CloseCode(refusedCloseCode), QStringLiteral("unauthorized"));
            continue;
        }
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &text) { onMessage(ws, text.toUtf8()); });
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) { m_received.append(bytes); });
        connect(ws, &QWebSocket::pong, this, [this] { ++m_pongCount; });
        Client client;
        client.socket = ws;
        // Looked up once, at connect: later access frames and closeMember() go by this id, which
        // is empty when the token has no entry in tokenMembers.
        client.memberId = m_sim.state().value(QStringLiteral("tokenMembers")).toObject().value(token).toString();
        m_clients.append(client);
        if (m_helloEnabled) {
            QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")}};
            if (m_helloNamesStreams)
                hello.insert(QStringLiteral("streams"), m_hello);
            sendTo(ws, hello);
        }
        emit opened();
    }
}

void SimEventStream::onMessage(QWebSocket *socket, const QByteArray &bytes)
{
    // Recorded before parsing, so malformed text shows up in received() too; it parses to an empty
    // object and goes no further.
    m_received.append(bytes);
    const QJsonObject message = QJsonDocument::fromJson(bytes).object();
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("subscribe"))
        return;
    m_subscribes.append(message);
    for (Client &client : m_clients) {
        if (client.socket != socket)
            continue;
        // A later subscribe replaces the earlier list instead of adding to it, and brings the
        // opening frames again.
        client.streams.clear();
        for (const QJsonValue &s : message.value(QStringLiteral("streams")).toArray())
            client.streams.append(s.toString());
        client.subscribed = true;
        sendOpeningFrames(client);
    }
    emit subscribed(message);
}

void SimEventStream::sendOpeningFrames(const Client &client)
{
    sendTo(client.socket, sim::accessFrame(m_sim, client.memberId));
    sendTo(client.socket, sim::hubStatusFrame(m_sim));
    sendTo(client.socket, sim::permitJoinFrame(m_sim));
    if (m_backlogEnabled && offersMqtt() && client.streams.contains(QStringLiteral("mqtt")) && client.socket) {
        // The stored frames are already JSON text, so they are joined by hand: two frames A and B
        // give [A,B], and an empty backlog gives [].
        QByteArray text = "{\"type\":\"mqttBacklog\",\"frames\":[";
        for (qsizetype i = 0; i < m_backlog.size(); ++i)
            text += (i > 0 ? "," : "") + m_backlog.at(i);
        text += "]}";
        client.socket->sendTextMessage(QString::fromUtf8(text));
    }
}

void SimEventStream::broadcast(const QJsonObject &frame, const QString &stream)
{
    for (const Client &client : std::as_const(m_clients)) {
        if (client.subscribed && (stream.isEmpty() || client.streams.contains(stream)))
            sendTo(client.socket, frame);
    }
}

// Builds the frame anew for each client because it depends on the member; a connection that hasn't
// subscribed yet gets its first one from sendOpeningFrames().
void SimEventStream::sendAccess()
{
    for (const Client &client : std::as_const(m_clients)) {
        if (client.subscribed)
            sendTo(client.socket, sim::accessFrame(m_sim, client.memberId));
    }
}

void SimEventStream::closeMember(const QString &memberId)
{
    for (const Client &client : std::as_const(m_clients)) {
        if (client.socket && client.memberId == memberId)
            client.socket->close(QWebSocketProtocol::CloseCode(refusedCloseCode), QStringLiteral("member removed"));
    }
}

void SimEventStream::send(const QJsonObject &frame)
{
    sendText(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void SimEventStream::sendText(const QByteArray &text)
{
    const QString message = QString::fromUtf8(text);
    for (const Client &c : std::as_const(m_clients))
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            c.socket->sendTextMessage(message);
}

void SimEventStream::sendBinary(const QByteArray &bytes)
{
    for (const Client &c : std::as_const(m_clients))
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            c.socket->sendBinaryMessage(bytes);
}

void SimEventStream::closeAll(int code, const QString &reason)
{
    for (const Client &c : std::as_const(m_clients))
        if (c.socket)
            c.socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void SimEventStream::dropAll()
{
    for (const Client &c : std::as_const(m_clients))
        if (c.socket)
            c.socket->abort();
}

void SimEventStream::pingAll()
{
    for (const Client &c : std::as_const(m_clients))
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            c.socket->ping();
}

QStringList SimEventStream::helloVariants()
{
    return {QStringLiteral("all"), QStringLiteral("no-mqtt"), QStringLiteral("empty"), QStringLiteral("no-streams"), QStringLiteral("none")};
}

// Returns false for an unknown name and changes nothing. "no-streams" and "none" leave the stored
// list alone and turn off a flag instead, which is why offersMqtt() checks both flags as well as
// the list.
bool SimEventStream::setHelloVariant(const QString &variant)
{
    const QJsonArray all{QStringLiteral("mqtt"), QStringLiteral("zigbee"), QStringLiteral("ai")};
    if (variant == QLatin1String("all"))
        setHello(all);
    else if (variant == QLatin1String("no-mqtt"))
        setHello(QJsonArray{QStringLiteral("zigbee"), QStringLiteral("ai")});
    else if (variant == QLatin1String("empty"))
        setHello(QJsonArray());
    else if (variant == QLatin1String("no-streams"))
        m_helloNamesStreams = false;
    else if (variant != QLatin1String("none"))
        return false;
    setHelloEnabled(variant != QLatin1String("none"));
    return true;
}

bool SimEventStream::offersMqtt() const
{
    return m_helloEnabled && m_helloNamesStreams && m_hello.contains(QStringLiteral("mqtt"));
}

QJsonObject SimEventStream::mqttFrame(qint64 seq, const QString &at, int payloadBytes)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("mqtt")},
                       {QStringLiteral("frame"), SimMqttTraffic(payloadBytes).frame(seq, at)}};
}

void SimEventStream::startMqtt(qint64 count, int perSecond, int payloadBytes)
{
    // m_mqttSent runs on across calls, so sequence numbers don't restart: after 100 messages, a
    // call for 50 sets the base to 100 and the target to 150, and the next message is 101.
    m_mqttTarget = m_mqttSent + count;
    m_mqttRate = std::max(1, perSecond);
    m_traffic = std::make_unique<SimMqttTraffic>(payloadBytes);
    m_mqttClock.start();
    m_mqttBase = m_mqttSent;
    m_mqttTimer.start();
}

void SimEventStream::stopMqtt()
{
    m_mqttTimer.stop();
}

void SimEventStream::sendDropped(qint64 count)
{
    if (offersMqtt())
        broadcast(QJsonObject{{QStringLiteral("type"), QStringLiteral("mqtt")}, {QStringLiteral("dropped"), count}},
                  QStringLiteral("mqtt"));
}

void SimEventStream::pumpMqtt()
{
    // Sends what the rate allows by now, so a slow receiver meets a steady offered load.
    const qint64 due = m_mqttBase + m_mqttClock.elapsed() * m_mqttRate / 1000;
    // With base 100, rate 200 and 250 ms elapsed, due is 100 + 250 * 200 / 1000 = 150. A late tick
    // therefore makes up what it missed, and the target caps the total.
    const qint64 until = std::min(due, m_mqttTarget);
    // The hub's traffic goes only to connections that subscribed to it.
    QList<Client *> subscribers;
    // With no offer or no subscriber the list stays empty, yet messages are still generated and
    // counted and still fill the backlog.
    if (offersMqtt()) {
        for (Client &c : m_clients) {
            if (c.subscribed && c.streams.contains(QStringLiteral("mqtt")) && c.socket
                && c.socket->state() == QAbstractSocket::ConnectedState)
                subscribers.append(&c);
        }
    }
    // A connection that caught up hears how many messages it missed, before any new one.
    const auto reportSkipped = [this](Client &c) {
        // The count is reset while the frame is built, so each gap is reported once; above the
        // bound it waits for a later try.
        if (c.skipped > 0 && c.socket->bytesToWrite() <= m_outgoingBound) {
            sendTo(c.socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("mqtt")},
                                         {QStringLiteral("dropped"), std::exchange(c.skipped, 0)}});
        }
    };
    for (Client *c : std::as_const(subscribers))
        reportSkipped(*c);
    if (m_mqttSent < until) {
        const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        while (m_mqttSent < until) {
            ++m_mqttSent;
            const QByteArray frame = m_traffic->frameText(m_mqttSent, at);
            if (!subscribers.isEmpty()) {
                const QString message = QString::fromUtf8("{\"type\":\"mqtt\",\"frame\":" + frame + "}");
                for (Client *c : std::as_const(subscribers)) {
                    // c->skipped is this client's unreported gap and returns to 0 when told;
                    // m_mqttSkipped is the running total and doesn't.
                    if (c->socket->bytesToWrite() > m_outgoingBound) {
                        ++c->skipped;
                        ++m_mqttSkipped;
                        continue;
                    }
                    // The socket may have fallen below the bound since the check at the top of the
                    // tick, so a gap of 3 goes out as "dropped":3 ahead of this message, keeping
                    // the order true.
                    reportSkipped(*c);
                    c->socket->sendTextMessage(message);
                }
            }
            m_backlog.append(frame);
            if (m_backlog.size() > backlogSize)
                m_backlog.removeFirst();
        }
    }
    // Ends once everything was offered and every connection heard what it missed.
    const bool owed = std::any_of(subscribers.cbegin(), subscribers.cend(), [](const Client *c) { return c->skipped > 0; });
    // The timer keeps running with nothing new to send, only so reportSkipped() can try again; a
    // closed connection is not in subscribers and can't hold up the end.
    if (owed && m_mqttSent >= m_mqttTarget)
        return;
    if (m_mqttSent >= m_mqttTarget) {
        m_mqttTimer.stop();
        emit mqttFinished();
    }
}
