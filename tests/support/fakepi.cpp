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

// removeStaleUsers spells this prefix out again in its pattern. Changing one without the other
// would leave the accounts of crashed runs behind.
const QString kUserPrefix = QStringLiteral("cvpi");
const QString kSudoersPrefix = QStringLiteral("/etc/sudoers.d/corvel-fakepi-");

bool runToolOnce(const QString &program, const QStringList &arguments, QString *error, const QByteArray &input);

// Runs a system tool to completion; false, with its output in *error, on failure.
// The account tools refuse to work while another process holds the password
// file's lock (parallel test runs): those are tried again.
bool runTool(const QString &program, const QStringList &arguments, QString *error, const QByteArray &input = {})
{
    QString failure;
    // The pauses add up to five seconds at most, on top of the time the tool itself takes. A
    // failure whose text does not mention a lock ends the loop at once, and the caller gets the
    // text of the last attempt.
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
    // Input goes through the standard input, so a password given this way does not show in the
    // process list.
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the tool its end of input. Without it, one that reads to the end,
    // such as chpasswd, would sit there until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // The second wait collects the killed child before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        if (error)
            *error = program + QStringLiteral(" did not finish");
        return false;
    }
    // A crash has no meaningful exit code, so the way the process ended is checked first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromUtf8(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// Replaces the whole file. An empty text succeeds too, since write() then returns 0 and leaves an
// empty file; setUp makes the known-hosts file this way.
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

