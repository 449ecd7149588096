/*
 * Turns a client's address, token and time-out into HTTP requests, sends them and sorts what comes
 * back into a body or an exception. makeRequest() copies the client's settings and owner into a
 * Request, so the static send() needs no client. send() takes the current thread's manager from
 * network(), waits for the reply, then tests for cancellation, redirect, lost reply, missing
 * status and status code, in that order. The exceptions keep the facts and build their sentence on
 * demand; hubErrorSentence() picks it from whatever was caught. The hex functions at the end stand
 * apart from this path.
 */
#include "connection/hubapiclient.h"

#include "platform/netnames.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QThreadStorage>

#include <QCoroNetworkReply>
#include <QCoroSignal>

HubTransportError::HubTransportError(Kind kind, QNetworkReply::NetworkError code, QString detail)
    : m_kind(kind), m_code(code), m_detail(std::move(detail))
{
}

// The text is kept in the exception because the returned pointer needs a buffer that outlives the
// call. It stays good until what() is called again or the exception is destroyed.
const char *HubRequestError::what() const noexcept
{
    m_what = sentence().toUtf8();
    return m_what.constData();
}

QString HubTransportError::sentence() const
{
    switch (m_kind) {
    case Kind::TimedOut:
        return QStringLiteral("The hub didn't answer in time. Check that it is switched on and connected to your network, then try again.");
    case Kind::Refused:
        return QStringLiteral("The hub's computer refused the connection. The hub may be starting or stopped; wait a moment and try again.");
    case Kind::Unreachable:
        return QStringLiteral("Corvel couldn't reach the hub. Check that this computer and the hub are on the same network.");
    case Kind::Dropped:
        return QStringLiteral("The connection to the hub closed before it answered. Try again in a moment.");
    case Kind::TooLarge:
        return QStringLiteral("The hub's answer was too large to read.");
    case Kind::Other:
        break;
    }
    return QStringLiteral("Corvel couldn't talk to the hub: %1").arg(m_detail);
}

QString HubAPIClient::ClientError::sentence() const
{
    // Tested before the status, because an invalid response carries status 0 and would otherwise
    // read as "The hub answered 0".
    if (m_kind == Kind::InvalidResponse)
        return QStringLiteral("The hub sent an unexpected response.");
    switch (m_status) {
    case 401:
        return QStringLiteral("The hub didn't accept this computer's access. If it has been reinstalled or reset since you claimed it, the access saved here belongs to the hub it replaced.");
    case 403:
        return QStringLiteral("The hub allowed this computer in, but this home's roles don't let it do this.");
    case 429:
        return QStringLiteral("The hub is refusing requests for a few minutes because too many arrived in a row. Wait a moment and try again.");
    default:
        break;
    }
    // For other statuses the hub's own text is shown, cut to 2000 UTF-16 units plus an ellipsis.
    // If unit 1999, the last one kept, is the first half of a surrogate pair, the cut moves back
    // to 1999 units so that no half character is left.
    QString body = m_body;
    if (body.size() > kMaxBodyInSentence) {
        qsizetype cut = kMaxBodyInSentence;
        if (body.at(cut - 1).isHighSurrogate())
            --cut;
        body = body.left(cut) + QStringLiteral("…");
    }
    return QStringLiteral("The hub answered %1. ").arg(m_status) + body;
}

QString hubErrorSentence(const std::exception &error)
{
    // The JSON errors do not derive from HubRequestError, so they need casts of their own. A type
    // that matches none of the three gets the general sentence.
    if (auto *e = dynamic_cast<const HubRequestError *>(&error))
        return e->sentence();
    if (auto *e = dynamic_cast<const json::DecodeError *>(&error))
        return e->sentence();
    if (auto *e = dynamic_cast<const json::EncodeError *>(&error))
        return e->sentence();
    return QStringLiteral("Something went wrong talking to the hub.");
}

// Rethrows the stored exception to recover its type, then uses the overload above. The pointer
// must not be null, since rethrowing a null exception_ptr is undefined.
QString hubErrorSentence(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return hubErrorSentence(e);
    } catch (...) {
        return QStringLiteral("Something went wrong talking to the hub.");
    }
}

bool HubAPIClient::isValidHost(const QString &host)
{
    return isValidHostName(host);
}

