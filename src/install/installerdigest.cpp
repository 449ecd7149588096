#include "install/installerdigest.h"

#include "install/logging.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <QCoroSignal>

#include <memory>

namespace {

QString fetchProblem(const SourceHosting &hosting, const QString &why)
{
    return QStringLiteral("Corvel couldn't download the hub installer from ") + hosting.hostName()
        + QStringLiteral(" to check it (") + why
        + QStringLiteral("), so it hasn't started anything on the Pi. Check this computer's internet connection and try again.");
}

} // namespace

QString InstallerDigest::digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool InstallerDigest::isDigest(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

QCoro::Task<InstallerDigest> InstallerDigest::fetch(SourceHosting hosting, std::chrono::milliseconds timeout,
                                                    QPointer<QObject> owner)
{
    const bool owned = !owner.isNull();
    InstallerDigest result;
    QNetworkRequest request(hosting.installerURL());
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(hosting.sslConfiguration());

    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager->get(request); // owned by the manager, which this frame owns
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxInstallerBytes && !tooLarge) {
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
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    if (owned && !owner) {
        result.problem = QStringLiteral("cancelled");
        co_return result;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge) {
        result.problem = fetchProblem(hosting, QStringLiteral("the answer was far too large"));
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.problem = fetchProblem(hosting, QStringLiteral("it answered with status ") + QString::number(status));
    } else if (reply->error() != QNetworkReply::NoError) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError;
        result.problem = fetchProblem(hosting, timedOut ? QStringLiteral("it didn't answer in time") : reply->errorString());
    } else {
        const QByteArray body = reply->readAll();
        if (body.isEmpty())
            result.problem = fetchProblem(hosting, QStringLiteral("the file was empty"));
        else
            result.sha256 = digestOf(body);
    }
    qCDebug(lcInstall) << "installer digest" << (result.sha256 ? "taken" : "not taken") << "status" << status;
    co_return result;
}
