#pragma once

// Plain HTTP and WebSocket against the hub simulator, written without Corvel's client so that the
// simulator's answers are checked as a hub's, byte for byte: status, headers and the body's
// "error" and "permission".

#include "eventstream.h"
#include "hubsim.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace simhttp {

inline const QString kOwner = u"sim-token-owner"_s;
inline const QString kAdmin = u"sim-token-admin"_s;
inline const QString kMember = u"sim-token-member"_s;
inline const QString kGuest = u"sim-token-guest"_s;

struct Reply
{
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QString error() const { return json().value(u"error"_s).toString(); }
    QString permission() const { return json().value(u"permission"_s).toString(); }
};

// One request; `token` empty sends no "Authorization", a body goes out as JSON.
inline Reply call(HubSim &sim, const QByteArray &method, const QString &path, const QString &token = kOwner,
                  const std::optional<QJsonObject> &body = std::nullopt)
{
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    QNetworkRequest request(QUrl(sim.baseUrl().toString() + u"/"_s + path));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply *reply = network->sendCustomRequest(request, method, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &h : reply->rawHeaderPairs())
        out.headers.insert(h.first.toLower(), h.second);
    reply->deleteLater();
    return out;
}

inline Reply post(HubSim &sim, const QString &path, const QJsonObject &body, const QString &token = kOwner)
{
    return call(sim, "POST", path, token, body);
}

// A refusal table: (viewer token, method, path, JSON body or empty) → status, "error" and
// "permission" (empty when the answer has none).
inline void addRefusalColumns()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("permission");
}

// Runs the current row of a refusal table against a fresh simulator.
inline void checkRefusalRow()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, permission);
    HubSim sim;
    QVERIFY(sim.start());
    std::optional<QJsonObject> json;
    if (!body.isEmpty())
        json = QJsonDocument::fromJson(body).object();
    const Reply reply = call(sim, method, path, token, json);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.error(), error);
    QCOMPARE(reply.permission(), permission);
}

// A client of the event stream that keeps every frame it receives; it subscribes to `streams`
// once connected, or never when `subscribe` is false.
class StreamClient : public QObject
{
public:
    StreamClient(HubSim &sim, const QString &token, const QStringList &streams, bool subscribe = true)
    {
        QNetworkRequest request(QUrl(u"ws://127.0.0.1:%1/api/v1/ws"_s.arg(sim.port())));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        QObject::connect(&socket, &QWebSocket::connected, this, [this, streams, subscribe] {
            if (!subscribe)
                return;
            socket.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{u"type"_s, u"subscribe"_s}, {u"streams"_s, QJsonArray::fromStringList(streams)}})
                    .toJson(QJsonDocument::Compact)));
        });
        socket.open(request);
    }
    ~StreamClient() override { socket.abort(); }

    QList<QJsonObject> ofType(const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &f : frames) {
            if (f.value(u"type"_s).toString() == type)
                out.append(f);
        }
        return out;
    }
    QStringList types() const
    {
        QStringList out;
        for (const QJsonObject &f : frames)
            out.append(f.value(u"type"_s).toString());
        return out;
    }

    QWebSocket socket;
    QList<QJsonObject> frames;
};

} // namespace simhttp
