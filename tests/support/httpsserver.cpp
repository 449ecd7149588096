/*
 * Answers canned HTTPS responses to tests. Starting the server builds a fresh certificate chain
 * with openssl in a temporary folder, loads it into a TLS configuration and hands that to a worker
 * object living on a separate thread. The worker collects a request head, asks its owner for the
 * route's response, writes it and closes the connection. Routes and the request log are shared
 * between the calling thread and the worker's thread under one mutex. Listening and teardown are
 * blocking calls into the worker's thread, so its event loop must be running for both.
 */
#include "httpsserver.h"

#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace {

// Succeeds when the program starts within 10 s, ends within 60 s and exits normally with code 0.
// On failure the message carries the first argument, which is the openssl subcommand, and what the
// program printed.
bool runOpenssl(const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // openssl reports its faults on standard error; merging the channels lets readAll() below pick
    // them up.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/openssl"), arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1: %2 %3")
                         .arg(arguments.value(0), process.errorString(), QString::fromUtf8(process.readAll()));
        return false;
    }
    return true;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Limit on bytes buffered while the blank line that ends the head has not arrived: 65536.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

} // namespace

// Lives on the server's thread: accepts connections, reads one request per
// connection and answers it from the routes.
class HttpsServerWorker : public QObject
{
public:
    HttpsServerWorker(HttpsTestServer *owner, QSslConfiguration configuration)
        : m_owner(owner)
        , m_server(this) // a child, so it moves to the server's thread with the worker
    {
        m_server.setSslConfiguration(configuration);
        m_server.setHandshakeTimeout(10000);
        // QSslServer queues a connection here after its TLS handshake is done, so acceptAll gets
        // sockets that are already encrypted.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsServerWorker::acceptAll);
    }

    quint16 listen(const QString &address)
    {
        // Port 0 lets the system pick a free port. A returned 0 therefore means failure, which
        // start() relies on.
        return m_server.listen(QHostAddress(address), 0) ? m_server.serverPort() : 0;
    }

    void close()
    {
        m_server.close();
        // Finds the accepted sockets because acceptAll made them children of the worker. abort()
        // drops them without waiting for unsent data, which also ends stalled connections.
        const QList<QSslSocket *> sockets = findChildren<QSslSocket *>();
        for (QSslSocket *socket : sockets)
            socket->abort();
    }

private:
    void acceptAll()
    {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = qobject_cast<QSslSocket *>(next);
            if (!socket) {
                next->deleteLater();
                continue;
            }
            // Takes the socket over from the listening server, so it lives as long as the worker
            // unless it disconnects earlier.
            socket->setParent(this);
            connect(socket, &QIODevice::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came in before readyRead was connected raise no new signal by themselves;
            // without this check such a request could wait forever.
            if (socket->bytesAvailable() > 0)
                readRequest(socket);
        }
    }

    void readRequest(QSslSocket *socket)
    {
        // A head may arrive in several pieces, so the bytes gather per socket until the blank line
        // is found.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxRequestHead) {
                m_buffers.remove(socket);
                socket->abort();
            }
            return;
        }
        // The head is copied out first, since removing the entry ends the life of what buffer
        // refers to.
        const QByteArray head = buffer.left(end);
        m_buffers.remove(socket);
        // One request per connection: later bytes, such as a request body, must not be parsed as a
        // new head.
        disconnect(socket, &QIODevice::readyRead, this, nullptr);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray method = requestLine.value(0);
        QByteArray target = requestLine.value(1);
        // The query is cut before decoding, so an encoded question mark stays in the path:
        // "/a%3Fb?x=1" becomes "/a%3Fb", then "/a?b". Routes must be set under the decoded form.
        if (const qsizetype query = target.indexOf('?'); query >= 0)
            target.truncate(query);
        const QString path = QUrl::fromPercentEncoding(target);
        // Logged before the answer goes out, so a client that has its answer is already listed in
        // requests(); stalled requests are listed too.
        m_owner->record(QString::fromLatin1(method) + QLatin1Char(' ') + path);
        const HttpsTestServer::Response response = m_owner->responseFor(path);
        if (response.stall)
            return; // the connection stays open until the client gives up
        // The length is that of the route's body even for HEAD, whose body is left out below.
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
            + "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n";
        for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it)
            answer += it.key() + ": " + it.value() + "\r\n";
        answer += "\r\n";
        if (method != "HEAD")
            answer += response.body;
        socket->write(answer);
        // Closes after the pending bytes are written, as the Connection header announced.
        socket->disconnectFromHost();
    }

    HttpsTestServer *m_owner;
    QSslServer m_server;
    QHash<QSslSocket *, QByteArray> m_buffers;
};

