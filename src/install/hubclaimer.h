#pragma once

#include "install/pairingcodereader.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// Claims a new hub over SSH with the hub's own control command, signing in with
// the app's key only. The token goes from the parsed output to the caller and
// nowhere else: it is never logged, and the collected output is dropped.
//
// With an expected hub id the script first reads the id of its machine's hub and
// refuses in the same run ("why=otherhub") when it differs, so another machine's
// hub is never claimed. Without one only the given host is tried.
namespace HubClaimer {

struct Outcome
{
    std::optional<QString> token; // secret: never shown, logged or put in a property
    std::optional<QString> hubID;
    std::optional<QString> host;
    bool alreadyClaimed = false;
    bool canClaim = false;
    std::optional<QString> problem;
    SSHInstaller::ChangedHostKeys changedHostKeys;
};

QString script(const QString &name, const QString &device, bool checkOnly,
               const std::optional<QString> &expectedHubID = std::nullopt);
Outcome parse(const QString &output);
std::optional<QString> problemText(const std::optional<QString> &why, const QStringList &otherLines);

QCoro::Task<Outcome> claim(QString host, std::optional<QString> user, QString name, QString device, bool checkOnly,
                           std::optional<QString> expectedHubID, QPointer<QObject> owner = {},
                           PairingCodeReader::Attempt attempt = {});

} // namespace HubClaimer
