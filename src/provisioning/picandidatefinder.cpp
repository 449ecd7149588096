/*
 * Finds machines that may be Raspberry Pis by collecting evidence from service announcements,
 * known host names, probes of the local subnets, the ARP table and a hub request. Each source adds
 * to or updates m_records, and publish() ranks those into the candidate list. A sweep runs its
 * stages in order as one coroutine, while announced machines are probed beside it. start() begins
 * both; stop() or a newer sweep raises m_sweepGeneration, which tells an older sweep to give up.
 * The finder may be destroyed during any await, so its coroutines check a QPointer before touching
 * it again.
 */
#include "provisioning/picandidatefinder.h"

#include "connection/hubapiclient.h"
#include "install/sshinstaller.h"
#include "platform/avahibrowser.h"
#include "records/hubinfo.h"

#include <QFile>

#include <vector>

namespace {

// A ".local" name is 6 characters longer than the name shown for it.
QString withoutLocalSuffix(const QString &name)
{
    // The suffix is cut by length and not checked, so callers must pass a name that ends in
    // ".local"; "raspberrypi.local" has 17 characters and leaves the first 11.
    return name.left(name.size() - 6);
}

} // namespace

// Shared by all workers of one sweep through a shared_ptr, so it stays valid for a worker that
// resumes after the finder has gone. The workers take turns on the event loop, so the counters
// need no lock. Handed-out and answered targets are counted apart because several probes are in
// flight at once.
struct PiCandidateFinder::SweepTargets
{
    QStringList addresses;
    qsizetype next = 0;
    qsizetype answered = 0;
};