HttpsTestServer::HttpsTestServer() = default;

HttpsTestServer::~HttpsTestServer()
{
    // The worker uses the mutex, routes and log, and a QThread must not be destroyed while
    // running, so both end before the members go.
    stop();
}

bool HttpsTestServer::makeCertificates(QString *error)
{
    const QString folder = m_dir->path();
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write(QStringLiteral("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\nsubjectAltName=IP:%1,DNS:localhost\n")
                         .arg(m_address)
                         .toUtf8());
    // Closing flushes the file, which the signing step below reads in another process.
    extensions.close();
    // Both keys are P-256; -nodes leaves them without a passphrase, as nobody is there to type
    // one.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Corvel test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    folder, error))
        return false;
    if (!runOpenssl(QStringList{QStringLiteral("req")} + ec
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=") + m_address},
                    folder, error))
        return false;
    // The result is held back so that the CA key is removed whether or not signing worked.
    const bool signedOk = runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                      QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                      QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                      QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                                      QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                                     folder, error);
    QFile::remove(folder + QStringLiteral("/ca.key")); // nothing more is ever signed with it
    return signedOk;
}

bool HttpsTestServer::start(QString *error, const QString &address)
{
    // Allows a restart: the old worker and port go first, while routes and logged requests stay.
    stop();
    // Set before makeCertificates, which writes the address into the certificate.
    m_address = address;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot make the server's folder");
        return false;
    }
    // Readable by the accounts of fake Pis, which get the CA bind-mounted.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther);
    if (!makeCertificates(error))
        return false;
    QFile::setPermissions(caFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);

    QFile certificateFile(m_dir->filePath(QStringLiteral("server.pem")));
    QFile keyFile(m_dir->filePath(QStringLiteral("server.key")));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the server's certificate");
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
    // The key type must match the elliptic-curve key made by makeCertificates.
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_worker = new HttpsServerWorker(this, configuration);
    // Works because the worker has no parent; Qt refuses to move an object that has one.
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    quint16 port = 0;
    // The listening socket must be opened on the thread that serves it. Blocking until that is
    // done keeps the reference to the local port valid.
    QMetaObject::invokeMethod(m_worker, [this, &port] { port = m_worker->listen(m_address); },
                              Qt::BlockingQueuedConnection);
    if (port == 0) {
        if (error)
            *error = QStringLiteral("the HTTPS server cannot listen on ") + m_address;
        stop();
        return false;
    }
    m_port = port;
    return true;
}

void HttpsTestServer::stop()
{
    if (m_worker) {
        HttpsServerWorker *worker = m_worker;
        // Sockets are closed and deleted on their own thread, and before quit(), because the call
        // needs that thread's event loop. Calling stop() again finds no worker and is harmless.
        QMetaObject::invokeMethod(worker, [worker] { worker->close(); delete worker; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    m_port = 0;
}

QUrl HttpsTestServer::url(const QString &path) const
{
    // The path is filled in last, so percent sequences in it are not taken for place markers.
    return QUrl(QStringLiteral("https://%1:%2%3").arg(m_address).arg(m_port).arg(path));
}

QString HttpsTestServer::caFile() const
{
    // Null before the first start(). The folder outlasts stop() and is replaced by the next
    // start().
    return m_dir ? m_dir->filePath(QStringLiteral("ca.pem")) : QString();
}

void HttpsTestServer::setRoute(const QString &path, const Response &response)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, response);
}

void HttpsTestServer::removeRoute(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_routes.remove(path);
}

QStringList HttpsTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void HttpsTestServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

HttpsTestServer::Response HttpsTestServer::responseFor(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    // Returned by value, so the lock is free again before the worker writes to the network.
    return m_routes.value(path, Response{404, QByteArrayLiteral("Not Found\n"), {}, false});
}

void HttpsTestServer::record(const QString &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}
