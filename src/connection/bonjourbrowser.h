#pragma once

// BonjourBrowser: the hubs announced on the local network.
//
// Every hub announces a DNS-SD service of type "_vantory._tcp" whose TXT record carries its hub
// id ("id") and whether it has an owner ("claimed"). The browser turns each announcement into a
// DiscoveredHub, keeps the list sorted by service name (by code point, canonically equivalent
// names equal, no case folding), and learns each service's IPv4 address: the source resolves
// it, and the address is published only once a TCP connection to it succeeds within the
// connect time-out (4 seconds). Until then, and whenever that fails, a hub keeps its guess: the
// service name with spaces turned into "-" plus ".local", port 8420.
//
// The list is rebuilt from the source's whole result set at every change, so a learned address
// falls back to its guess until it is learned again. The id and claimed flag are the
// announcement's word only; nothing here checks them.
//
// Lives on the main thread. Reports no failure: hubs not announced are simply missing.

#include "platform/avahisource.h"
#include "records/hubs.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QTcpSocket;

class BonjourBrowser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isBrowsing READ isBrowsing NOTIFY isBrowsingChanged)

public:
    static constexpr auto kServiceType = "_vantory._tcp";
    static constexpr int kGuessedPort = 8420;

    // Browses through `source`, which it owns; the system's Avahi daemon when none is given.
    explicit BonjourBrowser(std::unique_ptr<DnsSdSource> source = {}, QObject *parent = nullptr);
    ~BonjourBrowser() override;

    // Starts browsing unless it already does.
    Q_INVOKABLE void start();
    // Stops browsing and every resolution; the list keeps its last value.
    Q_INVOKABLE void stop();

    const QList<DiscoveredHub> &hubs() const { return m_hubs; }
    bool isBrowsing() const { return m_browsing; }

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // Service names whose address is being learned.
    QStringList resolvingNames() const { return m_resolving.keys(); }

    static DiscoveredHub discoveredHub(const DnsSdResult &result);
    // An address's text without an interface scope ("192.168.1.5%en0" -> "192.168.1.5").
    static QString ipv4Text(const QString &address);
    // Whether `a` sorts before `b`: code points of the canonically composed forms.
    static bool serviceNameLess(const QString &a, const QString &b);

signals:
    void hubsChanged();
    void isBrowsingChanged();

private:
    struct Resolution
    {
        quint64 ticket = 0;
        QPointer<QTcpSocket> socket;
    };

    void resultsChanged(const QList<DnsSdResult> &results);
    void resolveAll(const QList<DnsSdResult> &results);
    QCoro::Task<> resolveOne(DnsSdResult result, quint64 ticket);
    void checkReachable(const QString &serviceName, quint64 ticket, const DnsSdAddress &address);
    void setAddress(const QString &host, int port, const QString &serviceName);
    void finishResolving(const QString &serviceName, quint64 ticket);

    std::unique_ptr<DnsSdSource> m_source;
    bool m_browsing = false;
    QList<DiscoveredHub> m_hubs;
    QHash<QString, Resolution> m_resolving;
    quint64 m_nextTicket = 0;
    std::chrono::milliseconds m_connectTimeout{4000};
};
