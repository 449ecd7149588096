#include "connection/tokenstore.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcTokens, "corvel.keyring")

// A job lives until its coroutine has read its result; deleteLater because QtKeychain may still
// be inside the job's own code when `finished` is delivered.
struct LaterDeleter
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
template <typename Job>
using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job>
JobPtr<Job> makeJob(const QString &service, const QString &hubID)
{
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text copy of a token
    job->setKey(hubID);
    return job;
}

// Starts the job and waits for its `finished`. QtKeychain starts jobs from the event loop, so the
// signal cannot arrive before the wait begins.
QCoro::Task<> runJob(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

TokenStore::Result resultOf(const QKeychain::Job &job)
{
    using K = TokenStore::Result::Kind;
    switch (job.error()) {
    case QKeychain::NoError:
        return {K::Done, {}};
    case QKeychain::EntryNotFound:
        return {K::NotFound, job.errorString()};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {K::Denied, job.errorString()};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {K::NoService, job.errorString()};
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    // The Secret Service backend reports a missing session bus as a plain error; without a bus
    // there is no keyring to reach, which deserves its own sentence.
    if (!QDBusConnection::sessionBus().isConnected())
        return {K::NoService, job.errorString()};
    return {K::Failed, job.errorString()};
}

} // namespace

QString TokenStore::Result::saveSentence() const
{
    switch (kind) {
    case Kind::Done:
        return {};
    case Kind::NoService:
        return QStringLiteral("Corvel couldn’t save this hub’s access because no keyring is available on this computer. "
                              "Start the desktop’s keyring (such as GNOME Keyring or KWallet), then try again.");
    case Kind::Denied:
        return QStringLiteral("The keyring refused to save this hub’s access because it is locked. "
                              "Unlock the keyring when it asks, then try again.");
    case Kind::NotFound:
    case Kind::Failed:
        break;
    }
    QString sentence = QStringLiteral("The keyring refused to save this hub’s access");
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (“%1”)").arg(detail);
    return sentence
        + QStringLiteral(". Check that the desktop’s keyring is running and unlocked, then try again.");
}

QString TokenStore::Result::removeSentence() const
{
    if (kind == Kind::Done || kind == Kind::NotFound)
        return {};
    return QStringLiteral("Corvel forgot the hub, but the keyring didn’t let it remove the hub’s access. "
                          "You can delete the item for this hub from the keyring yourself.");
}

QCoro::Task<TokenStore::Result> TokenStore::write(QString hubID, QString token) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, hubID);
    job->setTextData(token); // stored as the UTF-8 text itself, readable by any Secret Service tool
    co_await runJob(job.get());
    const Result result = resultOf(*job);
    if (!result.ok())
        qCWarning(lcTokens) << "could not save the token of hub" << hubID << ":" << job->errorString();
    co_return result;
}

QCoro::Task<std::optional<QString>> TokenStore::read(QString hubID) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, hubID);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) {
        if (job->error() != QKeychain::EntryNotFound)
            qCWarning(lcTokens) << "could not read the token of hub" << hubID << ":" << job->errorString();
        co_return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = decoder.decode(job->binaryData());
    if (decoder.hasError()) {
        qCWarning(lcTokens) << "the stored token of hub" << hubID << "is not UTF-8";
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<TokenStore::Result> TokenStore::remove(QString hubID) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, hubID);
    co_await runJob(job.get());
    Result result = resultOf(*job);
    if (result.kind == Result::Kind::NotFound)
        result = {};
    if (!result.ok())
        qCWarning(lcTokens) << "could not remove the token of hub" << hubID << ":" << job->errorString();
    co_return result;
}
