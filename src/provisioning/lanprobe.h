#pragma once

// The LAN probe: the small toolkit Pi discovery stands on. It answers, without help from the
// machines on the network: does a host accept a TCP connection on a port and what is the first
// line it says; which IPv4 addresses and subnets this computer has and which hosts lie in them;
// and which hardware address the ARP table holds for an address, and whether it belongs to a
// Raspberry Pi maker.
//
// Everything but probe() is plain, synchronous and free of state. The interface list is passed
// in (systemInterfaceAddresses() reads the real one) so that tests never see the host's own.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QObject;

// A host that accepted a probe.
struct LANHit
{
    // The IPv4 address the connection was made to, as a dotted quad; when it ran over IPv6, the
    // host text the probe was given (cut at a "%" zone).
    QString address;
    // The first non-empty line the host sent, trimmed; absent when it sent nothing in time or
    // nothing readable.
    std::optional<QString> banner;

    friend bool operator==(const LANHit &, const LANHit &) = default;
};

// One IPv4 subnet of this computer, both fields in host byte order.
struct LANSubnet
{
    quint32 network = 0; // the interface address AND the netmask
    quint32 mask = 0;

    // network + 1 up to the broadcast address - 1, ascending; empty for a /31 or /32.
    QList<quint32> hosts() const;
    // The four bytes, most significant first, in decimal without leading zeros.
    static QString dottedQuad(quint32 address);

    friend bool operator==(const LANSubnet &, const LANSubnet &) = default;
};

// One address of one network interface, as the interface list gives it.
struct LANInterfaceAddress
{
    QNetworkInterface::InterfaceFlags flags;
    QHostAddress address;
    QHostAddress netmask;
};

namespace LANProbe {

// Connects to `host` (a name or an IPv4 literal) on `port`. Present when a TCP connection was
// established before `timeout`; with `readBanner`, after one read of at most 256 bytes, whose
// first line becomes the banner. A refusal or an unreachable host ends the probe at once with
// no hit; a host that connects but stays silent gives a hit without banner at the time-out.
// The probe settles exactly once. When `owner` is given, its destruction ends the probe at once
// with no hit, so nothing is left running for a gone object; the caller still checks that its
// object is alive when the task resumes.
QCoro::Task<std::optional<LANHit>> probe(QString host, quint16 port, std::chrono::milliseconds timeout,
                                         bool readBanner, QObject *owner = nullptr);

// The banner in the first bytes a host sent: decoded as UTF-8 (invalid UTF-8 gives none), split
// at line breaks, the first non-empty piece trimmed; none when that leaves nothing.
std::optional<QString> bannerLine(QByteArrayView bytes);

// The system's interface list, every address of every interface.
QList<LANInterfaceAddress> systemInterfaceAddresses();

// Every IPv4 address in `interfaces`, whatever the interface's state, as dotted quads.
QSet<QString> localIPv4Addresses(const QList<LANInterfaceAddress> &interfaces);

// The subnets a sweep covers, in interface order without repeats: IPv4 addresses of interfaces
// that are up and running and not loopback, outside 169.254.0.0/16, with a netmask of 22 to 30
// bits.
QList<LANSubnet> localSubnets(const QList<LANInterfaceAddress> &interfaces);

// The ARP table in the layout of /proc/net/arp (a header line, then address, hardware type,
// flags, hardware address, mask and device per line): dotted-quad address to normalised MAC.
// Incomplete entries (flags 0) and hardware addresses that are not six groups are skipped; a
// later line for the same address wins.
QHash<QString, QString> parseARPTable(QStringView table);

// The hardware address in its one normalised form: six groups, upper case, a one-character
// group padded with "0", joined by ":". None unless `text` splits at ":" into exactly six
// non-empty groups.
std::optional<QString> normalisedMAC(QStringView text);

// The first three bytes of the Raspberry Pi makers' hardware addresses, in normalised form.
const QSet<QString> &raspberryPiPrefixes();
// Whether a normalised MAC starts with one of raspberryPiPrefixes().
bool isRaspberryPiMAC(const QString &mac);

} // namespace LANProbe
