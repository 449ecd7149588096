#pragma once

#include "install/pairingcodereader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

// Reads what a hub's machine says about the hub over SSH, with the app's key only:
// the state of its services, the tail of the installation log and the tail of the
// hub's journal, in one run of a fixed script. Hosts and accounts are tried by the
// rule of PairingCodeReader within a time budget; the answer is either the lines
// or one paragraph saying why there are none.
//
// Fallback hosts may be other machines: with an expected hub id the script prints
// its machine's hub id first and stops ("why=otherhub") on a machine whose hub is
// another, so another hub's logs are never shown as this one's. The given host may
// have a hub that is down (that is when logs are wanted); a fallback host must
// prove it carries this hub. Without an expected id only the given host is tried.
namespace HubLogReader {

struct Outcome
{
    QStringList lines;              // the script's output, empty lines kept; empty with a problem
    std::optional<QString> problem; // a finished paragraph
    std::optional<QString> host;    // the candidate host that answered
    SSHInstaller::ChangedHostKeys changedHostKeys;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

struct Budget
{
    std::chrono::milliseconds whole{50000};   // no new attempt after this
    std::chrono::milliseconds attempt{25000}; // one ssh run
    PairingCodeReader::Clock clock;           // empty: PairingCodeReader::steadyClock()
};

// The commands that print the same on the machine itself, for the page to show beside a problem.
inline const QStringList kCommandHints = {
    QStringLiteral("sudo vantory-hubctl status"),
    QStringLiteral("sudo tail -n 400 /var/log/vantory-install.log"),
    QStringLiteral("sudo journalctl -u vantory-hubd -n 200 --no-pager"),
};

// The logs script. With an expected id it first refuses a machine whose hub is
// another (strict: also one whose hub does not answer).
QString script(const std::optional<QString> &expectedHubID = std::nullopt, bool strict = false);

// The answer for a hub on this computer, or none for a remote host.
std::optional<QString> localHubProblem(const QString &trimmedHost);

QCoro::Task<Outcome> read(QString host, std::optional<QString> user, std::optional<QString> expectedHubID,
                          QPointer<QObject> owner = {}, Budget budget = {}, PairingCodeReader::Attempt attempt = {});

} // namespace HubLogReader