std::optional<QUrl> HubAPIClient::makeBaseURL(const QString &host, int port, const QString &scheme)
{
    if (!isValidHost(host) || port < 1 || port > 65535)
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    // Catches a host that passed the name check but that QUrl still refuses in strict mode. The
    // result has no path; makeRequest() adds the first slash.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Non-ASCII text is escaped as its UTF-8 bytes ("é" becomes "%C3%A9"), so the result is plain
// ASCII and the Latin-1 conversion loses nothing.
QString HubAPIClient::pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString HubAPIClient::queryValue(const QString &value)
{
    // The same encoding: outside the unreserved set, "&", "=", "#" and "+" are escaped too.
    return pathSegment(value);
}

HubAPIClient::Request HubAPIClient::makeRequest(const QString &path, const QByteArray &method) const
{
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    const QString pathPart = mark < 0 ? path : path.left(mark);
    const QString queryPart = mark < 0 ? QString() : path.mid(mark + 1);

    QUrl url = baseURL;
    // Read in encoded form so that escapes already in the base path survive being set again below.
    QString joined = url.path(QUrl::FullyEncoded);
    if (!joined.endsWith(QLatin1Char('/')))
        joined.append(QLatin1Char('/'));
    joined.append(pathPart.startsWith(QLatin1Char('/')) ? pathPart.mid(1) : pathPart);
    // Tolerant mode keeps the callers' %XX escapes and encodes what a path cannot carry.
    url.setPath(joined, QUrl::TolerantMode);
    // A query or fragment on the base URL must not leak into the request.
    url.setQuery(QString());
    url.setFragment(QString());
    if (!queryPart.isEmpty()) {
        // A query that strict parsing rejects makes the whole QUrl invalid, so it is tried on a
        // copy, which replaces the URL only when valid.
        QUrl withQuery = url;
        withQuery.setQuery(queryPart, QUrl::StrictMode);
        if (withQuery.isValid())
            url = withQuery;
    }

    QNetworkRequest net(url);
    // Seconds become whole milliseconds: 10.0 gives 10000. Qt counts this as time without any
    // bytes moving, not as a limit on the whole transfer, so a slow but steady answer can take
    // longer.
    net.setTransferTimeout(int(timeout * 1000));
    // A 3xx is judged like any other status; the token never follows a redirect.
    net.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    net.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (token.has_value())
        net.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // The owner travels with the request, because send() is static and cannot ask the client for
    // it.
    return Request{net, method, {}, m_context, m_bound};
}

HubAPIClient::Request HubAPIClient::makeJSONRequest(const QString &path, const QByteArray &method, const QByteArray &jsonBody) const
{
    Request request = makeRequest(path, method);
    request.net.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.body = jsonBody;
    return request;
}

QNetworkAccessManager *HubAPIClient::network()
{
    // The storage deletes a thread's manager when that thread ends, but never ends the main
    // thread's: that one goes with the application object, so nothing of it is left at exit.
    static QThreadStorage<QNetworkAccessManager *> managers;
    // A QNetworkAccessManager may be used only from the thread it belongs to, so each thread
    // creates its own on first use.
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Replies are deleted by ReplyEnd; the manager must not delete them as well.
        manager->setAutoDeleteReplies(false);
        managers.setLocalData(manager);
        const QCoreApplication *app = QCoreApplication::instance();
        // Storing null makes QThreadStorage delete the manager it held.
        if (app && QThread::currentThread() == app->thread())
            qAddPostRoutine([] { managers.setLocalData(nullptr); });
    }
    return managers.localData();
}

void HubAPIClient::ReplyEnd::operator()(QNetworkReply *reply) const
{
    // Disconnecting comes first because abort() emits signals at once, and the connected lambdas
    // write to locals of a frame that is ending. deleteLater() is used because this can run while
    // the reply is still emitting a signal.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

namespace {

// Owns a reply for the life of the sending coroutine: whatever way it ends, the reply is
// aborted if still running and deleted, and nothing it is connected to outlives the frame.
struct ReplyGuard
{
    // Reads as null if the reply is destroyed by something else, so it is not ended twice.
    QPointer<QNetworkReply> reply;
    QMetaObject::Connection contextWatch;
    ~ReplyGuard()
    {
        // The sender of this connection is the context, so ReplyEnd's disconnect, which covers the
        // reply's own signals, does not remove it. Without a context the handle is empty and this
        // does nothing.
        QObject::disconnect(contextWatch);
        if (reply)
            HubAPIClient::ReplyEnd()(reply);
    }
};

HubTransportError transportError(QNetworkReply *reply, bool tooLarge)
{
    using K = HubTransportError::Kind;
    const auto code = reply->error();
    // Must come before the switch: stopping an oversized answer also ends as
    // OperationCanceledError and would be reported as a time-out.
    if (tooLarge)
        return HubTransportError(K::TooLarge, code, reply->errorString());
    switch (code) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // A transfer time-out ends the reply as cancelled; nothing else cancels it while we wait.
        return HubTransportError(K::TimedOut, code, reply->errorString());
    case QNetworkReply::ConnectionRefusedError:
        return HubTransportError(K::Refused, code, reply->errorString());
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return HubTransportError(K::Unreachable, code, reply->errorString());
    case QNetworkReply::RemoteHostClosedError:
        return HubTransportError(K::Dropped, code, reply->errorString());
    default:
        return HubTransportError(K::Other, code, reply->errorString());
    }
}

} // namespace

