#pragma once

// Finds the machines on the local network that may be Raspberry Pis for a hub, from five
// sources: DNS-SD announcements, the well-known host names of a Pi, a port-22 sweep of this
// computer's own subnets, the ARP table, and a hub check on every machine found. Publishes them
// as one ranked list (see picandidatemerging.h), updated while the sources answer.
//
// Lives on the main thread; one per page that needs it. start() browses and sweeps once; the
// sweep does not repeat by itself (startSweep() runs it again); browsing goes on until stop().
// What was found is kept for the finder's whole life, across stop() and start(). Destroying the
// finder ends its probes at once. Callers start it only while local-network access is clear.
//
// Discovery never reports an error: a source that fails or a machine that does not answer
// simply adds nothing.

#include "provisioning/hostresolver.h"
#include "provisioning/lanprobe.h"
#include "provisioning/picandidatemerging.h"
#include "records/picandidate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class DnsSdSource;

class PiCandidateFinder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PiCandidate> candidates READ candidates NOTIFY candidatesChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
    using Record = PiCandidateRecord;

    // What the finder reaches the outside through; tests hand in their own.
    struct Services
    {
        // A DNS-SD browser for one service type, parented to the finder.
        std::function<DnsSdSource *(QObject *parent)> makeBrowser;
        // This computer's interface addresses.
        std::function<QList<LANInterfaceAddress>()> interfaces;
        // The ARP table as /proc/net/arp lays it out; empty when it cannot be read.
        std::function<QString()> arpTable;
        std::shared_ptr<HostResolver> resolver;

        // Avahi on the system bus, the system's interface list, /proc/net/arp and getaddrinfo.
        static Services system();
    };

    // Ports and time-outs; tests shorten them.
    struct Timing
    {
        quint16 sshPort = 22;
        int hubPort = 8420;
        std::chrono::milliseconds nameProbeTimeout{2500};  // announced and well-known names
        std::chrono::milliseconds sweepProbeTimeout{1500}; // each address of the subnet sweep
        double hubCheckTimeout = 2.0;                      // seconds
    };

    static constexpr int kMaxSweepTargets = 1024;
    static constexpr int kMaxProbesInFlight = 64;

    explicit PiCandidateFinder(QObject *parent = nullptr);
    PiCandidateFinder(Services services, Timing timing, QObject *parent = nullptr);
    ~PiCandidateFinder() override;

    QList<PiCandidate> candidates() const { return m_candidates; }
    bool isSearching() const { return m_searching; }
    // Fraction of the subnet sweep's probes answered: 0 before the subnet step, up to 1 during
    // it, 0 again once the sweep ends or stops.
    double progress() const { return m_progress; }

    // Starts browsing and a sweep; does nothing while browsing already.
    Q_INVOKABLE void start();
    // Ends a running sweep and starts a new one; browsing is not touched.
    Q_INVOKABLE void startSweep();
    // Ends browsing and the sweep. What was found stays listed.
    Q_INVOKABLE void stop();

    // The service types browsed for Pis, and a Pi's out-of-the-box host names, in order.
    static const QStringList &serviceTypes();
    static const QStringList &knownHostnames();
    // A banner of a Debian-family system ("debian", "raspbian" or "ubuntu" in it, any case)
    // gives debianBanner; anything else, or none, gives nothing.
    static PiCandidate::EvidenceSet bannerEvidence(const std::optional<QString> &banner);

signals:
    void candidatesChanged();
    void isSearchingChanged();
    void progressChanged();

private:
    struct SweepTargets;

    void browseResultsChanged(const QList<DnsSdResult> &results);
    void recordAnnouncements(const QList<PiAnnouncement> &announcements);
    // The record of a name that answers on the SSH port: resolved, then probed at its address.
    QCoro::Task<std::optional<Record>> probeName(QString name, QString displayName, int nameRank, PiCandidate::Evidence source);
    QCoro::Task<> probeAnnounced(PiAnnouncement announcement);
    QCoro::Task<> sweep(quint64 generation);
    QCoro::Task<> resolveKnownHostnames();
    QCoro::Task<> probeKnownHostname(QString name);
    QCoro::Task<> sweepSubnets(quint64 generation);
    QCoro::Task<> sweepWorker(std::shared_ptr<SweepTargets> targets, quint64 generation);
    void readARPTable();
    QCoro::Task<> checkHubs();
    QCoro::Task<> checkHub(QString address);

    bool sweepCancelled(quint64 generation) const { return generation != m_sweepGeneration; }
    void endSweep(quint64 generation);
    void addRecord(const Record &record);
    void publish();
    void setSearching(bool searching);
    void setProgress(double progress);

    Services m_services;
    Timing m_timing;
    bool m_browsing = false;
    QList<QPointer<DnsSdSource>> m_browsers;
    // Raised by every startSweep() and stop(): a sweep whose number is no longer current has
    // been cancelled, and leaves the finder's fields to the one that replaced it.
    quint64 m_sweepGeneration = 0;
    QList<Record> m_records;
    QList<PiCandidate> m_candidates;
    bool m_searching = false;
    double m_progress = 0;
};
