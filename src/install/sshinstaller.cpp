/*
 * Checks the target a user typed, turns it into ssh's argument list, and turns ssh's output back
 * into a sentence to show. The checks and messages are plain text functions, while everything that
 * runs a program is passed to SSHSession::system(). targetProblem() must have passed before
 * sshArguments(), which joins user and host without checking them again.
 */
#include "install/sshinstaller.h"

#include "install/corvelkey.h"
#include "install/remoteshell.h"
#include "platform/netnames.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <memory>

namespace SSHInstaller {

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

} // namespace

QString sshMissingMessage()
{
    return QStringLiteral("/usr/bin/ssh was not found on this computer.");
}

QString shellQuote(const QString &value)
{
    QString inner = value;
    // Inside single quotes a POSIX shell gives meaning only to the closing quote. Each quote in
    // the value therefore closes the text, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s', and an empty value becomes ''.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool isValidHost(const QString &host)
{
    return isValidHostName(host);
}

bool isValidUser(const QString &user)
{
    // The first character has its own class without "-", and up to 31 more may follow, which gives
    // the limit of 32. An empty name fails.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]{0,31}$"));
    return pattern.match(user).hasMatch();
}

// Reports only the first problem found, host before user. The empty cases come first because the
// later sentences quote the text that was entered.
QString targetProblem(const Target &target)
{
    if (target.host.isEmpty())
        return QStringLiteral("Enter the Pi's address — a name such as “raspberrypi.local” or an IP address.");
    if (!isValidHost(target.host))
        return quoted(target.host)
            + QStringLiteral(" isn't a host name or an IP address. Enter a name such as “raspberrypi.local” or an IP address such as “192.168.1.20”.");
    if (target.user.isEmpty())
        return QStringLiteral("Enter the user name of an account on the Pi.");
    return userNameProblem(target.user);
}

QString userNameProblem(const QString &user)
{
    if (isValidUser(user))
        return {};
    return quoted(user)
        + QStringLiteral(" isn't a valid user name. User names are made of letters, digits, “.”, “_” and “-”, and don't start with “-”.");
}

QStringList sshArguments(const Target &target, const QString &script, bool withPassword, const ClientSettings &settings)
{
    QStringList args;
    if (!settings.config.isEmpty())
        args << QStringLiteral("-F") << settings.config;
    // The inner quotes are for ssh's own option parser, which takes a list of files here and would
    // split a path at its spaces.
    if (!settings.knownHosts.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("UserKnownHostsFile=\"%1\"").arg(settings.knownHosts);
    // ssh keeps the first value it obtains for an option and reads the command line before its
    // configuration files, so these win over the same options in settings.config. An unknown
    // host's key is recorded without a question, but a changed one is refused. A silent connection
    // is given up after about 15 × 4 = 60 seconds.
    args << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=accept-new")
         << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=10")
         << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15")
         << QStringLiteral("-o") << QStringLiteral("ServerAliveCountMax=4");
    // Without a readable key no -i is passed, and ssh is left to the identities it finds by
    // itself.
    if (const auto key = CorvelKey::existingPath())
        args << QStringLiteral("-i") << *key;
    // One prompt means a wrong password ends the run instead of being handed over again. Batch
    // mode forbids prompts altogether, so a refused key fails at once rather than waiting for
    // input.
    if (withPassword)
        args << QStringLiteral("-o") << QStringLiteral("NumberOfPasswordPrompts=1");
    else
        args << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    // "--" ends ssh's options: nothing after it can be read as one.
    args << QStringLiteral("--") << target.user + QLatin1Char('@') + target.host << script;
    return args;
}

// Not a coroutine itself: it hands the session's task straight to the caller, who awaits that one.
QCoro::Task<ShellRunner::Outcome> runSSH(Target target, QString script, std::optional<QByteArray> input,
                                         std::optional<std::chrono::milliseconds> timeout,
                                         ShellRunner::LineHandler onLine, QPointer<QObject> owner)
{
    return SSHSession::system().runSSH(std::move(target), std::move(script), std::move(input), timeout,
                                       std::move(onLine), owner);
}

QCoro::Task<RunResult> run(Target target, QString script, std::optional<std::chrono::milliseconds> timeout,
                           QPointer<QObject> owner)
{
    return SSHSession::system().run(std::move(target), std::move(script), timeout, owner);
}

QCoro::Task<bool> succeeds(Target target, QString script, QPointer<QObject> owner)
{
    return SSHSession::system().succeeds(std::move(target), std::move(script), owner);
}

// The first matching case wins, so the order decides when the output holds several phrases. For
// example, "Connection refused" skips the first three cases and gives the port 22 sentence.
QString signInProblem(const Target &target, const QString &output)
{
    const QString lower = output.toLower();
    const QString host = target.host;
    // The words must be given in lower case, since they are compared with the lower-cased output.
    const auto containsAny = [&lower](std::initializer_list<const char *> words) {
        for (const char *word : words) {
            if (lower.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    if (hostKeyChanged(output))
        return changedHostKeyMessage({host}, true);
    if (containsAny({"permission denied", "authentication"}))
        return QStringLiteral("Connected to ") + host
            + QStringLiteral(", but the sign-in was refused. Check the user name and password — or, if you use an SSH key, leave the password empty.");
    if (containsAny({"could not resolve", "name or service not known", "nodename nor servname"}))
        return QStringLiteral("Couldn't find ") + quoted(host)
            + QStringLiteral(" on the network. Check the address — try adding “.local”, or use the IP address shown in your router.");
    if (containsAny({"connection refused"}))
        return quoted(host)
            + QStringLiteral(" refused the connection on port 22. Make sure SSH is enabled on it (Raspberry Pi Imager can turn it on when flashing the card).");
    if (containsAny({"timed out", "timeout", "no route"}))
        return QStringLiteral("Timed out reaching ") + quoted(host)
            + QStringLiteral(". Make sure it's powered on and on the same Wi-Fi/network as this computer.");
    // Output that no case recognises is shown as ssh wrote it; the general sentence is left for a
    // run that printed nothing.
    const QString trimmed = output.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("Couldn't connect to ") + quoted(host) + QStringLiteral(" over SSH.");
}

bool hostKeyChanged(const QString &output)
{
    // Lower-casing matters here: ssh prints the first phrase in capitals, in its warning banner.
    // Either phrase is enough.
    const QString lower = output.toLower();
    return lower.contains(QLatin1String("remote host identification has changed"))
        || lower.contains(QLatin1String("host key verification failed"));
}

QString changedHostKeyMessage(const QStringList &hosts, bool offerForget)
{
    // The first host opens the message and the others follow in a sentence of their own: for a, b
    // and c it names a, then says the same is true of b, c.
    QString message = QStringLiteral("“") + (hosts.isEmpty() ? QStringLiteral("That machine") : hosts.first())
        + QStringLiteral("” isn't the machine this computer connected to last time — its identity key has changed.");
    if (hosts.size() > 1)
        message += QStringLiteral(" The same is true of ") + hosts.mid(1).join(QStringLiteral(", ")) + QLatin1Char('.');
    message += QStringLiteral(
        "\n\nThat's expected if its card was rewritten with a fresh Raspberry Pi OS, or if a different Pi has taken over "
        "that address: a new system generates a new key, and this computer still remembers the old one. If nothing like "
        "that happened, stop and check the address before continuing.");
    if (offerForget)
        message += QStringLiteral("\n\nChoose “Forget the old key” to accept the new one and carry on.");
    return message;
}

QCoro::Task<void> forgetHostKeys(QStringList hosts)
{
    return SSHSession::system().forgetHostKeys(std::move(hosts));
}

} // namespace SSHInstaller
