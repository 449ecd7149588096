/*
 * Downloads the hub installer on this computer and turns its bytes into the SHA-256 that a launch
 * writes into the Pi's wrapper script. A bad answer is not thrown but comes back as a sentence, so
 * a caller tests for the digest before it goes on.
 */
#include "install/installerdigest.h"

#include "install/logging.h"

#include <QCryptographicHash>
#include <QRegularExpression>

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
    // toHex writes lower-case digits as sha256sum does, so the wrapper can compare the two as
    // plain text.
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
    QCoro::Task<SourceHosting::Answer> asking = hosting.get(hosting.installerURL(), timeout, kMaxInstallerBytes);
    const SourceHosting::Answer answer = co_await std::move(asking);
    if (owned && !owner) {
        result.problem = QStringLiteral("cancelled");
        co_return result;
    }
    const int status = answer.status;
    // The order decides which reason is told. Qt also reports a 404 as a network error, so the
    // status is tested first and named. A 200 whose transfer broke off still reaches the error
    // test, and its partial body gets no digest.
    if (answer.tooLarge) {
        result.problem = fetchProblem(hosting, QStringLiteral("the answer was far too large"));
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.problem = fetchProblem(hosting, QStringLiteral("it answered with status ") + QString::number(status));
    } else if (answer.error != QNetworkReply::NoError) {
        result.problem = fetchProblem(hosting, answer.timedOut() ? QStringLiteral("it didn't answer in time") : answer.errorText);
    } else if (answer.body.isEmpty()) {
        result.problem = fetchProblem(hosting, QStringLiteral("the file was empty"));
    } else {
        result.sha256 = digestOf(answer.body);
    }
    qCDebug(lcInstall) << "installer digest" << (result.sha256 ? "taken" : "not taken") << "status" << status;
    co_return result;
}