// Makes one shell word of a value. Inside single quotes just the quote itself needs care: it
// closes the string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
QString shellQuoted(const QString &value)
{
    QString inner = value;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Asks the kernel for a port by binding port 0 and lets it go again on return. Another process may
// take it before sshd does, which is why addPi tries several times. Returns 0 when the address
// cannot be bound.
quint16 freePort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// ---- FakePi ----

FakePi::FakePi(QString address, quint16 port, QString folder, QStringList users, QString sudoRules, QString caFile)
    : m_address(std::move(address))
    , m_port(port)
    , m_folder(std::move(folder))
    , m_users(std::move(users))
    , m_sudoRules(std::move(sudoRules))
    , m_caFile(std::move(caFile))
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

// The last arg() call fills %3 and %4 together, so a percent sign in the folder's path is not
// taken for a placeholder. UsePAM no is tied to the "*" password that createUser gives the key
// account. MaxStartups lets 64 connections wait for their login before sshd starts to drop new
// ones, which leaves room for parallel tests.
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
    // ssh-keygen asks before it overwrites a key, and nobody is there to answer, so the old pair
    // has to go first. restartWithNewHostKey depends on this.
    QFile::remove(key);
    QFile::remove(key + QStringLiteral(".pub"));
    return runTool(QStringLiteral("/usr/bin/ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                    QStringLiteral("-f"), key},
                   error);
}

// Needs the files of writeConfig, makeHostKey and writeMachine in the folder, since the script
// mounts and reads them. Calling it on a running Pi changes nothing and succeeds.
bool FakePi::start(QString *error)
{
    if (isRunning())
        return true;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The server dies with the test process, even when that one crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The Pi's own machine: overlays keep the host's /var/lib, /var/log and /dev
    // untouched, private folders replace the sudo rules and /usr/local/bin, and the
    // real system tools give way to the stand-ins.
    const QString script = QStringLiteral(
        "set -e\n"
        "P=$3\n"
        "mount -t tmpfs -o mode=755 none /run\n"
        "mkdir -m 755 /run/sshd\n"
        "for d in usr/bin var/lib var/log dev; do\n"
        "  o=\"$P/overlay/$(echo \"$d\" | tr / -)\"\n"
        "  mkdir -p \"$o/upper\" \"$o/work\"\n"
        "  mount -t overlay overlay -o \"lowerdir=/$d,upperdir=$o/upper,workdir=$o/work\" \"/$d\"\n"
        "done\n"
        "rm -f /usr/bin/systemctl /usr/bin/systemd-run /usr/bin/journalctl /usr/bin/udevadm\n"
        "mount --bind \"$P/sudoers.d\" /etc/sudoers.d\n"
        "mount --bind \"$P/local-bin\" /usr/local/bin\n"
        "if [ -s \"$P/ca.pem\" ]; then mount --bind \"$P/ca.pem\" /etc/ssl/certs/ca-certificates.crt; fi\n"
        "exec /usr/sbin/sshd -D -f \"$1\" -E \"$2\"\n");
    // The words after the script are $0 (sh), $1 (the configuration), $2 (the log) and $3 (the
    // folder). unshare runs sh in its own place and the script ends in exec, so the process id
    // held here becomes that of sshd: terminate() reaches the server and runAsRoot can enter its
    // namespace. Private propagation keeps the mounts out of the host's view. The overlays' upper
    // folders lie in the Pi's folder, so what was changed there is still present after a stop and
    // a new start, while /run begins empty.
    m_process->start(QStringLiteral("unshare"),
                     {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                      QStringLiteral("-c"), script, QStringLiteral("sh"), m_folder + QStringLiteral("/sshd_config"),
                      m_folder + QStringLiteral("/sshd.log"), m_folder});
    // This tells no more than that unshare was launched. The mounts and sshd come later, hence the
    // probing below.
    if (!m_process->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("unshare: ") + m_process->errorString();
        return false;
    }
    // Ready when the port accepts connections.
    QDeadlineTimer deadline(15000);
    // A script that fails under set -e, or an sshd that cannot bind its port, ends the process;
    // checking its state gives up at once instead of waiting out the 15 seconds.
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
    // Read before stop(), which destroys the process object and its output with it. The server's
    // log is a file and can still be read afterwards.
    const QString output = QString::fromUtf8(m_process->readAll());
    stop();
    if (error)
        *error = QStringLiteral("sshd on %1:%2 did not come up: %3 %4").arg(m_address).arg(m_port).arg(output, log());
    return false;
}

// Does nothing on a Pi that is not started, so it can be called twice. Units go first: each runs
// in a session of its own and would outlive sshd. The server gets five seconds to end after
// SIGTERM before it is killed.
void FakePi::stop()
{
    if (!m_process)
        return;
    stopUnits();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}


namespace {

QString standIn(const QString &control, const QString &body)
{
    return QStringLiteral("#!/bin/bash\nCONTROL=%1\n").arg(shellQuoted(control)) + body;
}

// Options are read up to the first word without a leading "--"; the rest is the command. With
// "--unit=hub --collect sh run.sh", hub is the unit and "sh run.sh" its command. Four files hold a
// unit's state: .pid, .description, .command and, once it has ended, .exit. The old .exit is
// removed before a new start, and the new one is renamed into place, so a reader never meets a
// half-written status. setsid makes the recorded process the leader of its group, which stopUnits
// relies on. A zombie does not count as running.
const char *kSystemdRun = R"SH(# Stand-in for systemd-run: the command runs in the background as its own session.
UNIT=
DESCRIPTION=
while [ $# -gt 0 ]; do
  case "$1" in
    --unit=*) UNIT=${1#--unit=} ;;
    --description=*) DESCRIPTION=${1#--description=} ;;
    --*) ;;
    *) break ;;
  esac
  shift
done
[ -n "$UNIT" ] || UNIT=run-standin
U="$CONTROL/units/$UNIT"
mkdir -p "$CONTROL/units"
if [ -f "$U.pid" ] && [ ! -f "$U.exit" ] && grep -qs '^State:[[:space:]]*[^Z]' "/proc/$(cat "$U.pid")/status"; then
  echo "Failed to start transient service unit: Unit $UNIT.service already exists." >&2
  exit 1
fi
rm -f "$U.exit"
printf '%s\n' "$DESCRIPTION" > "$U.description"
printf '%s\n' "$*" > "$U.command"
setsid bash -c '"$@"; echo $? > "$0.exit.tmp"; mv "$0.exit.tmp" "$0.exit"' "$U" "$@" </dev/null >/dev/null 2>&1 &
echo $! > "$U.pid"
echo "Running as unit: $UNIT.service" >&2
)SH";

