#pragma once

// What both install monitors (the SSH install's and the first boot's) do once an install may have
// brought its hub up: ask an address for the hub's identity, and show the new hub's pairing code.

#include "install/pairingcodereader.h"
#include "records/hubinfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <initializer_list>
#include <optional>

namespace InstalledHub {

// The identity the hub at host:port gives (GET "api/v1/hub" without a token, at most
// `timeoutSeconds`), bound to `context`. Nothing when host and port make no hub address, or
// nothing answers, or the answer is a refusal or not a hub's identity. Throws OperationCancelled
// when `context` goes.
QCoro::Task<std::optional<HubInfo>> identityAt(QString host, int port, double timeoutSeconds,
                                               QPointer<QObject> context);

// The pairing code a monitor shows, and the paragraph why there is none.
struct PairingCodeShown
{
    std::optional<QString> code;
    std::optional<QString> problem;
};

// What a monitor shows after a pairing-code read: the code read, with no problem; otherwise the
// code it shows already, else the one the install log printed, and the read's problem only
// while there is no code at all (with a code, the problem shown stays as it was).
PairingCodeShown afterRead(const PairingCodeReader::Outcome &read, const PairingCodeShown &shown,
                           const std::optional<QString> &loggedCode);

// The first host that is present and not empty; empty when none is.
QString firstHost(std::initializer_list<std::optional<QString>> hosts);

} // namespace InstalledHub
