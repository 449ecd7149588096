#pragma once

#include "install/shellrunner.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

// Every job Corvel does on a Pi is one run of the system's ssh whose remote
// command is a whole shell script built on this computer. This namespace fixes
// that command line once, runs scripts through it, explains failed sign-ins and
// quotes every value spliced into a remote script. All functions run on the main
// thread.
namespace SSHInstaller {

inline const QString kSshPath = QStringLiteral("/usr/bin/ssh");
inline const QString kSshKeygenPath = QStringLiteral("/usr/bin/ssh-keygen");

// The files the ssh client of one session uses. The defaults are the app's own: ssh's usual
// configuration and the user's known hosts, and the password helper installed beside the
// executable (Askpass::helperPath()). A session pointed elsewhere (a test lab's Pis) sets them.
struct ClientSettings
{
    QString config;        // passed with -F when set
    QString knownHosts;    // used by ssh and by the host-key reset instead of the user's own, when set
    QString askpassHelper; // the password helper; empty: Askpass::helperPath()
    friend bool operator==(const ClientSettings &, const ClientSettings &) = default;
};

// Where and as whom to work.
struct Target
{
    QString host;          // host name, mDNS name or IP address
    QString user;          // the account on the Pi
    QString password;      // empty: sign in with the app's key only
    QString zigbeeAdapter; // serial device of the hub's radio; used by the install launch
};

// The hosts whose recorded identity key no longer matches, in the order met.
struct ChangedHostKeys
{
    QStringList hosts;
    bool isEmpty() const { return hosts.isEmpty(); }
    friend bool operator==(const ChangedHostKeys &, const ChangedHostKeys &) = default;
};

struct RunResult
{
    int status = ShellRunner::kLaunchFailedStatus;
    QString output;
};

// The one-line sentence for the status -1 result when ssh is missing.
QString sshMissingMessage();

// Wraps `value` in single quotes so that a POSIX shell reads it back unchanged,
// whatever it holds (quotes, $, backticks, line breaks, a leading "-").
QString shellQuote(const QString &value);

// The one rule of platform/netnames.h (isValidHostName), shared with the hub client.
bool isValidHost(const QString &host);
// A POSIX user name: letters, digits, ".", "_" and "-", not starting with "-",
// at most 32 characters.
bool isValidUser(const QString &user);
// The sentence explaining why the target cannot be used, or empty when it can.
// Checked before ssh runs, so no outside text can become an ssh option.
QString targetProblem(const Target &target);
// The sentence explaining why a non-empty user name fails isValidUser(), or empty when it passes.
QString userNameProblem(const QString &user);

// The argument list of ssh for `target`, without the executable: the settings'
// files, the fixed options, -i and the app's key when it can be read, password or
// batch mode, "--", the destination and the script. The target must be valid.
QStringList sshArguments(const Target &target, const QString &script, bool withPassword,
                         const ClientSettings &settings = {});

// The free functions below run through the app's session, SSHSession::system().

// Runs `script` on the target. The status is the remote script's exit status,
// 255 when ssh itself failed, 15 after the time-out. The outcome carries an
// error (and status -1) when the target is invalid, ssh could not be launched or
// the password hand-over could not be prepared. With a password, the hand-over
// exists only while ssh runs.
QCoro::Task<ShellRunner::Outcome> runSSH(Target target, QString script, std::optional<QByteArray> input,
                                         std::optional<std::chrono::milliseconds> timeout,
                                         ShellRunner::LineHandler onLine, QPointer<QObject> owner = {});

// Runs `script` and collects its output (standard error merged). Never fails:
// a run that could not start gives status -1 and an output that ends with the
// sentence saying why.
QCoro::Task<RunResult> run(Target target, QString script,
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                           QPointer<QObject> owner = {});

// True when `script` exited with status 0.
QCoro::Task<bool> succeeds(Target target, QString script, QPointer<QObject> owner = {});

// The sentence to show for a failed ssh run with this output.
QString signInProblem(const Target &target, const QString &output);

// True when ssh refused a host whose identity key changed.
bool hostKeyChanged(const QString &output);
// Explains a changed identity key of `hosts`; offerForget names the reset action.
QString changedHostKeyMessage(const QStringList &hosts, bool offerForget);
// Forgets the recorded identity keys of `hosts` (empty texts skipped), one after
// the other, in the known-hosts file of the app's session. Failures are ignored:
// the next sign-in is then refused again.
QCoro::Task<void> forgetHostKeys(QStringList hosts);

} // namespace SSHInstaller
