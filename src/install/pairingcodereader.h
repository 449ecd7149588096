#pragma once

#include "install/sshinstaller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Reads a new hub's pairing code off its machine over SSH, with the app's key
// only, so that the screens can show or use it. Also owns the rule by which the
// SSH jobs outside the install pick the hosts and accounts to try.
//
// Another machine must never pass for the hub: with an expected hub id the script
// prints the id of its machine's hub first, and a code is taken only from the
// machine whose hub carries that id. Without one only the given host is tried.
namespace PairingCodeReader {

struct Outcome
{
    std::optional<QString> code;    // six or more number characters, as printed
    std::optional<QString> problem; // a finished paragraph
    std::optional<QString> host{};  // the candidate host the code came from
    SSHInstaller::ChangedHostKeys changedHostKeys{};
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

struct AttemptResult
{
    bool succeeded = false; // ssh ended with status 0
    QString output;
};

// One ssh run of `script` on host as user; tests hand in a scripted one.
using Attempt = std::function<QCoro::Task<AttemptResult>(QString host, QString user, QString script)>;

// Monotonic milliseconds. Readers measure their budget with it; tests hand in their own.
using Clock = std::function<std::chrono::milliseconds()>;
// The system's monotonic clock.
Clock steadyClock();

struct Budget
{
    std::chrono::milliseconds whole{35000};   // no new attempt after this
    std::chrono::milliseconds attempt{12000}; // one ssh run
    Clock clock;                              // empty: steadyClock()
};

inline const QString kCommandHint = QStringLiteral("sudo vantory-hubctl pairing-code");

// The given host, then the known Pis' hosts in file order; at most three.
QStringList candidateHosts(const QString &host);
// The given user, the one remembered for the host, the first known Pi's, "pi",
// "ubuntu": absent, empty and repeated ones dropped; at most three.
QStringList candidateUsers(const QString &host, const std::optional<QString> &user);

// Script lines that read the id of the hub answering on the machine into HUBID
// (empty when none answers) and print it as "hubid=".
QString hubIDScript();
// The shell test, for a script's `if`, that the machine's hub is not `expectedHubID`.
// Strict: a machine whose hub does not answer counts as another. Lenient: only a
// hub that answers with another id does (for the hub's own address, where a hub
// that is down is still this hub's machine).
QString otherHubTest(const QString &expectedHubID, bool strict);

// The fixed script; with an expected id it refuses another machine's hub
// ("why=otherhub") before reading any code.
QString script(const std::optional<QString> &expectedHubID);
Outcome parse(const QString &output);
QString problem(const std::optional<QString> &why, const QStringList &services);

// One batch-mode ssh run with the app's key.
// With an owner, the run ends when the owner is destroyed (OperationCancelled).
QCoro::Task<AttemptResult> attempt(QString host, QString user, QString script, std::chrono::milliseconds timeout,
                                   QPointer<QObject> owner = {});

QCoro::Task<Outcome> read(QString host, std::optional<QString> user, std::optional<QString> expectedHubID,
                          QPointer<QObject> owner = {}, Budget budget = {}, Attempt attempt = {});

// A pairing-code read as the install monitors are handed it: the code of the hub with
// `expectedHubID` at host as user, ended by `owner`'s end (OperationCancelled). Tests hand in
// scripted ones.
using Reader = std::function<QCoro::Task<Outcome>(QString host, std::optional<QString> user,
                                                  std::optional<QString> expectedHubID, QPointer<QObject> owner)>;
// read() with the app's key and the usual budget.
Reader appReader();

// Spaces and tabs off both ends.
QString trimmedHost(const QString &host);

} // namespace PairingCodeReader
