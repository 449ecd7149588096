/*
 * Holds the addresses of the hub's sources and fetches from them with a size-limited GET.
 * current() starts from the build settings and lets an environment variable replace a field only
 * when its value passes the matching check; the URL builders join those fields, and get() sends
 * the request with the settings from sslConfiguration(). The result of current() is not kept here,
 * so a changed variable takes effect at the next call.
 */
#include "install/sourcehosting.h"

#include "install/logging.h"

#include "connection/hubapiclient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>

#include <QCoroSignal>

#include <memory>

namespace {

// Owner and repository become path segments in appendPath(). A slash fails the pattern, and "."
// and "..", which the pattern alone would accept, are refused because in a path they mean a
// directory step.
bool isSafeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,100}$"));
    return pattern.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool isHttpsBase(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty()
        && !url.hasQuery() && !url.hasFragment();
}

void overrideURL(QUrl &field, const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return;
    // Strict parsing makes malformed text an invalid URL instead of repairing it, so isHttpsBase()
    // turns it down.
    const QUrl url(value, QUrl::StrictMode);
    if (isHttpsBase(url))
        field = url;
    else
        qCWarning(lcInstall) << variable << "is not an https address; ignored";
}

void overrideName(QString &field, const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return;
    if (isSafeName(value))
        field = value;
    else
        qCWarning(lcInstall) << variable << "is not a plain name; ignored";
}

// base + "/" + segments, whatever path the base already has.
QUrl appendPath(QUrl base, const QString &path)
{
    QString basePath = base.path();
    // "/api/" and "/api" both become "/api/repos/…", and an empty path becomes "/repos/…", without
    // a double slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + QLatin1Char('/') + path);
    return base;
}

} // namespace

SourceHosting SourceHosting::builtIn()
{
    // The values are matched to the fields by position. Neighbouring fields share a type, so
    // reordering the struct would still compile and swap them silently.
    return SourceHosting{QUrl(QStringLiteral(CORVEL_SOURCE_WEB_URL)), QUrl(QStringLiteral(CORVEL_SOURCE_RAW_URL)),
                         QUrl(QStringLiteral(CORVEL_SOURCE_API_URL)), QStringLiteral(CORVEL_SOURCE_OWNER),
                         QStringLiteral(CORVEL_SOURCE_REPOSITORY), QString()};
}

SourceHosting SourceHosting::current()
{
    SourceHosting hosting = builtIn();
    overrideURL(hosting.webURL, "CORVEL_SOURCE_WEB_URL");
    overrideURL(hosting.rawURL, "CORVEL_SOURCE_RAW_URL");
    overrideURL(hosting.apiURL, "CORVEL_SOURCE_API_URL");
    overrideName(hosting.owner, "CORVEL_SOURCE_OWNER");
    overrideName(hosting.repository, "CORVEL_SOURCE_REPOSITORY");
    // Taken as it is; the file is first opened in sslConfiguration().
    hosting.caFile = qEnvironmentVariable("CORVEL_SOURCE_CA_FILE");
    return hosting;
}

QString SourceHosting::hostName() const
{
    return webURL.host();
}

QUrl SourceHosting::installerURL(const QString &branch) const
{
    return appendPath(rawURL, owner + QLatin1Char('/') + repository + QLatin1Char('/') + branch
                                  + QStringLiteral("/deploy/install.sh"));
}

QUrl SourceHosting::latestCommitURL(const QString &branch) const
{
    return appendPath(apiURL, QStringLiteral("repos/") + owner + QLatin1Char('/') + repository
                                  + QStringLiteral("/commits/") + branch);
}

QSslConfiguration SourceHosting::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        // An unreadable file and a file without a PEM certificate both give an empty list. The
        // request then still goes out, with the system's CAs alone.
        const QList<QSslCertificate> extra =
            file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
        if (extra.isEmpty())
            qCWarning(lcInstall) << "CORVEL_SOURCE_CA_FILE holds no certificate; only the system's CAs are trusted";
        configuration.addCaCertificates(extra);
    }
    return configuration;
}

// The object is used only before the first co_await, so it may be a temporary that is gone by the
// time the answer arrives; the arguments are copies held by the coroutine.
QCoro::Task<SourceHosting::Answer> SourceHosting::get(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes,
                                                      QList<QPair<QByteArray, QByteArray>> headers) const
{
    QNetworkRequest request(url);
    // This limits the time without any transfer, not the whole request, and 0 sets no limit.
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(sslConfiguration());
    // The service is asked now and then (a page's update check, an install): no connection to it
    // is kept open for later.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    const HubAPIClient::OwnedReply owned(HubAPIClient::network()->get(request));
    QNetworkReply *reply = owned.get();
    bool tooLarge = false;
    // With a limit of 1000, 1000 received bytes pass and 1001 set the flag. The abort is queued so
    // that the reply is not ended inside its own signal, and the flag keeps it to one abort.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge, maxBytes](qint64 received, qint64) {
        if (received > maxBytes && !tooLarge) {
            tooLarge = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    // A redirect is an answer like any other here; stop at its headers.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status <= 399)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.tooLarge = tooLarge;
    answer.error = reply->error();
    answer.errorText = reply->errorString();
    // Qt also reports HTTP statuses such as 404 as errors, so their body stays empty.
    if (!tooLarge && answer.error == QNetworkReply::NoError) {
        // One byte more than the limit tells an exact fit from an overflow: with a limit of 1000,
        // a read of 1001 bytes drops the body.
        answer.body = reply->read(maxBytes + 1);
        if (answer.body.size() > maxBytes) {
            answer.body.clear();
            answer.tooLarge = true;
        }
    }
    co_return answer;
}
