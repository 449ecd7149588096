// Pi discovery in a bridged LAN of network namespaces (pi-lan.sh): real Avahi daemons, real
// TCP, the kernel's ARP table and the namespace's own interfaces. The machines:
//   1 10.78.0.11  announces "Kitchen Pi" (_ssh._tcp), Avahi host name Kitchen-Pi, Debian greeting
//   2 10.78.0.12  a Raspberry Pi hardware address, "pi.local" in the computer's hosts file
//   3 10.78.0.13  a Raspberry Pi hardware address, announces "raspberrypi [dc:a6:32:0:0:13]"
//                 (_workstation._tcp), "raspberrypi.local" in the hosts file, Raspbian greeting
//   4 10.78.0.14  a hub on port 8420
//
// Run as `tst_pilan --serve ADDRESS GREETING [--hub]`, the program is one machine's SSH port
// (and hub) instead: it prints "READY" once listening and serves until killed.
#include "provisioning/lanprobe.h"
#include "provisioning/picandidatefinder.h"

#include "hubsim.h"
#include "sshgreeter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using Evidence = PiCandidate::Evidence;

namespace {

// A program started in one machine's namespaces; stopped by its own pid when dropped.
struct MachineProcess
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    bool start(const QString &holderPid, const QStringList &command)
    {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(u"nsenter"_s, QStringList{u"-t"_s, holderPid, u"-n"_s, u"-m"_s, u"--"_s} + command);
        return process->waitForStarted(5000);
    }
    bool waitReady()
    {
        while (process->waitForReadyRead(10000)) {
            if (process->readAll().contains("READY"))
                return true;
        }
        return false;
    }
    ~MachineProcess()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
};

QStringList summary(const QList<PiCandidate> &candidates)
{
    QStringList out;
    for (const PiCandidate &c : candidates)
        out.append(u"%1 | %2 | %3%4"_s.arg(c.host, c.displayName).arg(c.score()).arg(c.hub ? u" | hub"_s : QString()));
    return out;
}

} // namespace

class TestPiLan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("CORVEL_LAN_MACHINE_PIDS"))
            QSKIP("runs only inside the namespace LAN of pi-lan.sh");
        m_pids = qEnvironmentVariable("CORVEL_LAN_MACHINE_PIDS").split(u' ', Qt::SkipEmptyParts);
        m_addresses = qEnvironmentVariable("CORVEL_LAN_MACHINE_ADDRESSES").split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(m_pids.size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s), 10000);
    }

    void onlyTheLanIsSwept()
    {
        const QList<LANInterfaceAddress> interfaces = LANProbe::systemInterfaceAddresses();
        // The /16, the /31 and the link-local interface are this computer's, but never swept.
        QCOMPARE(LANProbe::localSubnets(interfaces), (QList<LANSubnet>{LANSubnet{0x0A4E0000u, 0xFFFFFF00u}}));
        const QSet<QString> own = LANProbe::localIPv4Addresses(interfaces);
        for (const QString &address : {u"10.78.0.1"_s, u"10.90.0.1"_s, u"10.91.0.0"_s, u"169.254.7.1"_s, u"127.0.0.1"_s})
            QVERIFY2(own.contains(address), qPrintable(address));
    }

    void findsAndRanksThePis()
    {
        MachineProcess machines[4];
        const QStringList greetings{u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s, u"SSH-2.0-OpenSSH_9.6"_s,
                                    u"SSH-2.0-OpenSSH_7.4p1 Raspbian-10+deb9u7"_s, u"SSH-2.0-OpenSSH_9.6"_s};
        for (int k = 0; k < 4; ++k) {
            QStringList command{QCoreApplication::applicationFilePath(), u"--serve"_s, m_addresses.at(k), greetings.at(k)};
            if (k == 3)
                command.append(u"--hub"_s);
            QVERIFY(machines[k].start(m_pids.at(k), command));
            QVERIFY(machines[k].waitReady());
        }
        MachineProcess kitchen;
        QVERIFY(kitchen.start(m_pids.at(0), {u"avahi-publish"_s, u"-s"_s, u"Kitchen Pi"_s, u"_ssh._tcp"_s, u"22"_s}));
        MachineProcess workstation;
        QVERIFY(workstation.start(m_pids.at(2), {u"avahi-publish"_s, u"-s"_s, u"raspberrypi [dc:a6:32:0:0:13]"_s,
                                                 u"_workstation._tcp"_s, u"9"_s}));

        PiCandidateFinder finder;
        finder.start();
        QVERIFY(finder.isSearching());
        QTRY_VERIFY_WITH_TIMEOUT(!finder.isSearching(), 60000);

        const QStringList expected{
            u"10.78.0.13 | raspberrypi | 17"_s,
            u"10.78.0.12 | pi | 11"_s,
            u"10.78.0.11 | Kitchen Pi | 6"_s,
            u"10.78.0.14 | 10.78.0.14 | 0 | hub"_s,
        };
        // Announced machines are probed beside the sweep; their answers may come later.
        QTRY_COMPARE_WITH_TIMEOUT(summary(finder.candidates()), expected, 20000);

        const QList<PiCandidate> candidates = finder.candidates();
        const PiCandidate &pi = candidates.at(0);
        QCOMPARE(pi.evidence, Evidence::bonjour | Evidence::raspberryPiHardware | Evidence::knownHostname
                                  | Evidence::sshOpen | Evidence::debianBanner);
        QCOMPARE(pi.macAddress, std::optional(u"DC:A6:32:00:00:13"_s));
        QCOMPARE(pi.banner, std::optional(u"SSH-2.0-OpenSSH_7.4p1 Raspbian-10+deb9u7"_s));
        QCOMPARE(candidates.at(1).evidence, Evidence::raspberryPiHardware | Evidence::knownHostname | Evidence::sshOpen);
        QCOMPARE(candidates.at(1).macAddress, std::optional(u"DC:A6:32:00:00:12"_s));
        QCOMPARE(candidates.at(2).evidence, Evidence::bonjour | Evidence::sshOpen | Evidence::debianBanner);
        QCOMPARE(candidates.at(2).banner, std::optional(u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s));
        QVERIFY(!candidates.at(2).macAddress || !LANProbe::isRaspberryPiMAC(*candidates.at(2).macAddress));
        QCOMPARE(candidates.at(3).hub->claimed, true); // the simulated hub has an owner
        finder.stop();
    }

private:
    QStringList m_pids;
    QStringList m_addresses;
};

int main(int argc, char *argv[])
{
    if (argc >= 4 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        const QHostAddress address(QString::fromLatin1(argv[2]));
        SSHGreeter ssh(QByteArray(argv[3]) + "\r\n");
        if (!ssh.listen(address, 22))
            return 1;
        std::unique_ptr<HubSim> hub;
        if (argc >= 5 && qstrcmp(argv[4], "--hub") == 0) {
            hub = std::make_unique<HubSim>();
            if (!hub->start(address, 8420))
                return 1;
        }
        std::printf("READY\n");
        std::fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestPiLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pilan.moc"
