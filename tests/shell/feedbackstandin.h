/*
 * Serves one scripted answer to whatever arrives. start() has to succeed before baseAddress() or
 * endpoint() is used, because both contain the port it obtained. Each request passes through
 * handleRequest, which stores a copy first and then acts on the current mode, so even a request
 * left unanswered can be inspected afterwards.
 */
#pragma once

// A stand-in for the feedback service on 127.0.0.1: it records every request (method, path,
// headers, body) and answers the way it is told, including the ways a real service fails —
// silence, and a connection closed in the middle of an answer.

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

class FeedbackServiceStandIn : public QAbstractHttpServer
{
public:
    enum class Mode { Answer, Silence, CloseMidAnswer };

    struct Recorded
    {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    bool start()
    {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // listen returns the chosen port, or 0 when it fails.
        m_port = listen(QHostAddress::LocalHost, 0);
        return m_port != 0;
    }
    // The service's base address; the client posts to base + "/api/feedback".
    QString baseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QUrl endpoint() const { return QUrl(baseAddress() + QStringLiteral("/api/feedback")); }

    // Also switches the mode back to Answer, so a call to setMode for another mode has to follow
    // this one.
    void answer(int status, QByteArray body = {}, QByteArray contentType = "application/json")
    {
        m_mode = Mode::Answer;
        m_status = status;
        m_body = std::move(body);
        m_contentType = std::move(contentType);
    }
    void setMode(Mode mode) { m_mode = mode; }

    const QList<Recorded> &requests() const { return m_requests; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        Recorded r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Post: r.method = "POST"; break;
        case QHttpServerRequest::Method::Get: r.method = "GET"; break;
        default: r.method = "OTHER"; break;
        }
        r.path = request.url().path();
        // Lower-case keys let a test look headers up by one spelling. A header sent twice keeps
        // only its last value.
        for (const auto &h : request.headers())
            r.headers.insert(h.first.toLower(), h.second);
        r.body = request.body();
        m_requests.append(r);

        switch (m_mode) {
        case Mode::Silence:
            return true; // never answers
        case Mode::CloseMidAnswer:
            // Announces 400 bytes but sends 6, so the client can tell that the answer was cut
            // short.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"ok\":");
            socket->flush();
            socket->disconnectFromHost();
            return true;
        case Mode::Answer:
            break;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
        if (!m_body.isEmpty())
            out += "Content-Type: " + m_contentType + "\r\n";
        // The connection is not closed after the answer; the length, 0 included, tells the client
        // where it ends.
        out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body;
        socket->write(out);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }

private:
    quint16 m_port = 0;
    Mode m_mode = Mode::Answer;
    int m_status = 204;
    QByteArray m_body;
    QByteArray m_contentType = "application/json";
    QList<Recorded> m_requests;
};
