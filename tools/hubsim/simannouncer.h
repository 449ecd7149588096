#pragma once

// SimAnnouncer: announces a running HubSim on the local network the way a hub announces itself,
// so that Corvel's browser finds it: a DNS-SD service of type "_vantory._tcp" on the simulator's
// port, whose TXT record carries the hub id ("id=…") and whether the hub has an owner
// ("claimed=1" or "claimed=0"; a reader takes only "0" as no owner, so "true"/"false" would read
// as owned both ways). The record follows the hub: when a pairing gives the hub its owner, the
// TXT record is updated in place.
//
// It talks to the system's Avahi daemon over D-Bus (org.freedesktop.Avahi: an EntryGroup with
// AddService and Commit). The service is published on the interface that holds the listening
// address, or on every interface for a wildcard address; the address a browser resolves it to is
// then one where the simulator answers. Its instance name is the hub's name; when another service
// holds that name, Avahi's alternative name ("Maple House #2") is taken.
//
// The announcement lives in the daemon as long as this process's bus connection does, so it goes
// when the simulator ends, however it ends. A missing bus, a missing daemon or a refusal is one
// sentence (problem()); the simulator keeps answering at its address. A daemon that starts or
// restarts later gets the announcement again. Signals are taken only from the daemon that owns
// the Avahi name: any client of the bus could send one.

#include <QDBusConnection>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

class HubSim;
class QDBusMessage;
class QDBusServiceWatcher;

class SimAnnouncer : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kServiceType = "_vantory._tcp";

    // Announces `hub` (already listening) on `bus`, the system bus unless a test hands another.
    explicit SimAnnouncer(HubSim &hub, QObject *parent = nullptr);
    SimAnnouncer(HubSim &hub, const QDBusConnection &bus, QObject *parent = nullptr);
    ~SimAnnouncer() override;

    // Starts announcing; what happens is reported by the signals below.
    void start();

    // The TXT record the hub's state gives now: "id=<hub id>", "claimed=1|0".
    static QList<QByteArray> txtFor(const HubSim &hub);
    // A DNS-SD instance name made of the hub's name: at most 63 bytes of UTF-8, cut between
    // characters; "Vantory hub simulator" for a hub without a name.
    static QString serviceNameFor(const HubSim &hub);

    // Where the service is published for a listening address: the index of the interface holding
    // the address and the Avahi protocol of its family (0 IPv4, 1 IPv6), or -1 and -1 (every
    // interface, both protocols) for a wildcard address.
    struct Scope
    {
        int interfaceIndex = -1;
        int protocol = -1;
    };
    static Scope scopeFor(const QHostAddress &listening);

signals:
    // The service is published under `name` with the TXT record `txt` (again after a change).
    void announced(const QString &name, const QList<QByteArray> &txt);
    // One sentence on why the simulator is not (or no longer) announced.
    void problem(const QString &sentence);

private slots:
    // Wired by name, the only way QtDBus delivers signals of remote objects.
    void onServerStateChanged(const QDBusMessage &message);
    void onGroupStateChanged(const QDBusMessage &message);

private:
    QCoro::Task<> findDaemon(quint64 generation);
    QCoro::Task<> announce(quint64 generation);
    QCoro::Task<> publishService(quint64 generation);
    QCoro::Task<> takeAlternativeName(quint64 generation);
    QCoro::Task<> updateTxt(quint64 generation);
    void daemonChanged(const QString &newOwner);
    // Forgets the group (freeing it in the daemon when it still lives) and ends every step under way.
    void dropGroup(bool freeInDaemon);

    HubSim &m_hub;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    Scope m_scope;
    quint64 m_generation = 0;
    QString m_daemon;       // unique bus name of the daemon that holds the announcement
    QString m_groupPath;    // the entry group, empty while there is none
    bool m_committed = false;
    QString m_name;         // the instance name asked for (or Avahi's alternative)
    QList<QByteArray> m_txt; // the TXT record last handed to the daemon
};
