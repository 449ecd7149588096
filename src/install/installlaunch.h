#pragma once

#include "install/sourcehosting.h"
#include "install/sshinstaller.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// Hands the hub installer to systemd on a Pi, so that the install outlives the SSH
// connection, and starts it again later. One short SSH run becomes root, leaves
// the install id, optionally a passwordless-sudo rule, and a small wrapper that
// downloads, checks and runs the installer as the transient unit
// "vantory-corvel-install", writing everything to /var/log/vantory-install.log.
namespace SSHInstaller {

inline const QString kInstallUnit = QStringLiteral("vantory-corvel-install");
inline const QString kInstallLogPath = QStringLiteral("/var/log/vantory-install.log");
inline const QString kInstallIDPath = QStringLiteral("/var/lib/vantory/corvel-install-id");
inline const QString kInstallWrapperPath = QStringLiteral("/var/lib/vantory/corvel-install.sh");
inline const QString kSudoersRulePath = QStringLiteral("/etc/sudoers.d/010-vantory-nopasswd");

struct LaunchOutcome
{
    bool launched = false;         // the Pi printed "launched=1"
    bool sudoersRuleAdded = false; // the Pi printed "sudoers=1"
    std::optional<QString> problem;
    bool hostKeyChanged = false;
};

struct RelaunchOutcome
{
    bool launched = false;
    std::optional<QString> problem;
    bool hostKeyChanged = false;
};

// A canonical UUID text: 8-4-4-4-12 hex digits.
bool isInstallID(const QString &text);
// An absolute path below /dev/ without "." or ".." components, line breaks or
// control characters.
bool isAdapterPath(const QString &path);

// The wrapper systemd runs (a /bin/sh script). `installerSHA256` is the digest the
// download must match; `zigbeeAdapter` empty: the installer finds a radio itself.
QString installWrapper(const QString &zigbeeAdapter, const QString &installerSHA256, const SourceHosting &hosting);

// The root script of the launch, run by bash with the signed-in account's name as
// its first argument (the sudoers rule names that account, never a typed one).
// Every value in it is quoted; the id and the adapter must pass the checks above.
QString installScript(const QString &installID, const QString &zigbeeAdapter, bool addSudoersRule,
                      const QString &installerSHA256, const SourceHosting &hosting);

// The remote command that runs `rootScript` as root: directly for root, through
// "sudo -S" (password on standard input, no prompt) otherwise.
QString launchCommand(const QString &rootScript);

// Takes the installer's digest here, then launches. Never fails: the outcome
// carries the sentence.
QCoro::Task<LaunchOutcome> launchInstall(Target target, QString installID, bool addSudoersRule,
                                         QPointer<QObject> owner = {});
// The same with the digest given (the caller took it with InstallerDigest::fetch).
QCoro::Task<LaunchOutcome> launchInstall(Target target, QString installID, bool addSudoersRule,
                                         QString installerSHA256, QPointer<QObject> owner = {});

// Starts the wrapper an earlier launch left, through "sudo -n"; writes nothing new.
QCoro::Task<RelaunchOutcome> relaunchInstall(Target target, QPointer<QObject> owner = {});

// The sentence for a launch that did not print "launched=1".
QString launchProblem(const Target &target, const QString &output, int status);

// Runs the hub updater's command, streaming its lines. The outcome carries an
// error with "/usr/bin/ssh was not found on this computer." when ssh is missing.
QCoro::Task<ShellRunner::Outcome> runHubUpdate(Target target, QString script, ShellRunner::LineHandler onLine,
                                               QPointer<QObject> owner = {});

// The poll script of an SSH install: id, unit state, whether the hub answers on
// the Pi ("hub=1" and its "hubid=" when that is a plain name), the log's line
// count, the marker line, then log lines fromLine (1-based) to that count.
QString installStatusScript(int fromLine);

// The lines of a status script that ask the hub on the Pi itself for its info: "hub=1" when it
// answers, and "hubid=" with its id when that is a plain name (letters, digits, ".", "_", "-").
// Only these lines leave the Pi, never the hub's own text.
QString localHubLines();

} // namespace SSHInstaller
