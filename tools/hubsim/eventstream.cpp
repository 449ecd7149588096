#include "eventstream.h"

#include "hubsim.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace {
const QString wsPath = QStringLiteral("api/v1/ws");
}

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
    m_mqttTimer.setInterval(5);
    connect(&m_mqttTimer, &QTimer::timeout, this, &SimEventStream::pumpMqtt);
}

SimEventStream *SimEventStream::of(HubSim &sim)
{
    return sim.findChild<SimEventStream *>(QStringLiteral("hubsim-event-stream"), Qt::FindDirectChildrenOnly);
}

int SimEventStream::openCount() const
{
    return int(std::count_if(m_clients.cbegin(), m_clients.cend(), [](const QPointer<QWebSocket> &c) {
        return c && c->state() == QAbstractSocket::ConnectedState;
    }));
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
        const bool accepted = authorization.startsWith("Bearer ")
                              && m_sim.tokens().contains(QString::fromUtf8(authorization.mid(7)));
        if (!accepted) {
            ws->close(QWebSocketProtocol::CloseCode(refusedCloseCode), QStringLiteral("unauthorized"));
            continue;
        }
        connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            const QByteArray bytes = text.toUtf8();
            m_received.append(bytes);
            const QJsonObject message = QJsonDocument::fromJson(bytes).object();
            if (message.value(QStringLiteral("type")).toString() == QLatin1String("subscribe")) {
                m_subscribes.append(message);
                emit subscribed(message);
            }
        });
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) { m_received.append(bytes); });
        m_clients.append(ws);
        if (m_helloEnabled)
            ws->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")},
                                                                             {QStringLiteral("streams"), m_hello}})
                                                      .toJson(QJsonDocument::Compact)));
        emit opened();
    }
}

void SimEventStream::send(const QJsonObject &frame)
{
    sendText(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void SimEventStream::sendText(const QByteArray &text)
{
    const QString message = QString::fromUtf8(text);
    for (const auto &c : std::as_const(m_clients))
        if (c && c->state() == QAbstractSocket::ConnectedState)
            c->sendTextMessage(message);
}

void SimEventStream::sendBinary(const QByteArray &bytes)
{
    for (const auto &c : std::as_const(m_clients))
        if (c && c->state() == QAbstractSocket::ConnectedState)
            c->sendBinaryMessage(bytes);
}

void SimEventStream::closeAll(int code, const QString &reason)
{
    for (const auto &c : std::as_const(m_clients))
        if (c)
            c->close(QWebSocketProtocol::CloseCode(code), reason);
}

void SimEventStream::dropAll()
{
    for (const auto &c : std::as_const(m_clients))
        if (c)
            c->abort();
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
    // frame text is the same as mqttFrame() writes, put together directly so that the simulator
    // can offer far more frames than a hub would.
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
            QByteArray text;
            text.reserve(payload.size() + 220);
            text += "{\"type\":\"mqtt\",\"frame\":{\"seq\":" + seq + ",\"at\":\"" + at + "\",\"topic\":\"home/sensor/"
                    + QByteArray::number(m_mqttSent % 16) + "/state\",\"channel\":\"broker\",\"direction\":\""
                    + (m_mqttSent % 3 == 0 ? "out" : "in") + "\",\"payload\":\"" + payload
                    + "\",\"truncated\":false,\"payloadBytes\":" + payloadSize + ",\"retained\":false}}";
            sendText(text);
        }
    }
    if (m_mqttSent >= m_mqttTarget) {
        m_mqttTimer.stop();
        emit mqttFinished();
    }
}
