#pragma once

// The seam in front of DNS-SD: browsing one service type and resolving a service to an IPv4
// address and port. AvahiDnsSdSource (avahibrowser.h) talks to the system's Avahi daemon;
// FakeDnsSdSource (avahifake.h) is scripted by tests and by screens shown without a network.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// One browse result: a service instance with what its TXT record says.
struct DnsSdResult
{
    QString name;   // the instance name, as announced
    QString type;   // "_vantory._tcp"
    QString domain; // "local"
    // False for a result that names no service instance (kept for sources that report such).
    bool isService = true;
    // The TXT record's strings, each "key=value" or a bare "key"; absent when no TXT record is
    // known for the service.
    std::optional<QList<QByteArray>> txt;

    // The value of a TXT key: keys compare case-insensitively and only the first occurrence
    // counts. A bare key or "key=" gives empty text; a missing key or TXT record gives nothing.
    std::optional<QString> txtValue(QByteArrayView key) const;

    friend bool operator==(const DnsSdResult &, const DnsSdResult &) = default;
};

struct DnsSdAddress
{
    QHostAddress address;
    quint16 port = 0;
};

class DnsSdSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts browsing for `type` in the default domain; results arrive by resultsChanged.
    virtual void startBrowsing(const QString &type) = 0;
    // Stops browsing; no result arrives after this until the next startBrowsing().
    virtual void stopBrowsing() = 0;
    // An IPv4 address and port where the service is announced, or nothing. The returned task
    // never touches the source after it has been destroyed.
    virtual QCoro::Task<std::optional<DnsSdAddress>> resolve(DnsSdResult result) = 0;

signals:
    // The whole current set of results, after every change of any of them.
    void resultsChanged(const QList<DnsSdResult> &results);
};
