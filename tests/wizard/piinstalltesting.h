#pragma once

// Services for an SSH install page shown in a real view without a network: a finder that
// browses fake DNS-SD sources and sweeps no interface, monitors whose status runs all fail at
// once and wait an hour, and no link ever opened. The page then shows its choose and watching
// panels without a packet leaving the machine.

#include "install/remoteshellfake.h"
#include "platform/avahifake.h"
#include "wizard/piinstallmodel.h"

#include <memory>

class NoNames : public HostResolver
{
public:
    QCoro::Task<std::optional<QString>> resolveIPv4(QString) override { co_return std::nullopt; }
};

inline PiInstallServices offlinePiInstallServices()
{
    static std::shared_ptr<NoNames> resolver = std::make_shared<NoNames>();
    static ScriptedRemoteShell shell;
    PiInstallServices s;
    s.makeFinder = [](QObject *parent) {
        PiCandidateFinder::Services fs;
        fs.makeBrowser = [](QObject *p) { return new FakeDnsSdSource(p); };
        fs.interfaces = [] { return QList<LANInterfaceAddress>(); };
        fs.arpTable = [] { return QString(); };
        fs.resolver = resolver;
        return new PiCandidateFinder(fs, {}, parent);
    };
    s.makeMonitor = [](QObject *parent) {
        SSHInstallMonitor::Services ms;
        ms.shell = &shell;
        SSHInstallMonitor::Timing timing;
        timing.signedInInterval = std::chrono::hours(1);
        timing.signedOutInterval = std::chrono::hours(1);
        return new SSHInstallMonitor(ms, timing, parent);
    };
    s.openLink = [](const QUrl &) {};
    return s;
}
