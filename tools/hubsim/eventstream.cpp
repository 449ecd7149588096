#include "eventstream.h"

#include "hubsim.h"
#include "routes_common.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>
#include <array>

namespace {
const QString wsPath = QStringLiteral("api/v1/ws");

// What generated traffic looks like: the broker's own topics and those of bridges and devices.
struct TrafficShape
{
    const char *channel;
    const char *topic; // %1 takes a number
};
constexpr std::array<TrafficShape, 6> kShapes{{
    {"broker", "vantory/devices/sensor-%1/state"},
    {"zigbee", "vantory/zigbee/0x00158d00%1/availability"},
    {"broker", "vantory/devices/plug-%1/set"},
    {"bridge", "vantory/bridge/event/%1"},
    {"matter", "vantory/matter/node-%1/attributes"},
    {"broker", "homeassistant/sensor/hub_%1/config"},
}};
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
    connect(&sim, &HubSim::requestReceived, this, [this](const SimRequest &request) {
        if (request.method != "GET" || request.path != wsPath)
            return;
        if (request.header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
            return;
        m_pendingAuthorizations.append(request.header("authorization"));
        SimScript silent;
        silent.fault = SimScript::Fault::Stall;
        silent.times = 1;
        m_sim.script("GET", wsPath, silent);
    });
    connect(&sim, &QAbstractHttpServer::newWebSocketConnection, this, &SimEventStream::accept);
    connect(&sim, &HubSim::frameBroadcast, this, &SimEventStream::broadcast);
    connect(&sim, &HubSim::accessChanged, this, &SimEventStream::sendAccess);
    connect(&sim, &HubSim::memberRemoved, this, &SimEventStream::closeMember);
    m_mqttTimer.setInterval(5);
    connect(&m_mqttTimer, &QTimer::timeout, this, &SimEventStream::pumpMqtt);
}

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
        QWebSocket *ws = m_sim.nextPendingWebSocketConnection().release();
        if (!ws)
            return;
        ws->setParent(this);
        ++m_connectionCount;
        const QByteArray authorization = m_pendingAuthorizations.isEmpty() ? QByteArray()
                                                                            : m_pendingAuthorizations.takeFirst();
        m_authorizations.append(authorization);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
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
        client.memberId = m_sim.state().value(QStringLiteral("tokenMembers")).toObject().value(token).toString();
        m_clients.append(client);
        if (m_helloEnabled)
            sendTo(ws, QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}, {QStringLiteral("streams"), m_hello}});
        emit opened();
    }
}

void SimEventStream::onMessage(QWebSocket *socket, const QByteArray &bytes)
{
    m_received.append(bytes);
    const QJsonObject message = QJsonDocument::fromJson(bytes).object();
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("subscribe"))
        return;
    m_subscribes.append(message);
    for (Client &client : m_clients) {
        if (client.socket != socket)
            continue;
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
    if (m_backlogEnabled && client.streams.contains(QStringLiteral("mqtt")) && client.socket) {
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

QJsonObject SimEventStream::mqttFrame(qint64 seq, const QString &at, int payloadBytes)
{
    // A JSON payload of the asked size: {"v":"xxxx…"}.
    const int filler = std::max(0, payloadBytes - 8);
    const QString payload = QStringLiteral("{\"v\":\"") + QString(filler, QLatin1Char('x')) + QStringLiteral("\"}");
    const QJsonObject frame{
        {QStringLiteral("seq"), seq},
        {QStringLiteral("at"), at},
        {QStringLiteral("topic"), QStringLiteral("home/sensor/%1/state").arg(seq % 16)},
        {QStringLiteral("channel"), QStringLiteral("broker")},
        {QStringLiteral("direction"), seq % 3 == 0 ? QStringLiteral("out") : QStringLiteral("in")},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("truncated"), false},
        {QStringLiteral("payloadBytes"), payload.toUtf8().size()},
        {QStringLiteral("retained"), false},
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("mqtt")}, {QStringLiteral("frame"), frame}};
}

void SimEventStream::startMqtt(qint64 count, int perSecond, int payloadBytes)
{
    m_mqttTarget = m_mqttSent + count;
    m_mqttRate = std::max(1, perSecond);
    m_mqttPayloadBytes = payloadBytes;
    m_mqttClock.start();
    m_mqttBase = m_mqttSent;
    m_mqttTimer.start();
}

void SimEventStream::stopMqtt()
{
    m_mqttTimer.stop();
}

void SimEventStream::pumpMqtt()
{
    // Sends what the rate allows by now, so a slow receiver meets a steady offered load. The
    // frame text is put together directly so that the simulator can offer far more frames than
    // a hub would.
    const qint64 due = m_mqttBase + m_mqttClock.elapsed() * m_mqttRate / 1000;
    const qint64 until = std::min(due, m_mqttTarget);
    if (m_mqttSent < until) {
        const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        const int filler = std::max(0, m_mqttPayloadBytes - 8);
        const QByteArray payload = "{\\\"v\\\":\\\"" + QByteArray(filler, 'x') + "\\\"}";
        const QByteArray payloadSize = QByteArray::number(filler + 8);
        while (m_mqttSent < until) {
            ++m_mqttSent;
            const QByteArray seq = QByteArray::number(m_mqttSent);
            const TrafficShape &shape = kShapes[size_t(m_mqttSent % qint64(kShapes.size()))];
            const QByteArray topic = QByteArray(shape.topic).replace("%1", QByteArray::number(m_mqttSent % 16));
            QByteArray frame;
            frame.reserve(payload.size() + 220);
            frame += "{\"seq\":" + seq + ",\"at\":\"" + at + "\",\"topic\":\"" + topic + "\",\"channel\":\"" + shape.channel
                     + "\",\"direction\":\"" + (m_mqttSent % 3 == 0 ? "out" : "in") + "\",\"payload\":\"" + payload
                     + "\",\"truncated\":false,\"payloadBytes\":" + payloadSize
                     + ",\"retained\":" + (m_mqttSent % 10 == 0 ? "true" : "false") + "}";
            sendText("{\"type\":\"mqtt\",\"frame\":" + frame + "}");
            m_backlog.append(frame);
            if (m_backlog.size() > backlogSize)
                m_backlog.removeFirst();
        }
    }
    if (m_mqttSent >= m_mqttTarget) {
        m_mqttTimer.stop();
        emit mqttFinished();
    }
}
