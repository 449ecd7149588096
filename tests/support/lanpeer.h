#pragma once

// Programs started in the peer namespace of the two-namespace LAN (tests/connection/avahi-lan.sh),
// whose holder process id is in CORVEL_LAN_PEER.

#include <QProcess>
#include <QStringList>

#include <memory>

// A program started in the peer namespace; stopped by its own pid when dropped.
struct PeerProcess
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    bool start(const QStringList &command)
    {
        QStringList args{QStringLiteral("-t"), qEnvironmentVariable("CORVEL_LAN_PEER"), QStringLiteral("-n"),
                         QStringLiteral("-m"), QStringLiteral("--")};
        args += command;
        process->start(QStringLiteral("nsenter"), args);
        return process->waitForStarted(5000);
    }
    void stop()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    ~PeerProcess() { stop(); }
};

// avahi-publish announcing a hub service named `name` on `port` with its TXT entries.
inline QStringList publishCommand(const QString &name, int port, const QStringList &txt)
{
    return QStringList{QStringLiteral("avahi-publish"), QStringLiteral("-s"), name, QStringLiteral("_vantory._tcp"),
                       QString::number(port)}
           + txt;
}