PiCandidateFinder::Services PiCandidateFinder::Services::system()
{
    Services services;
    services.makeBrowser = [](QObject *parent) -> DnsSdSource * { return new AvahiDnsSdSource(parent); };
    services.interfaces = &LANProbe::systemInterfaceAddresses;
    services.arpTable = [] {
        QFile file(QStringLiteral("/proc/net/arp"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // The kernel writes a line per entry; a whole table is a few kilobytes at most.
        return QString::fromLatin1(file.read(1024 * 1024));
    };
    services.resolver = std::make_shared<SystemHostResolver>();
    return services;
}

PiCandidateFinder::PiCandidateFinder(QObject *parent)
    : PiCandidateFinder(Services::system(), Timing{}, parent)
{
}

PiCandidateFinder::PiCandidateFinder(Services services, Timing timing, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_timing(timing)
{
}

PiCandidateFinder::~PiCandidateFinder()
{
    // Probes in flight end through their owner, this object; the sweep and the announced-machine
    // tasks resume, find the finder gone and stop.
    ++m_sweepGeneration;
}

const QStringList &PiCandidateFinder::serviceTypes()
{
    static const QStringList types{QStringLiteral("_ssh._tcp"), QStringLiteral("_sftp-ssh._tcp"),
                                   QStringLiteral("_workstation._tcp"), QStringLiteral("_device-info._tcp")};
    return types;
}

const QStringList &PiCandidateFinder::knownHostnames()
{
    static const QStringList names{QStringLiteral("raspberrypi.local"), QStringLiteral("raspberrypi-2.local"),
                                   QStringLiteral("raspberry.local"), QStringLiteral("pi.local"),
                                   QStringLiteral("vantory.local")};
    return names;
}

PiCandidate::EvidenceSet PiCandidateFinder::bannerEvidence(const std::optional<QString> &banner)
{
    if (!banner)
        return {};
    // The match ignores case and looks anywhere in the line, so "SSH-2.0-OpenSSH_9.2p1 Debian-2"
    // counts. One match is enough, as all three names give the same evidence.
    const QString lower = banner->toLower();
    for (const char *system : {"debian", "raspbian", "ubuntu"}) {
        if (lower.contains(QLatin1String(system)))
            return PiCandidate::Evidence::debianBanner;
    }
    return {};
}

void PiCandidateFinder::start()
{
    // A second call while browsing is on does nothing, not even a new sweep; startSweep() is the
    // way to sweep again without adding a second set of browsers.
    if (m_browsing)
        return;
    m_browsing = true;
    if (m_services.makeBrowser) {
        for (const QString &type : serviceTypes()) {
            DnsSdSource *browser = m_services.makeBrowser(this);
            if (!browser)
                continue;
            connect(browser, &DnsSdSource::resultsChanged, this, &PiCandidateFinder::browseResultsChanged);
            browser->startBrowsing(type);
            m_browsers.append(browser);
        }
    }
    startSweep();
}

void PiCandidateFinder::startSweep()
{
    // Raising the generation cancels whatever sweep is running: if sweep 3 is waiting on a probe,
    // it finds generation 4 when it resumes and stops without touching the new sweep's progress.
    const quint64 generation = ++m_sweepGeneration;
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on without its
    // handle, which is why the sweep has to watch for the finder's destruction itself.
    sweep(generation);
}

void PiCandidateFinder::stop()
{
    // Raised first, so that sweep tasks resuming later see that they are cancelled. Records and
    // candidates are left alone, so what was found stays listed after a stop.
    ++m_sweepGeneration;
    for (const QPointer<DnsSdSource> &browser : std::as_const(m_browsers)) {
        if (browser) {
            // Disconnected before browsing is stopped, so a last change in the results cannot
            // start new probes. deleteLater() keeps this usable from within one of the browser's
            // own signals.
            browser->disconnect(this);
            browser->stopBrowsing();
            browser->deleteLater();
        }
    }
    m_browsers.clear();
    m_browsing = false;
    setSearching(false);
    setProgress(0);
}

void PiCandidateFinder::browseResultsChanged(const QList<DnsSdResult> &results)
{
    QList<PiAnnouncement> announcements;
    for (const DnsSdResult &result : results) {
        if (auto announcement = PiAnnouncement::fromResult(result))
            announcements.append(*announcement);
    }
    recordAnnouncements(announcements);
}

void PiCandidateFinder::recordAnnouncements(const QList<PiAnnouncement> &announcements)
{
    // The record is added before the probe, without an address, so an announced machine is listed
    // even if its SSH port never answers.
    for (const PiAnnouncement &announcement : announcements) {
        Record record;
        record.displayName = announcement.displayName;
        record.nameRank = Record::announcedName;
        record.mdnsHost = announcement.hostname;
        record.mac = announcement.mac;
        record.evidence = PiCandidate::Evidence::bonjour;
        if (announcement.mac && LANProbe::isRaspberryPiMAC(*announcement.mac))
            record.evidence |= PiCandidate::Evidence::raspberryPiHardware;
        addRecord(record);
        // Every change of a browser's results probes every machine it lists again. The probe
        // belongs to this finder, not to the sweep: stop() leaves it running, destruction ends it.
        probeAnnounced(announcement);
    }
    publish();
}

QCoro::Task<std::optional<PiCandidateFinder::Record>> PiCandidateFinder::probeName(QString name, QString displayName,
                                                                                 int nameRank, PiCandidate::Evidence source)
{
    // Taken before the first await, while the object is certain to exist.
    QPointer<PiCandidateFinder> self(this);
    // This copy keeps the resolver alive through the lookup even if the finder and its services
    // are destroyed meanwhile.
    const std::shared_ptr<HostResolver> resolver = m_services.resolver;
    // The resolver is asked first so that names only Avahi can answer are reached too; a name
    // that resolves to no IPv4 address is not probed.
    std::optional<QString> resolved;
    if (resolver)
        resolved = co_await resolver->resolveIPv4(name);
    if (!self || !resolved)
        co_return std::nullopt;
    // Passing this as owner ends the probe when the finder is destroyed, so the coroutine resumes
    // promptly instead of waiting for the time-out.
    const std::optional<LANHit> hit = co_await LANProbe::probe(*resolved, m_timing.sshPort, m_timing.nameProbeTimeout, true, this);
    if (!self || !hit)
        co_return std::nullopt;
    Record record;
    record.displayName = displayName;
    record.nameRank = nameRank;
    record.mdnsHost = name;
    record.address = *resolved;
    record.banner = hit->banner;
    record.evidence = source | PiCandidate::Evidence::sshOpen;
    record.evidence |= bannerEvidence(hit->banner);
    co_return record;
}

QCoro::Task<> PiCandidateFinder::probeAnnounced(PiAnnouncement announcement)
{
    // The name is derived from announced text: only a valid host name is looked up or probed.
    if (!SSHInstaller::isValidHost(announcement.hostname))
        co_return;
    QPointer<PiCandidateFinder> self(this);
    const std::optional<Record> record = co_await probeName(announcement.hostname, announcement.displayName,
                                                            Record::announcedName, PiCandidate::Evidence::bonjour);
    if (!self || !record)
        co_return;
    addRecord(*record);
    publish();
    // probeName() sets the address in every record it returns, so it can be dereferenced here
    // without a test.
    co_await checkHub(*record->address);
}

// The order matters: the name and subnet probes come first because connecting to a neighbour is
// what makes the kernel learn its hardware address for the ARP table, and the hub check comes last
// because it visits the records found so far. After each await the finder's existence is tested
// before its generation, since reading the generation needs a live object.
QCoro::Task<> PiCandidateFinder::sweep(quint64 generation)
{
    QPointer<PiCandidateFinder> self(this);
    setSearching(true);
    setProgress(0);

    co_await resolveKnownHostnames();
    if (!self)
        co_return;
    if (sweepCancelled(generation)) {
        endSweep(generation);
        co_return;
    }

    co_await sweepSubnets(generation);
    if (!self)
        co_return;
    if (sweepCancelled(generation)) {
        endSweep(generation);
        co_return;
    }

    readARPTable();
    co_await checkHubs();
    if (!self)
        co_return;
    endSweep(generation);
}

void PiCandidateFinder::endSweep(quint64 generation)
{
    // A sweep that was replaced leaves the fields to its successor; stop() has reset them.
    if (sweepCancelled(generation))
        return;
    setSearching(false);
    setProgress(0);
}

QCoro::Task<> PiCandidateFinder::resolveKnownHostnames()
{
    QPointer<PiCandidateFinder> self(this);
    // All names at once; each adds its own record as it answers.
    std::vector<QCoro::Task<>> probes;
    // Each task starts running when it is created, so all lookups are under way before the first
    // one is awaited. The wait is then as long as the slowest name, not the sum of them all.
    for (const QString &name : knownHostnames())
        probes.push_back(probeKnownHostname(name));
    for (QCoro::Task<> &probe : probes)
        co_await std::move(probe);
    if (self)
        publish();
}

QCoro::Task<> PiCandidateFinder::probeKnownHostname(QString name)
{
    QPointer<PiCandidateFinder> self(this);
    const std::optional<Record> record = co_await probeName(name, withoutLocalSuffix(name), Record::knownHostname,
                                                            PiCandidate::Evidence::knownHostname);
    if (self && record)
        addRecord(*record);
}

QCoro::Task<> PiCandidateFinder::sweepSubnets(quint64 generation)
{
    QPointer<PiCandidateFinder> self(this);
    const QList<LANInterfaceAddress> interfaces = m_services.interfaces ? m_services.interfaces() : QList<LANInterfaceAddress>{};
    // This computer's own addresses are left out of the targets so that it does not find itself.
    // On a /24 with one own address, 253 of the 254 hosts remain.
    const QSet<QString> own = LANProbe::localIPv4Addresses(interfaces);
    auto targets = std::make_shared<SweepTargets>();
    for (const LANSubnet &subnet : LANProbe::localSubnets(interfaces)) {
        for (const quint32 host : subnet.hosts()) {
            const QString address = LANSubnet::dottedQuad(host);
            if (!own.contains(address))
                targets->addresses.append(address);
            // The limit covers all subnets together, so it has to end the inner loop here and the
            // outer one below. Subnets earlier in interface order are served first.
            if (targets->addresses.size() == kMaxSweepTargets)
                break;
        }
        if (targets->addresses.size() == kMaxSweepTargets)
            break;
    }
    if (targets->addresses.isEmpty())
        co_return;

    // Each worker probes the next target when its last probe has answered, so at most
    // kMaxProbesInFlight run at once and targets start in order.
    std::vector<QCoro::Task<>> workers;
    // No more workers than targets are started, so a short list does not create workers with
    // nothing to do.
    const qsizetype count = std::min<qsizetype>(targets->addresses.size(), kMaxProbesInFlight);
    for (qsizetype i = 0; i < count; ++i)
        workers.push_back(sweepWorker(targets, generation));
    for (QCoro::Task<> &worker : workers)
        co_await std::move(worker);
    if (self && !sweepCancelled(generation))
        publish();
}

QCoro::Task<> PiCandidateFinder::sweepWorker(std::shared_ptr<SweepTargets> targets, quint64 generation)
{
    QPointer<PiCandidateFinder> self(this);
    while (self && !sweepCancelled(generation) && targets->next < targets->addresses.size()) {
        // The index moves on before the await, so no other worker can take the same target while
        // this probe is running.
        const QString target = targets->addresses.at(targets->next++);
        const std::optional<LANHit> hit = co_await LANProbe::probe(target, m_timing.sshPort, m_timing.sweepProbeTimeout, true, this);
        // A cancelled sweep drops what its probes in flight bring back.
        if (!self || sweepCancelled(generation))
            co_return;
        // Misses count too, so the progress reaches 1 once every target has been tried; 51 answers
        // out of 204 give 0.25.
        ++targets->answered;
        setProgress(double(targets->answered) / double(targets->addresses.size()));
        if (hit) {
            Record record;
            record.displayName = target;
            record.nameRank = Record::sweptAddress;
            record.address = hit->address;
            record.banner = hit->banner;
            record.evidence = PiCandidate::Evidence::sshOpen;
            record.evidence |= bannerEvidence(hit->banner);
            addRecord(record);
            // Published for each hit, so machines appear while the sweep is still running.
            publish();
        }
    }
}

void PiCandidateFinder::readARPTable()
{
    if (!m_services.arpTable)
        return;
    const QHash<QString, QString> table = LANProbe::parseARPTable(m_services.arpTable());
    if (table.isEmpty())
        return;
    // Only records that already have an address are completed; an ARP entry alone never adds a
    // machine. The lookup relies on both sides writing addresses as dotted quads. A hardware
    // address from the table replaces an announced one.
    for (Record &record : m_records) {
        if (!record.address)
            continue;
        const auto entry = table.constFind(*record.address);
        if (entry == table.cend())
            continue;
        record.mac = *entry;
        if (LANProbe::isRaspberryPiMAC(*entry))
            record.evidence |= PiCandidate::Evidence::raspberryPiHardware;
    }
    publish();
}

QCoro::Task<> PiCandidateFinder::checkHubs()
{
    QPointer<PiCandidateFinder> self(this);
    // The addresses are copied first because announced machines can add records during the awaits
    // below, which would invalidate a loop over m_records itself.
    QStringList addresses;
    for (const Record &record : std::as_const(m_records)) {
        if (record.address)
            addresses.append(*record.address);
    }
    // One at a time, in record order.
    for (const QString &address : addresses) {
        co_await checkHub(address);
        if (!self)
            co_return;
    }
}

QCoro::Task<> PiCandidateFinder::checkHub(QString address)
{
    const std::optional<QUrl> base = HubAPIClient::makeBaseURL(address, m_timing.hubPort);
    if (!base)
        co_return;
    QPointer<PiCandidateFinder> self(this);
    // The client lives in the coroutine's frame and so outlasts the request that is awaited on it.
    const HubAPIClient client(*base, std::nullopt, m_timing.hubCheckTimeout);
    std::optional<HubInfo> info;
    try {
        info = co_await client.get<HubInfo>(QStringLiteral("api/v1/hub"));
    } catch (...) {
        // No hub answers this computer at that address; what was found there stays.
        co_return;
    }
    if (!self)
        co_return;
    // The record is searched for again by address because the list may have changed during the
    // request. Nothing is kept across the await, and if no record has the address any more the
    // answer is dropped.
    for (Record &record : m_records) {
        if (record.address == address) {
            record.hub = PiCandidate::HubPresence{info->hubId, info->name, info->claimed};
            publish();
            // Leaving the loop straight after publish() matters, since candidatesChanged() runs
            // connected code that might change the records being iterated.
            break;
        }
    }
}

void PiCandidateFinder::addRecord(const Record &record)
{
    PiCandidateMerging::addRecord(m_records, record);
}

void PiCandidateFinder::publish()
{
    // The whole list is ranked anew on each call and compared with the last one, so callers may
    // publish freely and listeners hear only of real changes.
    QList<PiCandidate> candidates = PiCandidateMerging::ranked(m_records);
    if (candidates == m_candidates)
        return;
    // Stored before the signal, so a listener that reads the candidates at once gets the new list.
    m_candidates = std::move(candidates);
    emit candidatesChanged();
}

void PiCandidateFinder::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    emit isSearchingChanged();
}

void PiCandidateFinder::setProgress(double progress)
{
    // An exact comparison is enough here, as it only has to suppress repeats of the same value,
    // such as the resets to 0.
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}
