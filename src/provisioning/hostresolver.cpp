#include "provisioning/hostresolver.h"

#include "provisioning/lanprobe.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHostAddress>
#include <QHostInfo>

#include <QCoroDBus>
#include <QCoroSignal>

namespace {

// Carries one lookup's answer back to the coroutine; outlives the queued signal that resumes it.
class LookupRelay : public QObject
{
    Q_OBJECT
public:
    QHostInfo info;
signals:
    void done();
};

std::optional<QString> usableIPv4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 value = address.toIPv4Address();
    if (value == 0)
        return std::nullopt;
    return LANSubnet::dottedQuad(value);
}

QCoro::Task<std::optional<QString>> systemLookup(QString name)
{
    auto *relay = new LookupRelay;
    const int lookup = QHostInfo::lookupHost(name, relay, [relay](const QHostInfo &info) {
        relay->info = info;
        emit relay->done();
    });
    // A lookup still under way when the application quits ends first: its answer would
    // otherwise be delivered after the application object has gone.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, relay, [lookup] { QHostInfo::abortHostLookup(lookup); });
    co_await qCoro(relay, &LookupRelay::done);
    const QHostInfo info = relay->info;
    relay->deleteLater();
    if (info.error() != QHostInfo::NoError)
        co_return std::nullopt;
    for (const QHostAddress &address : info.addresses()) {
        if (auto text = usableIPv4(address))
            co_return text;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> avahiLookup(QDBusConnection bus, QString name)
{
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Avahi"), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.Avahi.Server"),
                                                       QStringLiteral("ResolveHostName"));
    // Any interface, IPv4 only, no flags.
    constexpr int kAnyInterface = -1;
    constexpr int kIPv4 = 0;
    call << kAnyInterface << kIPv4 << name << kIPv4 << 0u;
    const QDBusMessage reply = co_await bus.asyncCall(call, SystemHostResolver::kAvahiTimeoutMs);
    // (interface, protocol, name, address protocol, address, flags)
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 5)
        co_return std::nullopt;
    co_return usableIPv4(QHostAddress(reply.arguments().at(4).toString()));
}

} // namespace

SystemHostResolver::SystemHostResolver(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

QCoro::Task<std::optional<QString>> SystemHostResolver::resolveIPv4(QString name)
{
    if (const QHostAddress literal(name); !literal.isNull())
        co_return usableIPv4(literal);
    const QDBusConnection bus = m_bus; // the resolver may be gone once a lookup resumes
    // Each await stands alone in its statement: GCC 12 miscompiles awaits inside conditions.
    std::optional<QString> address = co_await systemLookup(name);
    if (!address && name.endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
        address = co_await avahiLookup(bus, name);
    co_return address;
}

#include "hostresolver.moc"
