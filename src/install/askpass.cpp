/*
 * Hands one password to one local client through a socket in a freshly made folder. open does the
 * checks that leave nothing to clean up first, then makes the folder, the token and the server,
 * and starts listening. environment gives the caller the variables that tell the helper where to
 * connect and which token to send. onNewConnection compares a client's first line with that token,
 * writes the password and closes the listener. The object must outlive the helper's exchange,
 * because destroying it removes the folder and the open connections.
 */
#include "install/askpass.h"

#include "install/logging.h"
#include "install/shellrunner.h"
#include "platform/constanttime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <stdlib.h>

namespace Askpass {

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-askpass");
}

} // namespace Askpass

namespace {

constexpr qsizetype kMaxRequest = 256;

} // namespace

std::unique_ptr<AskpassServer> AskpassServer::open(const QString &password, const QString &helper, QString *error)
{
    const QString helperProgram = helper.isEmpty() ? Askpass::helperPath() : helper;
    const auto fail = [error](const QString &sentence) {
        if (error)
            *error = sentence;
        return std::unique_ptr<AskpassServer>();
    };
    if (!ShellRunner::isExecutableFile(helperProgram))
        return fail(QStringLiteral("Corvel's password helper is missing from its installation, so it can't sign in with a password. Reinstall Corvel, or sign in with an SSH key."));

    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return fail(QStringLiteral("Corvel couldn't find a private folder on this computer to hand the password to ssh."));
    // mkdtemp makes the folder private (0700) in the same step that names it. The names are short
    // because a local socket's whole path must fit in kMaxSocketPath bytes.
    QByteArray pattern = QFile::encodeName(runtime + QLatin1Char('/') + QLatin1String(Askpass::kFolderPrefix))
        + QByteArrayLiteral("XXXXXX");
    // Counts the path before anything is created: folder pattern, a slash and the socket name,
    // where sizeof includes the closing zero byte that is taken off again. For "/run/user/1000"
    // that is 14 + 1 + 15 + 6 = 36 for the pattern, plus 1 + 6, so 43 bytes. A runtime path of 75
    // bytes just reaches the limit of 104.
    if (pattern.size() + 1 + qsizetype(sizeof(Askpass::kSocketName) - 1) > Askpass::kMaxSocketPath)
        return fail(QStringLiteral("Corvel couldn't hand the password to ssh: the path of its private folder "
                                   "“%1” is too long for a local socket. Set XDG_RUNTIME_DIR to a shorter "
                                   "folder, or sign in with an SSH key.")
                        .arg(runtime));
    if (!::mkdtemp(pattern.data()))
        return fail(QStringLiteral("Corvel couldn't prepare the password hand-over for ssh in “%1”.").arg(runtime));
    // mkdtemp has replaced the six X characters in place, so pattern now holds the real folder
    // name.
    const QString folder = QFile::decodeName(pattern);

    QByteArray token(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(token.begin(), token.end());
    // The 32 random bytes become 64 hexadecimal characters, which contain no line break and so fit
    // the one-line request. From here the server owns the folder: if listening fails, returning
    // destroys it and its destructor removes the folder.
    std::unique_ptr<AskpassServer> server(new AskpassServer(password, helperProgram, folder, token.toHex()));
    // Takes effect only when set before listen, which creates the socket with these permissions.
    server->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->m_server->listen(server->socketPath())) {
        qCWarning(lcInstall) << "askpass socket failed:" << server->m_server->errorString();
        return fail(QStringLiteral("Corvel couldn't prepare the password hand-over for ssh in “%1”.").arg(runtime));
    }
    return server;
}

AskpassServer::AskpassServer(QString password, QString helper, QString folder, QByteArray token)
    : m_password(std::move(password))
    , m_helper(std::move(helper))
    , m_folder(std::move(folder))
    , m_token(std::move(token))
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &AskpassServer::onNewConnection);
}

AskpassServer::~AskpassServer()
{
    m_server->close();
    QDir(m_folder).removeRecursively();
    m_password.fill(QChar(0));
    m_token.fill(0);
}

QString AskpassServer::socketPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(Askpass::kSocketName);
}

QMap<QString, QString> AskpassServer::environment() const
{
    return {
        {QStringLiteral("SSH_ASKPASS"), m_helper},
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force")},
        {QLatin1String(Askpass::kSocketVariable), socketPath()},
        {QLatin1String(Askpass::kTokenVariable), QString::fromLatin1(m_token)},
    };
}

void AskpassServer::onNewConnection()
{
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // readyRead can arrive with half a line; the handler then returns and waits for the
            // rest. A valid request is 65 bytes with its line break, so a client that exceeds the
            // limit is cut off instead of being buffered further.
            if (socket->bytesAvailable() > kMaxRequest || !socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest)
                    socket->abort();
                return;
            }
            const QByteArray presented = socket->readLine().trimmed();
            // Closing the listener does not end connections accepted earlier, so m_answered turns
            // away a second client that was already connected, even with the right token.
            if (m_answered || !equalInConstantTime(presented, m_token)) {
                qCWarning(lcInstall) << "askpass request refused";
                socket->abort();
                return;
            }
            m_answered = true;
            socket->write(m_password.toUtf8());
            // Closes only after the pending bytes are written, whereas abort would discard the
            // password still in the buffer.
            socket->disconnectFromServer();
            // One answer per run: nobody else can connect from now on.
            m_server->close();
        });
    }
}
