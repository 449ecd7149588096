/*
 * Answers the simulated hub's HTTP requests, with one JSON object, m_state, as the hub's state,
 * filled from a fixture. handleRequest() copies each request into a SimRequest, records it and
 * signals it, then answers from the scripts queued for its method and path, or through
 * routeAnswer() when there is none. routeAnswer() picks among the routes added with route(),
 * checking the token where one is needed. Both ways end in writeResponse() unless a script's fault
 * says otherwise. start() must succeed before baseUrl() gives a usable address.
 */
#include "hubsim.h"

#include <QFile>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

// A body that isn't a JSON object, an array or broken text included, comes back as an empty
// object, so a handler sees missing fields and no parse error.
QJsonObject SimRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

QString SimRequest::queryItem(const QString &key) const
{
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

SimResponse SimResponse::json(const QJsonObject &object, int status)
{
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

SimResponse SimResponse::json(const QJsonArray &array, int status)
{
    return raw(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

SimResponse SimResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    SimResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

SimResponse SimResponse::error(int status, const QString &code, const QString &message)
{
    QJsonObject o{{QStringLiteral("error"), code}};
    if (!message.isEmpty())
        o.insert(QStringLiteral("message"), message);
    return json(o, status);
}

HubSim::HubSim(QObject *parent) : QAbstractHttpServer(parent)
{
    loadDefaultFixture();
    registerRoutes();
}

HubSim::~HubSim() = default;

// Order matters where patterns overlap: routeAnswer() takes the first route that fits both path
// and method.
void HubSim::registerRoutes()
{
    registerHubRoutes(*this);
    registerPeopleRoutes(*this);
    registerRoleRoutes(*this);
    registerKeyRoutes(*this);
    registerDeviceRoutes(*this);
    registerWiFiRoutes(*this);
    registerAIRoutes(*this);
    registerMappingRoutes(*this);
    registerUpdateRoutes(*this);
    registerProofRoutes(*this);
    registerEventStream(*this);
}

bool HubSim::start(const QHostAddress &address, quint16 port)
{
    // Port 0 lets the system choose a free port, so the port kept is the one listen() reports, not
    // the one asked for; 0 back means it failed, and the old address and port stay.
    const quint16 bound = listen(address, port);
    if (bound == 0)
        return false;
    m_address = address;
    m_port = bound;
    return true;
}

QUrl HubSim::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_address.toString());
    url.setPort(m_port);
    return url;
}

void HubSim::loadFixture(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Stops the program on anything but an object, a valid JSON array included. What follows
    // replaces the whole state, so tokens added earlier are gone unless the new fixture has them.
    if (!doc.isObject())
        qFatal("hubsim: fixture is not a JSON object: %s", qPrintable(error.errorString()));
    m_state = doc.object();
    emit hubInfoChanged();
}

void HubSim::loadDefaultFixture()
{
    QFile f(QStringLiteral(HUBSIM_FIXTURE_DIR "/default.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("hubsim: missing default fixture %s", qPrintable(f.fileName()));
    loadFixture(f.readAll());
}

QStringList HubSim::tokens() const
{
    QStringList out;
    for (const QJsonValue &v : m_state.value(QStringLiteral("tokens")).toArray())
        out.append(v.toString());
    return out;
}

void HubSim::addToken(const QString &token)
{
    // The array is a copy of what the state holds, so it has to be inserted again for the change
    // to count. A token already there is added a second time.
    QJsonArray a = m_state.value(QStringLiteral("tokens")).toArray();
    a.append(token);
    m_state.insert(QStringLiteral("tokens"), a);
}

bool HubSim::isAuthorized(const SimRequest &request) const
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return false;
    // The tokens are read from the state on each check, so a change there takes effect at once.
    // The prefix is matched with its exact case.
    return tokens().contains(QString::fromUtf8(header.mid(7)));
}

void HubSim::route(const QByteArray &method, const QString &pattern, Handler handler, bool needsToken)
{
    // Patterns have no leading slash, as handleRequest() strips it from the path: "api/v1/ws"
    // becomes three segments.
    m_routes.append(Route{method, pattern.split(QLatin1Char('/')), std::move(handler), needsToken});
}

void HubSim::script(const QByteArray &method, const QString &path, const SimScript &script)
{
    // Scripts for one method and path, keyed like "GET api/v1/ws", queue up and are used in the
    // order they were added.
    m_scripts[QString::fromLatin1(method) + QLatin1Char(' ') + path].append(script);
}

bool HubSim::hasScript(const QByteArray &method, const QString &path) const
{
    return !m_scripts.value(QString::fromLatin1(method) + QLatin1Char(' ') + path).isEmpty();
}

QList<SimRequest> HubSim::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<SimRequest> out;
    for (const SimRequest &r : m_requests) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

namespace {

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 415: return "Unsupported Media Type";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

void HubSim::writeResponse(QTcpSocket *socket, const SimResponse &response)
{
    // Written by hand so that any status, even one without a reason phrase, goes out as given.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // A Content-Length given with the response wins over the counted one, so a script can announce
    // a length that differs from the body.
    bool hasLength = false;
    for (const auto &h : response.headers) {
        out += h.first + ": " + h.second + "\r\n";
        if (h.first.compare("content-length", Qt::CaseInsensitive) == 0)
            hasLength = true;
    }
    if (!response.body.isEmpty() || response.status != 204)
        out += "Content-Type: " + response.contentType + "\r\n";
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
}

bool HubSim::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    SimRequest sim;
    sim.method = methodName(request.method());
    const QUrl url = request.url();
    // mid(1) drops the leading slash. The encoded form is for splitting into segments in
    // routeAnswer(); the decoded one is for script keys, requestsTo() and isAbsent().
    sim.rawPath = url.path(QUrl::FullyEncoded).mid(1);
    sim.path = url.path(QUrl::FullyDecoded).mid(1);
    sim.query = url.query(QUrl::FullyEncoded);
    for (const auto &h : request.headers())
        sim.headers.insert(h.first.toLower(), h.second);
    sim.body = request.body();
    m_requests.append(sim);
    // Has to come before the script lookup: the event stream adds its silent script from this
    // signal.
    emit requestReceived(sim);

    // A scripted answer first.
    const QString key = QString::fromLatin1(sim.method) + QLatin1Char(' ') + sim.path;
    auto scripted = m_scripts.find(key);
    if (scripted != m_scripts.end() && !scripted->isEmpty()) {
        SimScript s = scripted->first();
        // With times 2 the script answers twice and is removed on the second; with 0 or less it
        // stays first in the queue and keeps later ones from being reached. s is a copy because
        // the entry may be gone before act() runs.
        if (s.times > 0 && --scripted->first().times == 0)
            scripted->removeFirst();
        // A delayed answer may find the client gone; the guarded pointer is then null and act()
        // does nothing.
        QPointer<QTcpSocket> guarded(socket);
        auto act = [this, guarded, s, sim]() {
            if (!guarded)
                return;
            switch (s.fault) {
            case SimScript::Fault::Drop:
                guarded->abort();
                return;
            case SimScript::Fault::NotHttp:
                guarded->write(s.rawBytes);
                guarded->flush();
                guarded->disconnectFromHost();
                return;
            case SimScript::Fault::Stall:
                // Never answers; tells when the client gives up on the connection.
                connect(guarded, &QTcpSocket::disconnected, this, [this, path = sim.path] { emit stalledConnectionClosed(path); });
                return;
            case SimScript::Fault::Pass:
                // The route's own answer, from the state as it stands when the delay is over.
                writeResponse(guarded, routeAnswer(sim));
                return;
            case SimScript::Fault::None:
                break;
            }
            SimResponse r = SimResponse::raw(s.status, s.body, s.contentType);
            r.headers = s.headers;
            writeResponse(guarded, r);
        };
        // QHttpServer turns every upgrade request that its handler takes into a WebSocket; one
        // that a script refuses is handed back, and the server closes it after the answer.
        if (sim.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 && !s.upgrades) {
            // Acts at once, whatever the delay, since the server closes the socket after the false
            // returned here.
            act();
            return false;
        }
        if (s.delayMs > 0)
            QTimer::singleShot(s.delayMs, this, act);
        else
            act();
        return true;
    }
    writeResponse(socket, routeAnswer(sim));
    return true;
}

SimResponse HubSim::routeAnswer(const SimRequest &sim)
{
    // A hub whose build predates a feature answers its paths with 404.
    if (isAbsent(sim.path))
        return SimResponse::error(404, QStringLiteral("not_found"));

    // Split before decoding, so an id holding an encoded "/" stays one segment.
    QStringList segments = sim.rawPath.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    // Gathers the methods of routes that fit the path but not the method, so a path known only
    // under others gets 405 with an Allow header, while an unknown path gets 404.
    QList<QByteArray> allowed;
    for (const Route &route : std::as_const(m_routes)) {
        if (route.segments.size() != segments.size())
            continue;
        QStringList captures;
        bool match = true;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            // "{}" takes any one segment that isn't empty and passes it to the handler, in order:
            // "a/{}/b" against "a/7/b" captures "7".
            if (route.segments.at(i) == QLatin1String("{}")) {
                if (segments.at(i).isEmpty()) {
                    match = false;
                    break;
                }
                captures.append(segments.at(i));
            } else if (route.segments.at(i) != segments.at(i)) {
                match = false;
                break;
            }
        }
        if (!match)
            continue;
        if (route.method != sim.method) {
            if (!allowed.contains(route.method))
                allowed.append(route.method);
            continue;
        }
        // Checked only once path and method fit, so a request without a token still gets 404 or
        // 405 where those apply.
        if (route.needsToken && !isAuthorized(sim)) {
            SimResponse refused = SimResponse::error(401, QStringLiteral("unauthorized"));
            refused.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
            return refused;
        }
        return route.handler(*this, sim, captures);
    }
    if (allowed.isEmpty())
        return SimResponse::error(404, QStringLiteral("not_found"));
    SimResponse refused = SimResponse::error(405, QStringLiteral("method_not_allowed"));
    refused.headers.append(qMakePair(QByteArray("Allow"), allowed.join(", ")));
    return refused;
}

bool HubSim::isAbsent(const QString &path) const
{
    for (const QJsonValue &v : m_state.value(QStringLiteral("absentPaths")).toArray()) {
        const QString prefix = v.toString();
        // Matches whole segments: "api/v1/ai" covers itself and "api/v1/ai/runs" but not
        // "api/v1/air". An empty entry is skipped.
        if (!prefix.isEmpty() && (path == prefix || path.startsWith(prefix + QLatin1Char('/'))))
            return true;
    }
    return false;
}

void HubSim::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    writeResponse(socket, SimResponse::error(404, QStringLiteral("not_found")));
}
