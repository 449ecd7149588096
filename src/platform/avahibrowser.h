#pragma once

// DNS-SD through the Avahi daemon's D-Bus API (org.freedesktop.Avahi).
//
// Browsing: the browser and resolver signals (ItemNew, ItemRemove, Failure, Found) are hooked
// first, for every object path; Server2.ServiceBrowserPrepare then makes a browser that is not
// yet running, and only then is it started, so no item is missed. Signals are routed by their
// object path. An item announced on several interfaces or protocols is one result while any of them
// remains.
//
// TXT: each item gets a resolver (Server2.ServiceResolverPrepare, addresses not looked up) that
// stays open while the item exists, so a TXT record that changes in place is seen again. An item
// is reported once its TXT record is known, or once Avahi gave up looking for it (then without
// TXT).
//
// Addresses: resolve() asks Server.ResolveService for an IPv4 address, once per call.
//
// Signals are hooked without naming the sender (QtDBus may drop the first signals while it looks
// up a well-known name's owner) and then kept only when they come from the unique name that owned
// org.freedesktop.Avahi when browsing began: any client of the bus could send a signal.
//
// When the daemon goes away its announcements go with it: the list empties, and browsing starts
// again by itself once a daemon owns the name again.
//
// Failures of the daemon are not errors here: the list simply lacks what could not be learned.

#include "platform/avahisource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QPointer>
#include <QSet>

class AvahiDnsSdSource : public DnsSdSource
{
    Q_OBJECT
public:
    explicit AvahiDnsSdSource(QObject *parent = nullptr);
    // Talks to the Avahi daemon on `bus` (the system bus unless a test hands another).
    explicit AvahiDnsSdSource(const QDBusConnection &bus, QObject *parent = nullptr);
    ~AvahiDnsSdSource() override;

    void startBrowsing(const QString &type) override;
    void stopBrowsing() override;
    QCoro::Task<std::optional<DnsSdAddress>> resolve(DnsSdResult result) override;

private slots:
    // Wired by name, the only way QtDBus delivers signals of remote objects.
    void onItemNew(const QDBusMessage &message);
    void onItemRemove(const QDBusMessage &message);
    void onBrowserFailure(const QDBusMessage &message);
    void onResolverFound(const QDBusMessage &message);
    void onResolverFailure(const QDBusMessage &message);

private:
    struct Item
    {
        QString name;
        QString type;
        QString domain;
        QSet<QPair<int, int>> instances; // (interface, protocol) pairs announcing it
        QString resolverPath;            // empty while the resolver is being made
        bool settled = false;            // TXT known, or given up on
        std::optional<QList<QByteArray>> txt;
    };

    QCoro::Task<> openBrowser(QString type, quint64 generation);
    QCoro::Task<> openResolver(QString key, quint64 generation);
    void connectSignals(const QString &path, const QString &interface, const QList<QPair<QString, const char *>> &signalSlots);
    void freeObject(const QString &path, const QString &interface);
    void closeResolver(Item &item);
    void publish();
    void daemonChanged(const QString &newOwner);
    bool fromDaemon(const QDBusMessage &message) const;

    QDBusConnection m_bus;
    class QDBusServiceWatcher *m_watcher = nullptr;
    QString m_type;
    quint64 m_generation = 0;
    bool m_browsing = false;
    bool m_hooked = false;
    QString m_daemon; // the unique bus name of the Avahi daemon browsing for us
    QString m_browserPath;
    QMap<QString, Item> m_items;            // by name, type and domain
    QHash<QString, QString> m_resolverItems; // resolver path -> item key
};
