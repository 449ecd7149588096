#pragma once

// The seam in front of name resolution for Pi discovery: a host name to its first IPv4 address.

#include <QDBusConnection>
#include <QString>

#include <QCoroTask>

#include <optional>

class HostResolver
{
public:
    virtual ~HostResolver() = default;
    // The first IPv4 address of `name` (not 0.0.0.0) as a dotted quad, or none. The task never
    // touches the resolver after it has been destroyed.
    virtual QCoro::Task<std::optional<QString>> resolveIPv4(QString name) = 0;
};

// The system resolver (getaddrinfo, off the main thread); a ".local" name that it cannot answer
// is asked of the Avahi daemon on `bus`, so multicast names resolve where the system's name
// service has no multicast DNS module.
class SystemHostResolver : public HostResolver
{
public:
    explicit SystemHostResolver(QDBusConnection bus = QDBusConnection::systemBus());
    QCoro::Task<std::optional<QString>> resolveIPv4(QString name) override;

    // How long the Avahi daemon is given for one name.
    static constexpr int kAvahiTimeoutMs = 5000;

private:
    QDBusConnection m_bus;
};
