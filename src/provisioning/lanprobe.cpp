/*
 * Probes single hosts over TCP and turns raw interface and ARP data into values that discovery can
 * compare. A probe is a coroutine around a ProbeJob, whose timer, socket signals and owner's
 * destruction all lead to finish(), where the first one to arrive settles the result. The
 * remaining functions keep no changing state and share two text forms, the dotted quad for
 * addresses and the upper-case, colon-separated form for hardware addresses. Lookups between their
 * results work only because both sides use these forms.
 */
#include "provisioning/lanprobe.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>
#include <bit>

namespace {

constexpr qint64 kBannerBytes = 256;

// One probe: a socket, its time-out and the result, delivered once by settled(). Everything
// happens on the thread that made it, from the event loop, after the caller awaits settled().
class ProbeJob : public QObject
{
    Q_OBJECT
public:
    ProbeJob(QString host, quint16 port, std::chrono::milliseconds timeout, bool readBanner, QObject *owner)
        : m_host(std::move(host)), m_port(port), m_readBanner(readBanner)
    {
        // As children, the socket and the timer follow the job if it changes thread. They are
        // still members, destroyed before the QObject base would delete its children, so neither
        // is freed twice.
        m_socket.setParent(this);
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_timer.setParent(this);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end a probe 5 % early
        m_timer.setInterval(timeout);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        connect(&m_socket, &QTcpSocket::connected, this, &ProbeJob::onConnected);
        connect(&m_socket, &QTcpSocket::readyRead, this, &ProbeJob::onReadyRead);
        // Refused, unreachable, not found, or closed before a banner arrived.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(std::nullopt); });
        if (owner) {
            // Kept beside the QPointer because a null m_owner alone cannot tell an owner that has
            // gone from one that was never given.
            m_owned = true;
            m_owner = owner;
            connect(owner, &QObject::destroyed, this, [this] {
                // Clearing the address first turns an already connected probe into no hit, since
                // finish() builds a result from whatever address is stored.
                m_address.reset();
                finish(std::nullopt);
            });
        }
        // Started from the event loop, so settled() always comes after the caller awaits it.
        QTimer::singleShot(0, this, &ProbeJob::start);
    }

    std::optional<LANHit> result() const { return m_result; }

signals:
    void settled();

private:
    void start()
    {
        // The owner may have been destroyed between construction and this call, which settles the
        // job early. Without this check a connection would be opened after the result was
        // delivered.
        if (m_settled)
            return;
        if (m_port == 0 || (m_owned && !m_owner)) {
            finish(std::nullopt);
            return;
        }
        m_timer.start();
        m_socket.connectToHost(m_host, m_port);
    }

    void onConnected()
    {
        if (m_settled)
            return;
        // From here on the probe counts as a hit. A time-out or socket error while waiting for the
        // banner still goes through finish(std::nullopt), but the stored address makes that a hit
        // without a banner.
        m_address = remoteAddress();
        if (!m_readBanner)
            finish(std::nullopt);
        else if (m_socket.bytesAvailable() > 0)
            onReadyRead();
    }

    void onReadyRead()
    {
        if (m_settled)
            return;
        // Only the first read counts: a banner in two pieces is read from the first piece.
        finish(LANProbe::bannerLine(m_socket.read(kBannerBytes)));
    }

    QString remoteAddress() const
    {
        bool ipv4 = false;
        const quint32 peer = m_socket.peerAddress().toIPv4Address(&ipv4);
        if (ipv4)
            return LANSubnet::dottedQuad(peer);
        return m_host.section(QLatin1Char('%'), 0, 0);
    }

    void finish(std::optional<QString> banner)
    {
        if (m_settled)
            return;
        // Set before anything else is touched, so a signal raised while the socket is torn down
        // finds the job settled and cannot deliver a second result.
        m_settled = true;
        m_timer.stop();
        // The socket's signals are cut before abort(), which closes the connection at once and
        // drops unread data.
        m_socket.disconnect(this);
        m_socket.abort();
        if (m_address)
            m_result = LANHit{*m_address, std::move(banner)};
        emit settled();
    }

