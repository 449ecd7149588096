#include "fakepi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kUserPrefix = QStringLiteral("cvpi");
const QString kSudoersPrefix = QStringLiteral("/etc/sudoers.d/corvel-fakepi-");

bool runToolOnce(const QString &program, const QStringList &arguments, QString *error, const QByteArray &input);

// Runs a system tool to completion; false, with its output in *error, on failure.
// The account tools refuse to work while another process holds the password
// file's lock (parallel test runs): those are tried again.
bool runTool(const QString &program, const QStringList &arguments, QString *error, const QByteArray &input = {})
{
    QString failure;
    for (int attempt = 0; attempt < 20; ++attempt) {
        failure.clear();
        if (runToolOnce(program, arguments, &failure, input))
            return true;
        if (!failure.contains(QStringLiteral("lock"), Qt::CaseInsensitive))
            break;
        QThread::msleep(250);
    }
    if (error)
        *error = failure;
    return false;
}

bool runToolOnce(const QString &program, const QStringList &arguments, QString *error, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (error)
            *error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        if (error)
            *error = program + QStringLiteral(" did not finish");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromUtf8(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool writeText(const QString &path, const QString &text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

quint16 freePort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// ---- FakePi ----

FakePi::FakePi(QString address, quint16 port, QString folder, QStringList users)
    : m_address(std::move(address))
    , m_port(port)
    , m_folder(std::move(folder))
    , m_users(std::move(users))
{
}

bool FakePi::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString FakePi::log() const
{
    QFile file(m_folder + QStringLiteral("/sshd.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool FakePi::writeConfig(QString *error) const
{
    const QString config = QStringLiteral(
        "ListenAddress %1:%2\n"
        "HostKey %3/ssh_host_ed25519_key\n"
        "PidFile %3/sshd.pid\n"
        "UsePAM no\n"
        "PasswordAuthentication yes\n"
        "KbdInteractiveAuthentication no\n"
        "PubkeyAuthentication yes\n"
        "PermitRootLogin no\n"
        "AuthorizedKeysFile .ssh/authorized_keys\n"
        "AllowUsers %4\n"
        "PrintMotd no\n"
        "PrintLastLog no\n"
        "MaxStartups 64:30:128\n"
        "LogLevel VERBOSE\n")
                               .arg(m_address)
                               .arg(m_port)
                               .arg(m_folder, m_users.join(QLatin1Char(' ')));
    return writeText(m_folder + QStringLiteral("/sshd_config"), config, error);
}

bool FakePi::makeHostKey(QString *error) const
{
    const QString key = m_folder + QStringLiteral("/ssh_host_ed25519_key");
    QFile::remove(key);
    QFile::remove(key + QStringLiteral(".pub"));
    return runTool(QStringLiteral("/usr/bin/ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                    QStringLiteral("-f"), key},
                   error);
}

bool FakePi::start(QString *error)
{
    if (isRunning())
        return true;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The server dies with the test process, even when that one crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    const QString script = QStringLiteral(
        "mount -t tmpfs -o mode=755 none /run && mkdir -m 755 /run/sshd && exec /usr/sbin/sshd -D -f \"$1\" -E \"$2\"");
    m_process->start(QStringLiteral("unshare"),
                     {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                      QStringLiteral("-c"), script, QStringLiteral("sh"), m_folder + QStringLiteral("/sshd_config"),
                      m_folder + QStringLiteral("/sshd.log")});
    if (!m_process->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("unshare: ") + m_process->errorString();
        return false;
    }
    // Ready when the port accepts connections.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(m_address), m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    const QString output = QString::fromUtf8(m_process->readAll());
    stop();
    if (error)
        *error = QStringLiteral("sshd on %1:%2 did not come up: %3 %4").arg(m_address).arg(m_port).arg(output, log());
    return false;
}

void FakePi::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool FakePi::restartWithNewHostKey(QString *error)
{
    stop();
    return makeHostKey(error) && start(error);
}

// ---- FakePiLab ----

FakePiLab::FakePiLab()
{
    static int labs = 0;
    m_labIndex = labs++;
}

FakePiLab::~FakePiLab()
{
    tearDown();
}

QString FakePiLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("the fake Pis need root (unshare, useradd); run the tests as root");
    return {};
}

QString FakePiLab::missingTool()
{
    for (const char *tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/unshare",
                             "/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/chpasswd", "/usr/sbin/usermod"}) {
        if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
            return QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QString::fromLatin1(tool));
    }
    return {};
}

void FakePiLab::removeStaleUsers()
{
    // Accounts are named cvpi<pid>x<lab><role>; those of a process that is gone
    // were left by a run that crashed.
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression pattern(QStringLiteral("^cvpi(\\d+)x\\d+(pw|key|sudo)$"));
    const QList<QByteArray> lines = passwd.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line.left(line.indexOf(':')));
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || QFileInfo::exists(QStringLiteral("/proc/") + match.captured(1)))
            continue;
        runTool(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-f"), QStringLiteral("-r"), name}, nullptr);
        QFile::remove(kSudoersPrefix + name);
    }
}

bool FakePiLab::setUp(QString *error)
{
    // A missing tool fails the test: a missing install step must not pass as a skip.
    if (const QString missing = missingTool(); !missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    removeStaleUsers();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvel-fakepi-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot make the lab's folder");
        return false;
    }
    // The test accounts must reach their homes below this folder.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther);
    QDir(m_dir->path()).mkdir(QStringLiteral("home"));

    const QString stem = kUserPrefix + QString::number(::getpid()) + QLatin1Char('x') + QString::number(m_labIndex);
    // Passwords with the characters that break naive hand-overs.
    const auto password = [] {
        return QStringLiteral("pi pw'\"$`\\ ") + QString::number(QRandomGenerator::system()->generate64(), 36);
    };
    if (!createUser(stem + QStringLiteral("pw"), password(), false, error)
        || !createUser(stem + QStringLiteral("key"), QString(), false, error)
        || !createUser(stem + QStringLiteral("sudo"), password(), true, error))
        return false;
    if (!writeText(knownHostsPath(), QString(), error))
        return false;
    return writeClientConfig(error);
}

bool FakePiLab::createUser(const QString &name, const QString &password, bool sudo, QString *error)
{
    const QString home = m_dir->path() + QStringLiteral("/home/") + name;
    if (!runTool(QStringLiteral("/usr/sbin/useradd"),
                 {QStringLiteral("-m"), QStringLiteral("-d"), home, QStringLiteral("-s"), QStringLiteral("/bin/bash"), name},
                 error))
        return false;
    m_users.append(FakePiUser{name, password, home});
    if (password.isEmpty()) {
        // "*" rather than the locked "!": without PAM, sshd refuses locked accounts
        // even for keys, and a Pi's key-only account is not locked.
        if (!runTool(QStringLiteral("/usr/sbin/usermod"), {QStringLiteral("-p"), QStringLiteral("*"), name}, error))
            return false;
    } else if (!runTool(QStringLiteral("/usr/sbin/chpasswd"), {}, error, (name + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8())) {
        return false;
    }
    if (sudo) {
        const QString rule = kSudoersPrefix + name;
        m_sudoRules.append(rule);
        if (!writeText(rule, name + QStringLiteral(" ALL=(ALL) NOPASSWD: ALL\n"), error))
            return false;
        QFile::setPermissions(rule, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    return true;
}

QString FakePiLab::nextAddress()
{
    // 127.0.<from the pid>.<per Pi>: distinct from the labs of other test processes.
    const int third = 1 + (static_cast<int>(::getpid()) + m_labIndex * 37) % 250;
    return QStringLiteral("127.0.%1.%2").arg(third).arg(m_nextHost++);
}

FakePi *FakePiLab::addPi(QString *error)
{
    if (!m_dir) {
        if (error)
            *error = QStringLiteral("the lab is not set up");
        return nullptr;
    }
    const QString address = nextAddress();
    const QString folder = m_dir->path() + QStringLiteral("/pi-") + address;
    QDir().mkpath(folder);
    QStringList names;
    for (const FakePiUser &user : std::as_const(m_users))
        names << user.name;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort(address);
        if (port == 0)
            continue;
        auto *pi = new FakePi(address, port, folder, names);
        QString failure;
        if (pi->writeConfig(&failure) && pi->makeHostKey(&failure) && pi->start(&failure)) {
            m_pis.append(pi);
            if (!writeClientConfig(error))
                return nullptr;
            return pi;
        }
        delete pi;
        if (error)
            *error = failure;
    }
    return nullptr;
}

QString FakePiLab::closedHost()
{
    const QString address = nextAddress();
    m_closed.append({address, freePort(address)});
    writeClientConfig(nullptr);
    return address;
}

bool FakePiLab::writeClientConfig(QString *error) const
{
    QString config = QStringLiteral(
        "Host *\n"
        "    IdentitiesOnly yes\n"
        "    GlobalKnownHostsFile /dev/null\n"
        "    CheckHostIP no\n"
        "    UpdateHostKeys no\n");
    const auto add = [&config](const QString &address, quint16 port) {
        config += QStringLiteral("Host %1\n    Port %2\n    HostKeyAlias %1\n").arg(address).arg(port);
    };
    for (const FakePi *pi : m_pis)
        add(pi->address(), pi->port());
    for (const auto &[address, port] : m_closed)
        add(address, port);
    return writeText(clientConfigPath(), config, error);
}

void FakePiLab::applyClientEnvironment() const
{
    qputenv("CORVEL_SSH_CONFIG", clientConfigPath().toUtf8());
    qputenv("CORVEL_SSH_KNOWN_HOSTS", knownHostsPath().toUtf8());
}

bool FakePiLab::authorizeKey(const FakePiUser &user, const QString &publicKeyLine, QString *error)
{
    const QString sshDir = user.home + QStringLiteral("/.ssh");
    QDir().mkpath(sshDir);
    QFile keys(sshDir + QStringLiteral("/authorized_keys"));
    if (!keys.open(QIODevice::Append) || keys.write((publicKeyLine.trimmed() + QLatin1Char('\n')).toUtf8()) < 0) {
        if (error)
            *error = QStringLiteral("cannot write ") + keys.fileName();
        return false;
    }
    keys.close();
    QFile::setPermissions(sshDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(keys.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return runTool(QStringLiteral("chown"), {QStringLiteral("-R"), user.name + QLatin1Char(':') + user.name, sshDir}, error);
}

void FakePiLab::tearDown()
{
    for (FakePi *pi : std::as_const(m_pis)) {
        pi->stop();
        delete pi;
    }
    m_pis.clear();
    m_closed.clear();
    for (const FakePiUser &user : std::as_const(m_users))
        runTool(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-f"), QStringLiteral("-r"), user.name}, nullptr);
    m_users.clear();
    for (const QString &rule : std::as_const(m_sudoRules))
        QFile::remove(rule);
    m_sudoRules.clear();
    m_dir.reset();
}