// A unit is active while it has a .pid, no .exit and a live process; a non-zero .exit makes it
// failed, and otherwise it is inactive. A planted control/is-active overrides this for all units
// with its first line. reset-failed writes 0 over a failed status, which turns it inactive.
// restart hands the recorded command to the systemd-run beside it; the command was stored as one
// flat line and is split at blanks again, so its arguments must not contain any. Subcommands not
// listed succeed silently.
const char *kSystemctl = R"SH(# Stand-in for systemctl, answering from the systemd-run stand-in's records.
unit_state() {
  U="$CONTROL/units/${1%.service}"
  if [ -f "$U.pid" ] && [ ! -f "$U.exit" ] && grep -qs '^State:[[:space:]]*[^Z]' "/proc/$(cat "$U.pid")/status"; then
    echo active
  elif [ -f "$U.exit" ] && [ "$(cat "$U.exit")" != 0 ]; then echo failed
  else echo inactive; fi
}
case "$1" in
  is-active)
    if [ -f "$CONTROL/is-active" ]; then STATE=$(head -n 1 "$CONTROL/is-active"); else STATE=$(unit_state "$2"); fi
    echo "$STATE"
    [ "$STATE" = active ] ;;
  reset-failed)
    U="$CONTROL/units/${2%.service}"
    if [ -f "$U.exit" ] && [ "$(cat "$U.exit")" != 0 ]; then echo 0 > "$U.exit"; fi
    exit 0 ;;
  restart)
    N=${2%.service}
    U="$CONTROL/units/$N"
    if [ ! -f "$U.command" ]; then echo "Failed to restart $N.service: Unit $N.service not found." >&2; exit 5; fi
    exec "$(dirname "$0")/systemd-run" --unit="$N" --description="$(cat "$U.description" 2>/dev/null)" $(cat "$U.command") ;;
  get-default) echo multi-user.target ;;
  *) exit 0 ;;
esac
)SH";

// Prints the planted control/journal whatever the arguments are. Without that file the output is
// empty and the call still succeeds.
const char *kJournalctl = R"SH(# Stand-in for journalctl.
cat "$CONTROL/journal" 2>/dev/null
exit 0
)SH";

// Slashes in the device's name become underscores to make a file name: the answer for /dev/ttyUSB0
// is read from control/udev/_dev_ttyUSB0. An unknown device gives no output and no error.
const char *kUdevadm = R"SH(# Stand-in for udevadm info --query=property --name=PATH.
for a in "$@"; do
  case "$a" in
    --name=*) NAME=${a#--name=} ;;
  esac
done
[ -n "$NAME" ] && cat "$CONTROL/udev/$(printf '%s' "$NAME" | tr '/' '_')" 2>/dev/null
exit 0
)SH";

// A call is recorded before its subcommand is checked, so a test also finds the refused ones,
// which exit with 2. With a file claim and a claim.exit holding 3, "claim" prints the first and
// exits with 3; a claim.sh would win over both.
const char *kHubctl = R"SH(# Stand-in for the hub's control command. Every call is recorded in hubctl/calls
# (the subcommand and its arguments, one line); the subcommand prints the file
# hubctl/<subcommand> when there is one and exits with the number in
# hubctl/<subcommand>.exit (0 when there is none). A file hubctl/<subcommand>.sh
# is run with sh in their place (output that streams with pauses), its status kept.
mkdir -p "$CONTROL/hubctl"
printf '%s\n' "$*" >> "$CONTROL/hubctl/calls"
SUB=$1
case "$SUB" in
  claim|pairing-code|status|update) ;;
  *) echo "vantory-hubctl: unknown command $SUB" >&2; exit 2 ;;
esac
if [ -f "$CONTROL/hubctl/$SUB.sh" ]; then sh "$CONTROL/hubctl/$SUB.sh"; exit $?; fi
[ -f "$CONTROL/hubctl/$SUB" ] && cat "$CONTROL/hubctl/$SUB"
if [ -f "$CONTROL/hubctl/$SUB.exit" ]; then exit "$(cat "$CONTROL/hubctl/$SUB.exit")"; fi
exit 0
)SH";

bool writeExecutable(const QString &path, const QString &text, QString *error)
{
    if (!writeText(path, text, error))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return true;
}

} // namespace

