#include "connection/tokenstore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <QCoroSignal>
#include <qcoro/qcorodbus.h>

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

// Starts the job and waits for its `finished`, at most `timeout` when one is given; false when it
// did not finish in time. QtKeychain starts jobs from the event loop, so the signal cannot arrive
// before the wait begins.
QCoro::Task<bool> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto ended = co_await std::move(finished);
    co_return ended.has_value();
}

// A job that did not finish in time still has a request out in the keyring's library, which will
// call back into it: it lives until it finishes.
template <typename Job>
void keepUntilFinished(JobPtr<Job> job)
{
    Job *running = job.release();
    QObject::connect(running, &QKeychain::Job::finished, running, &QObject::deleteLater);
}

// ---- The Secret Service, asked directly before a write (see the header).

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kNoObject = QStringLiteral("/");

// One question to the Secret Service that runs now (it is never started for this), answered
// within `timeout`; the answer is the reply or an error message.
QCoro::Task<QDBusMessage> ask(QDBusMessage call, std::chrono::milliseconds timeout)
{
    call.setAutoStartService(false);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(timeout.count()));
    co_return co_await pending;
}

bool noAnswer(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
}

// What the Secret Service's Completed signal of one prompt said: whether the prompt was dismissed.
class PromptWatch : public QObject
{
    Q_OBJECT

public:
    PromptWatch(QString service, QString path) : m_service(std::move(service)), m_path(std::move(path))
    {
        m_connected = QDBusConnection::sessionBus().connect(m_service, m_path, kPromptInterface,
                                                            QStringLiteral("Completed"), this,
                                                            SLOT(complete(bool,QDBusVariant)));
    }
    ~PromptWatch() override
    {
        if (m_connected)
            QDBusConnection::sessionBus().disconnect(m_service, m_path, kPromptInterface, QStringLiteral("Completed"),
                                                     this, SLOT(complete(bool,QDBusVariant)));
    }
    bool connected() const { return m_connected; }
    const std::optional<bool> &dismissed() const { return m_dismissed; }

signals:
    void completed();

private slots:
    void complete(bool dismissed, const QDBusVariant &)
    {
        m_dismissed = dismissed;
        emit completed();
    }

private:
    QString m_service;
    QString m_path;
    bool m_connected = false;
    std::optional<bool> m_dismissed;
};

using Kind = TokenStore::Result::Kind;

// Shows the Secret Service's prompt at `path` (of the service `service`, its unique name) and waits
// for its answer, at most `timing.prompt`. Nothing when the keyring was unlocked.
QCoro::Task<std::optional<TokenStore::Result>> answerPrompt(QString service, QString path, TokenStore::Timing timing)
{
    PromptWatch watch(service, path);
    if (!watch.connected())
        co_return TokenStore::Result{Kind::Failed, QStringLiteral("the keyring's prompt could not be followed")};
    QDBusMessage show = QDBusMessage::createMethodCall(service, path, kPromptInterface, QStringLiteral("Prompt"));
    show << QString(); // no window of ours to stand over
    const QDBusMessage shown = co_await ask(show, timing.answer);
    if (shown.type() == QDBusMessage::ErrorMessage)
        co_return TokenStore::Result{noAnswer(shown) ? Kind::NoAnswer : Kind::Failed, shown.errorMessage()};
    if (!watch.dismissed().has_value())
        co_await qCoro(&watch, &PromptWatch::completed, timing.prompt);
    // Nobody answered in time. The window stays: whoever sees it may still unlock the keyring,
    // and the next write finds it unlocked. (Dismissing an unlock prompt that is being shown
    // brings GNOME Keyring 42 down.)
    if (!watch.dismissed().has_value())
        co_return TokenStore::Result{Kind::PromptUnanswered, {}};
    if (*watch.dismissed())
        co_return TokenStore::Result{Kind::Denied, QStringLiteral("the keyring stayed locked")};
    co_return std::nullopt;
}

// Whether a write can go ahead without the keyring asking anyone for anything: nothing when it can
// (or when no Secret Service runs, so QtKeychain finds the desktop's store itself), else why not.
// A locked login keyring is asked to unlock.
QCoro::Task<std::optional<TokenStore::Result>> readyToStore(TokenStore::Timing timing)
{
    if (!QDBusConnection::sessionBus().isConnected())
        co_return std::nullopt;
    QDBusMessage readAlias = QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kServiceInterface, QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusMessage alias = co_await ask(readAlias, timing.answer);
    if (noAnswer(alias))
        co_return TokenStore::Result{Kind::NoAnswer, {}};
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        co_return std::nullopt; // no Secret Service running, or one that has no aliases
    const QString collection = alias.arguments().constFirst().value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == kNoObject)
        co_return TokenStore::Result{Kind::NoLoginKeyring, {}};

    QDBusMessage readLocked = QDBusMessage::createMethodCall(alias.service(), collection,
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("Get"));
    readLocked << kCollectionInterface << QStringLiteral("Locked");
    const QDBusMessage locked = co_await ask(readLocked, timing.answer);
    if (noAnswer(locked))
        co_return TokenStore::Result{Kind::NoAnswer, {}};
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty()
        || !locked.arguments().constFirst().value<QDBusVariant>().variant().toBool())
        co_return std::nullopt;

    QDBusMessage unlock = QDBusMessage::createMethodCall(alias.service(), kSecretsPath, kServiceInterface, QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
    const QDBusMessage unlocking = co_await ask(unlock, timing.answer);
    if (noAnswer(unlocking))
        co_return TokenStore::Result{Kind::NoAnswer, {}};
    if (unlocking.type() != QDBusMessage::ReplyMessage || unlocking.arguments().size() < 2)
        co_return TokenStore::Result{Kind::Failed, unlocking.errorMessage()};
    const QString prompt = unlocking.arguments().at(1).value<QDBusObjectPath>().path();
    if (prompt.isEmpty() || prompt == kNoObject)
        co_return std::nullopt; // unlocked without asking
    co_return co_await answerPrompt(unlocking.service(), prompt, timing);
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
    case Kind::NoAnswer:
        return QStringLiteral("The keyring didn’t answer, so Corvel couldn’t save this hub’s access. Check that the "
                              "desktop’s keyring is running and its login keyring is unlocked, then try again.");
    case Kind::NoLoginKeyring:
        return QStringLiteral("Corvel couldn’t save this hub’s access because the keyring has no login keyring yet. "
                              "Create the login keyring in the desktop’s keyring app (such as Passwords and Keys), "
                              "then try again.");
    case Kind::PromptUnanswered:
        return QStringLiteral("The login keyring is locked, so Corvel couldn’t save this hub’s access. Unlock it — in "
                              "the keyring’s password window, or in the desktop’s keyring app (such as Passwords and "
                              "Keys) — then try again.");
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
    const QString service = m_service;
    const Timing timing = m_timing;
    if (const std::optional<Result> notReady = co_await readyToStore(timing)) {
        qCWarning(lcTokens) << "could not save the token of hub" << hubID << ": the keyring is not ready"
                            << int(notReady->kind) << notReady->detail;
        co_return *notReady;
    }
    auto job = makeJob<QKeychain::WritePasswordJob>(service, hubID);
    job->setTextData(token); // stored as the UTF-8 text itself, readable by any Secret Service tool
    if (!co_await runJob(job.get(), timing.answer)) {
        qCWarning(lcTokens) << "could not save the token of hub" << hubID << ": the keyring did not answer";
        keepUntilFinished(std::move(job));
        co_return Result{Result::Kind::NoAnswer, {}};
    }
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

#include "tokenstore.moc"