QCoro::Task<QByteArray> HubAPIClient::send(Request request)
{
    // A null context alone is no reason to stop, as an unbound request has none either. Bound and
    // null together mean that the owner has gone.
    if (request.bound && !request.context)
        throw OperationCancelled{};
    QNetworkAccessManager *manager = network();
    ReplyGuard guard;
    if (request.method == "GET" && request.body.isEmpty())
        guard.reply = manager->get(request.net);
    else
        guard.reply = manager->sendCustomRequest(request.net, request.method, request.body);

    // The lambdas below hold references to locals of this frame. That works because ReplyGuard
    // cuts the connections when the frame ends.
    bool tooLarge = false;
    QNetworkReply *reply = guard.reply;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });

    // With redirects left to us, QNetworkAccessManager can sit on a 3xx answer without ever
    // finishing it. The status is all we need of a redirect: stop as soon as the headers are in.
    int redirectStatus = 0;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &redirectStatus] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // metaDataChanged can fire more than once; the zero test keeps the first status and queues
        // a single abort.
        if (status >= 300 && status <= 399 && redirectStatus == 0) {
            redirectStatus = status;
            // Not from inside this signal: the awaiting task must not resume mid-emission.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });

    // The owner's end aborts the transfer at once, so the hub sees the connection close.
    bool cancelled = false;
    if (request.context) {
        guard.contextWatch = QObject::connect(request.context, &QObject::destroyed, reply, [reply, &cancelled] {
            // The flag is set before abort(), which can finish the reply and resume the wait below
            // at once. The other order could make a cancelled request look like a time-out.
            cancelled = true;
            reply->abort();
        });
    }

    // A reply that has already finished will not signal again, so it is not waited for.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // Cancellation and redirects both end in an aborted reply, so the flags are tested before the
    // reply's error, which cannot tell them apart. These two tests also need no reply object; from
    // the next one on it must still exist.
    if (cancelled)
        throw OperationCancelled{};
    if (redirectStatus != 0)
        throw ClientError::badStatus(redirectStatus, QString());
    if (!guard.reply)
        throw HubTransportError(HubTransportError::Kind::Other, QNetworkReply::UnknownNetworkError,
                                QStringLiteral("the request was cancelled"));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (!statusAttr.isValid()) {
        // No status line. Qt's HTTP client reports bytes that are not HTTP as a closed
        // connection, so a connection that closes without a status line counts as an answer
        // that is not HTTP; refusals, time-outs and unreachable hosts stay transport failures.
        if (error == QNetworkReply::NoError || error == QNetworkReply::RemoteHostClosedError
            || error == QNetworkReply::ProtocolFailure
            || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolInvalidOperationError)
            throw ClientError::invalidResponse();
        throw transportError(reply, tooLarge);
    }
    // A status such as 200 may have arrived before the size limit stopped the body, and the
    // cut-off part must not be returned as a success.
    if (tooLarge)
        throw transportError(reply, true);

    const int status = statusAttr.toInt();
    const QByteArray body = reply->readAll();
    if (status >= 200 && status <= 299) {
        // Qt's error codes below ContentAccessDenied (201) concern the connection or a proxy, such
        // as RemoteHostClosedError (2). With a 2xx status they mean that the body is incomplete.
        if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            throw transportError(reply, false); // the answer broke off midway
        co_return body;
    }
    // A body that is not valid UTF-8 is dropped whole, leaving the status alone to describe the
    // failure. Stateless decoding also counts a character cut off at the end as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        text.clear();
    throw ClientError::badStatus(status, text);
}

QString hexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Empty text gives an empty array, not an absent value. "1fA0" gives 1*16+15 = 31 and 10*16+0 =
// 160.
std::optional<QByteArray> hexData(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    // Compares the full UTF-16 unit, so digits from other scripts give -1 instead of being
    // narrowed to an ASCII one.
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    // The even length checked above keeps i + 1 in range.
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = digit(text.at(i));
        const int lo = digit(text.at(i + 1));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
    }
    return out;
}