// Lays out in the Pi's folder what start() mounts over the system's places, so it has to run
// before it. It can run again in the same folder, as addPi does on a new attempt.
bool FakePi::writeMachine(QString *error) const
{
    QDir folder(m_folder);
    for (const char *sub : {"sudoers.d", "local-bin", "control", "control/units", "control/udev", "control/hubctl"})
        folder.mkpath(QString::fromLatin1(sub));
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const char *sub : {"local-bin", "control", "control/units", "control/udev", "control/hubctl"})
        QFile::setPermissions(m_folder + QLatin1Char('/') + QString::fromLatin1(sub), open);
    QFile::setPermissions(m_folder + QStringLiteral("/sudoers.d"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // Read before the rules an install adds (sudo keeps the last match), as the
    // system's own rule in /etc/sudoers is on a Pi.
    const QString rules = m_folder + QStringLiteral("/sudoers.d/00-corvel-fakepi");
    if (!writeText(rules, m_sudoRules, error))
        return false;
    // Mode 0440 is the one sudo expects of a rules file.
    QFile::setPermissions(rules, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString control = controlPath();
    const QString bin = m_folder + QStringLiteral("/local-bin/");
    // The chain stops at the first script that cannot be written, so the error names that one.
    if (!writeExecutable(bin + QStringLiteral("systemd-run"), standIn(control, QString::fromUtf8(kSystemdRun)), error)
        || !writeExecutable(bin + QStringLiteral("systemctl"), standIn(control, QString::fromUtf8(kSystemctl)), error)
        || !writeExecutable(bin + QStringLiteral("journalctl"), standIn(control, QString::fromUtf8(kJournalctl)), error)
        || !writeExecutable(bin + QStringLiteral("udevadm"), standIn(control, QString::fromUtf8(kUdevadm)), error)
        || !writeExecutable(bin + QStringLiteral("vantory-hubctl"), standIn(control, QString::fromUtf8(kHubctl)), error))
        return false;
    // QFile::copy does not overwrite, so an earlier copy is removed first. With no CA given the
    // file stays absent and the start script leaves the system's certificates in place.
    QFile::remove(m_folder + QStringLiteral("/ca.pem"));
    if (!m_caFile.isEmpty() && !QFile::copy(m_caFile, m_folder + QStringLiteral("/ca.pem"))) {
        if (error)
            *error = QStringLiteral("cannot copy the CA ") + m_caFile;
        return false;
    }
    return true;
}

QString FakePi::controlPath(const QString &name) const
{
    return m_folder + QStringLiteral("/control") + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
}

// Also takes effect on a running Pi, because /usr/local/bin there is this same folder, mounted.
// False when there is no such command.
bool FakePi::removeCommand(const QString &name) const
{
    return QFile::remove(m_folder + QStringLiteral("/local-bin/") + name);
}

// Joins the mount namespace of the running sshd and runs the script with sh there. Just the mounts
// are the Pi's; processes and network are the host's. The output holds both channels and is filled
// in on failure too, but left alone when the Pi is not running.
bool FakePi::runAsRoot(const QString &script, QString *output) const
{
    if (!isRunning())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("nsenter"), {QStringLiteral("-t"), QString::number(m_process->processId()),
                                              QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"),
                                              QStringLiteral("-c"), script});
    const bool ran = process.waitForStarted(10000) && process.waitForFinished(60000);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// For text: the content passes through a QString, so bytes that are not UTF-8 would not come back
// unchanged. An empty result can mean an empty file or a failed read.
QByteArray FakePi::readFile(const QString &piPath) const
{
    QString output;
    if (!runAsRoot(QStringLiteral("cat -- ") + shellQuoted(piPath), &output))
        return {};
    return output.toUtf8();
}

bool FakePi::writeFile(const QString &piPath, const QByteArray &bytes, const QString &mode) const
{
    // Through a file of the lab: the bytes never pass a command line.
    const QString staging = m_folder + QStringLiteral("/staging");
    // One staging file serves all calls on a Pi, so two writes must not overlap.
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the bytes; the shell below would otherwise copy a file that is still
    // incomplete.
    file.close();
    // Missing parent folders are made. The mode goes in unquoted, so it must be a plain chmod mode
    // such as 644. The three values are filled in by one call, which leaves a percent sign in a
    // path untouched.
    return runAsRoot(QStringLiteral("mkdir -p \"$(dirname -- %1)\" && cat %2 > %1 && chmod %3 %1")
                         .arg(shellQuoted(piPath), shellQuoted(staging), mode));
}

int FakePi::waitForUnitEnd(const QString &unit, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    const QString exitFile = controlPath(QStringLiteral("units/") + unit + QStringLiteral(".exit"));
    for (;;) {
        QFile file(exitFile);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const int status = file.readAll().trimmed().toInt(&ok);
            if (ok)
                return status;
        }
        // Tested after the file, so even a timeout of 0 looks once.
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(50);
    }
}

void FakePi::stopUnits() const
{
    QDir units(controlPath(QStringLiteral("units")));
    const QStringList pids = units.entryList({QStringLiteral("*.pid")}, QDir::Files);
    for (const QString &name : pids) {
        QFile file(units.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
        // Text that is no number gives 0, and kill() takes 0 for the caller's own group and -1 for
        // all processes it may signal. The limit keeps both from happening.
        if (pid > 1) {
            ::kill(-pid, SIGTERM); // the unit's whole session
            ::kill(pid, SIGTERM);
        }
    }
}

// Address, port and accounts stay the same, so to a client that knew the Pi just the key has
// changed.
bool FakePi::restartWithNewHostKey(QString *error)
{
    stop();
    return makeHostKey(error) && start(error);
}

// ---- FakePiLab ----

FakePiLab::FakePiLab()
{
    // Counts the labs of this process, so that their accounts and addresses differ although they
    // share a process id.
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

// Gives the first tool that is missing, or an empty string when all are there. The paths are
// absolute, so the PATH of the test run does not matter.
QString FakePiLab::missingTool()
{
    for (const char *tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/bin/unshare",
                             "/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/chpasswd", "/usr/sbin/usermod",
                             "/usr/bin/nsenter", "/usr/bin/sudo", "/usr/sbin/visudo"}) {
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
        // For cvpi4242x0pw the folder /proc/4242 is looked up. While a process with that number
        // exists the account is kept, so labs of parallel runs are not touched.
        if (!match.hasMatch() || QFileInfo::exists(QStringLiteral("/proc/") + match.captured(1)))
            continue;
        // The result is ignored: an account that cannot be deleted now must not stop a new lab.
        runTool(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-f"), QStringLiteral("-r"), name}, nullptr);
        QFile::remove(kSudoersPrefix + name);
    }
}

// On failure, what was already made stays recorded, and tearDown removes it.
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
    // The order matters: addPi takes the account at index 0 as the one whose sudo asks for a
    // password and the one at index 2 as the one whose sudo does not. Process 4242 and lab 0 give
    // cvpi4242x0pw, cvpi4242x0key and cvpi4242x0sudo, the form removeStaleUsers looks for.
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
    // Recorded as soon as the account exists and before its password is set, so tearDown deletes
    // it even when the next step fails.
    m_users.append(FakePiUser{name, password, home});
    if (password.isEmpty()) {
        // "*" rather than the locked "!": without PAM, sshd refuses locked accounts
        // even for keys, and a Pi's key-only account is not locked.
        if (!runTool(QStringLiteral("/usr/sbin/usermod"), {QStringLiteral("-p"), QStringLiteral("*"), name}, error))
            return false;
    } else if (!runTool(QStringLiteral("/usr/sbin/chpasswd"), {}, error, (name + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8())) {
        return false;
    }
    Q_UNUSED(sudo); // the rules live in each Pi's own /etc/sudoers.d (sudoRules())
    return true;
}

QString FakePiLab::nextAddress()
{
    // 127.0.<from the pid>.<per Pi>: distinct from the labs of other test processes.
    const int third = 1 + (static_cast<int>(::getpid()) + m_labIndex * 37) % 250;
    // Process 4242 gives 243 in lab 0 and 30 in lab 1. The last number goes up with each call, and
    // closed hosts draw from the same row as Pis, so a lab does not hand out an address twice.
    return QStringLiteral("127.0.%1.%2").arg(third).arg(m_nextHost++);
}

// Needs setUp first. The lab keeps ownership of the Pi it returns and deletes it in tearDown, so
// the caller must not.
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
    // Each attempt takes a new port and writes the Pi's files again. A failed attempt leaves its
    // reason in *error even if a later one succeeds, so the text counts only when null is
    // returned.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort(address);
        if (port == 0)
            continue;
        // The password account's sudo asks for its password; the sudo account's does not.
        const QString rules = m_users.at(0).name + QStringLiteral(" ALL=(ALL) ALL\n") + m_users.at(2).name
            + QStringLiteral(" ALL=(ALL) NOPASSWD: ALL\n");
        auto *pi = new FakePi(address, port, folder, names, rules, m_caFile);
        QString failure;
        if (pi->writeConfig(&failure) && pi->makeHostKey(&failure) && pi->writeMachine(&failure)
            && pi->start(&failure)) {
            // Added before the client's configuration is written, because that is built from this
            // list and would otherwise lack the new host.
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

// Gives an address with a port that was free a moment ago and that the lab starts no server on,
// for connections that should be refused.
QString FakePiLab::closedHost()
{
    const QString address = nextAddress();
    m_closed.append({address, freePort(address)});
    writeClientConfig(nullptr);
    return address;
}

// Gives 0 for an address that did not come from closedHost.
quint16 FakePiLab::closedPort(const QString &address) const
{
    for (const auto &[closed, port] : m_closed) {
        if (closed == address)
            return port;
    }
    return 0;
}

// The entry has no HostName, so ssh resolves the name itself, and it must lead to the Pi's
// address, where sshd listens. The host key is kept under this name, apart from the one kept under
// the address.
bool FakePiLab::addHostName(const FakePi *pi, const QString &name, QString *error)
{
    m_names.append({name, pi->port()});
    return writeClientConfig(error);
}

// Builds the whole file anew from the Pis, closed hosts and names, so each change to those lists
// has to be followed by a call.
bool FakePiLab::writeClientConfig(QString *error) const
{
    QString config = QStringLiteral(
        "Host *\n"
        "    IdentitiesOnly yes\n"
        "    GlobalKnownHostsFile /dev/null\n"
        "    CheckHostIP no\n"
        "    UpdateHostKeys no\n");
    const auto add = [&config](const QString &address, quint16 port) {
        // Without the alias ssh would file the key of a port other than 22 as [address]:port; with
        // it, the plain address is used.
        config += QStringLiteral("Host %1\n    Port %2\n    HostKeyAlias %1\n").arg(address).arg(port);
    };
    for (const FakePi *pi : m_pis)
        add(pi->address(), pi->port());
    for (const auto &[address, port] : m_closed)
        add(address, port);
    for (const auto &[name, port] : m_names)
        add(name, port);
    return writeText(clientConfigPath(), config, error);
}

bool FakePiLab::authorizeKey(const FakePiUser &user, const QString &publicKeyLine, QString *error)
{
    const QString sshDir = user.home + QStringLiteral("/.ssh");
    QDir().mkpath(sshDir);
    QFile keys(sshDir + QStringLiteral("/authorized_keys"));
    // Appending keeps the keys authorised earlier. Trimming and adding one newline puts each key
    // on a line of its own.
    if (!keys.open(QIODevice::Append) || keys.write((publicKeyLine.trimmed() + QLatin1Char('\n')).toUtf8()) < 0) {
        if (error)
            *error = QStringLiteral("cannot write ") + keys.fileName();
        return false;
    }
    keys.close();
    // sshd refuses keys from a folder or file that others can write to, hence 0700 here and 0600
    // for the file.
    QFile::setPermissions(sshDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(keys.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The folder and file were made by root, so they are handed to the account. This counts on a
    // group with the account's name.
    return runTool(QStringLiteral("chown"), {QStringLiteral("-R"), user.name + QLatin1Char(':') + user.name, sshDir}, error);
}

QByteArray FakePiLab::testInstallerScript(int exitCode)
{
    QByteArray script = "#!/bin/bash\n"
                        "# Test stand-in for the hub installer.\n"
                        "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                        "echo \"test installer — running as $(id -un)\"\n"
                        "for step in system runtime download zigbee start autostart health; do\n"
                        "  echo \"@@STEP:$step@@\"\n"
                        "  echo \"working on $step\"\n";
    // The check goes inside the loop, before its "done". With 7, the script runs system and
    // runtime, announces download, prints the error and exits with 7; the board, pairing and done
    // lines are not reached. With 0 it runs to its end.
    if (exitCode != 0)
        script += "  if [ \"$step\" = download ]; then echo '@@ERROR:The hub download failed — test@@'; exit "
            + QByteArray::number(exitCode) + "; fi\n";
    script += "done\n"
              "echo '@@BOARD:Fake Pi 4 Model B@@'\n"
              "echo '@@PAIRING:4321-8765@@'\n"
              "echo '@@DONE@@'\n"
              "exit 0\n";
    return script;
}

// The servers and their units stop before the accounts they use are deleted, and the folder goes
// last because the homes lie in it. The lists are emptied on the way, so a second call, as from
// the destructor, finds nothing to do.
void FakePiLab::tearDown()
{
    for (FakePi *pi : std::as_const(m_pis)) {
        pi->stop();
        delete pi;
    }
    m_pis.clear();
    m_closed.clear();
    m_names.clear();
    for (const FakePiUser &user : std::as_const(m_users))
        runTool(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-f"), QStringLiteral("-r"), user.name}, nullptr);
    m_users.clear();
    m_dir.reset();
}
