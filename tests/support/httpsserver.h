#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <memory>

class HttpsServerWorker;

// A small HTTPS server on a loopback address for tests, with a certificate
// authority that openssl makes for each run.
//
// It stands in for the source-hosting service: the internet check, the raw-file
// host that serves the hub installer, the REST API. Routes are set per path
// (query ignored); any other path answers 404. HEAD gets the headers of GET.
// Requests are served on a thread of the server's own, so a test may block on a
// local program (curl, a script run with waitForFinished) that talks to it.
//
//     HttpsTestServer server;
//     QVERIFY2(server.start(&error), qPrintable(error));
//     server.setRoute("/vantory/vantory-hub/main/deploy/install.sh", {200, script});
//     // curl --cacert server.caFile() server.url("/…"), or hand the CA to a fake Pi.
//
// The CA's private key is deleted as soon as the server's certificate is signed.
// Needs /usr/bin/openssl.
class HttpsTestServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // extra headers, e.g. Location
        bool stall = false;                   // accept the request, never answer
    };

    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    // Makes the CA and the server's certificate (for `address` and "localhost"),
    // then listens on `address` and a free port.
    bool start(QString *error, const QString &address = QStringLiteral("127.0.0.1"));
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // "https://address:port" + path.
    QUrl url(const QString &path = QStringLiteral("/")) const;
    // The CA certificate in PEM form: what a client must trust.
    QString caFile() const;

    void setRoute(const QString &path, const Response &response);
    void removeRoute(const QString &path);
    // "METHOD /path" of every request so far, in order.
    QStringList requests() const;
    void clearRequests();

private:
    friend class HttpsServerWorker;
    bool makeCertificates(QString *error);
    Response responseFor(const QString &path) const;
    void record(const QString &request);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_address;
    quint16 m_port = 0;
    QThread m_thread;
    HttpsServerWorker *m_worker = nullptr;
    mutable QMutex m_mutex;
    QMap<QString, Response> m_routes;
    QStringList m_requests;
};