    QString m_host;
    quint16 m_port;
    bool m_readBanner;
    bool m_owned = false;
    QPointer<QObject> m_owner;
    QTcpSocket m_socket;
    QTimer m_timer;
    bool m_settled = false;
    std::optional<QString> m_address;
    std::optional<LANHit> m_result;
};

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QList<quint32> LANSubnet::hosts() const
{
    const quint32 broadcast = network | ~mask;
    QList<quint32> out;
    if (broadcast <= network + 1 || network == 0xFFFFFFFFu)
        return out;
    out.reserve(broadcast - network - 1);
    for (quint32 host = network + 1; host < broadcast; ++host)
        out.append(host);
    return out;
}

QString LANSubnet::dottedQuad(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

namespace LANProbe {

QCoro::Task<std::optional<LANHit>> probe(QString host, quint16 port, std::chrono::milliseconds timeout,
                                         bool readBanner, QObject *owner)
{
    // Not parented to the owner: the job must outlive its own queued settled() signal, which is
    // what resumes this coroutine.
    auto *job = new ProbeJob(std::move(host), port, timeout, readBanner, owner);
    co_await qCoro(job, &ProbeJob::settled);
    // The result is copied out before the job is handed to deleteLater(), so nothing here refers
    // to the job afterwards.
    const std::optional<LANHit> result = job->result();
    job->deleteLater();
    co_return result;
}

std::optional<QString> bannerLine(QByteArrayView bytes)
{
    // Stateless decoding treats a character cut off at the end of the bytes as an error instead of
    // holding it back for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // Leading line breaks are skipped, so "\r\nSSH-2.0-x\r\n" gives "SSH-2.0-x". A first line made
    // only of spaces is not skipped: it is trimmed to nothing and gives no banner, whatever
    // follows it.
    qsizetype start = 0;
    while (start < text.size() && isLineBreak(text.at(start)))
        ++start;
    if (start == text.size())
        return std::nullopt;
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text.at(end)))
        ++end;
    // Only the first line is looked at; white space around it is not part of it.
    const QString line = text.mid(start, end - start).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

QList<LANInterfaceAddress> systemInterfaceAddresses()
{
    QList<LANInterfaceAddress> out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            out.append({interface.flags(), entry.ip(), entry.netmask()});
    }
    return out;
}

QSet<QString> localIPv4Addresses(const QList<LANInterfaceAddress> &interfaces)
{
    QSet<QString> out;
    for (const LANInterfaceAddress &entry : interfaces) {
        if (isIPv4(entry.address))
            out.insert(LANSubnet::dottedQuad(entry.address.toIPv4Address()));
    }
    return out;
}

QList<LANSubnet> localSubnets(const QList<LANInterfaceAddress> &interfaces)
{
    QList<LANSubnet> out;
    for (const LANInterfaceAddress &entry : interfaces) {
        const auto flags = entry.flags;
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (!isIPv4(entry.address) || !isIPv4(entry.netmask))
            continue;
        const quint32 address = entry.address.toIPv4Address();
        const quint32 mask = entry.netmask.toIPv4Address();
        if (address == 0 || mask == 0 || (address & 0xFFFF0000u) == 0xA9FE0000u)
            continue;
        // For a contiguous netmask the number of set bits is the prefix length. The limits bound
        // the work per subnet, from 2 hosts for a /30 to 1022 for a /22; a /16 with its 65534
        // hosts is left out.
        const int bits = std::popcount(mask);
        if (bits < 22 || bits > 30)
            continue;
        const LANSubnet subnet{address & mask, mask};
        // Two interfaces on the same network, such as cable and Wi-Fi, give the same subnet, which
        // must be listed once or its hosts would be probed twice.
        if (!out.contains(subnet))
            out.append(subnet);
    }
    return out;
}

QHash<QString, QString> parseARPTable(QStringView table)
{
    QHash<QString, QString> out;
    const auto lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QStringView line : lines) {
        const auto fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        // The header line, and anything else that does not start with an IPv4 address.
        QHostAddress address;
        if (!address.setAddress(fields.at(0).toString()) || !isIPv4(address))
            continue;
        bool ok = false;
        // Base 0 lets the prefix decide the number format, so the table's "0x2" is read as
        // hexadecimal 2.
        const uint flags = fields.at(2).toString().toUInt(&ok, 0);
        if (!ok || flags == 0) // 0: the entry is incomplete, no answer was heard
            continue;
        const std::optional<QString> mac = normalisedMAC(fields.at(3));
        if (!mac)
            continue;
        out.insert(LANSubnet::dottedQuad(address.toIPv4Address()), *mac);
    }
    return out;
}

std::optional<QString> normalisedMAC(QStringView text)
{
    // Empty groups are kept by this split, so a doubled or trailing colon is rejected instead of
    // shifting the groups. "b8:27:eb:1:2:3" becomes "B8:27:EB:01:02:03".
    const auto groups = text.split(QLatin1Char(':'));
    if (groups.size() != 6 || std::any_of(groups.cbegin(), groups.cend(), [](QStringView g) { return g.isEmpty(); }))
        return std::nullopt;
    QStringList out;
    for (const QStringView group : groups) {
        const QString upper = group.toString().toUpper();
        out.append(upper.size() == 1 ? QLatin1Char('0') + upper : upper);
    }
    return out.join(QLatin1Char(':'));
}

const QSet<QString> &raspberryPiPrefixes()
{
    static const QSet<QString> prefixes{
        QStringLiteral("B8:27:EB"), QStringLiteral("DC:A6:32"), QStringLiteral("E4:5F:01"),
        QStringLiteral("28:CD:C1"), QStringLiteral("2C:CF:67"), QStringLiteral("D8:3A:DD"),
    };
    return prefixes;
}

bool isRaspberryPiMAC(const QString &mac)
{
    // Three two-character groups and two colons make 8 characters. This holds only for the
    // normalised form; a lower-case address would not match.
    return raspberryPiPrefixes().contains(mac.left(8));
}

} // namespace LANProbe

#include "lanprobe.moc"
