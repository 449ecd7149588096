#pragma once

// A machine on the local network that may be a Raspberry Pi for a hub, with the signs found for
// it, how likely it is to be one, and the line the install page shows for it. Built by the Pi
// finder; never stored or sent.

#include <QFlags>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

struct PiCandidate
{
    Q_GADGET
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QVariant macAddress READ macAddressValue)
    Q_PROPERTY(QVariant banner READ bannerValue)
    Q_PROPERTY(bool hasHub READ hasHub)
    Q_PROPERTY(int score READ score)
    Q_PROPERTY(QString statusLine READ statusLine)
public:
    // The kinds of sign, in declaration order; each one's text is its name.
    enum class Evidence {
        raspberryPiHardware = 0x01, // a Raspberry Pi maker's hardware address range
        debianBanner = 0x02,        // an SSH greeting of a Debian-family system
        bonjour = 0x04,             // announces itself on the network
        knownHostname = 0x08,       // answers on a Raspberry Pi's out-of-the-box host name
        sshOpen = 0x10,             // accepts connections on the SSH port
    };
    Q_ENUM(Evidence)
    Q_DECLARE_FLAGS(EvidenceSet, Evidence)

    // A hub already answering on the machine, as it described itself.
    struct HubPresence
    {
        QString hubID;
        QString name;
        bool claimed = false;
        friend bool operator==(const HubPresence &, const HubPresence &) = default;
    };

    QString host; // identity
    QString displayName;
    std::optional<QString> macAddress;
    std::optional<QString> banner;
    EvidenceSet evidence;
    std::optional<HubPresence> hub;

    QString identity() const { return host; }
    bool hasHub() const { return hub.has_value(); }
    QVariant macAddressValue() const { return macAddress ? QVariant(*macAddress) : QVariant(); }
    QVariant bannerValue() const { return banner ? QVariant(*banner) : QVariant(); }

    // 0 to 17, higher for a likelier Pi: hardware 8, Debian greeting 4, known host name 3,
    // announcement 2, open SSH port 0.
    int score() const;
    // The install page's line for the machine: a hub there decides it, then the strongest sign.
    QString statusLine() const;

    // Every kind of sign in declaration order, and each one's text.
    static QList<Evidence> allEvidence();
    static QString evidenceText(Evidence evidence);

    friend bool operator==(const PiCandidate &, const PiCandidate &) = default;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(PiCandidate::EvidenceSet)

size_t qHash(const PiCandidate::HubPresence &hub, size_t seed = 0);
size_t qHash(const PiCandidate &candidate, size_t seed = 0);

// The short name of the SSH server from its greeting: "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"
// gives "OpenSSH 9.2p1 (Debian)". May be empty.
QString osName(const QString &banner);

Q_DECLARE_METATYPE(PiCandidate)
