/*
 * Turns the signs collected for a machine into a likelihood number, a line of text and a hash.
 * score() and statusLine() test the same evidence flags in the same order of strength, but a hub
 * found on the machine changes only the line. osName() supplies the software name when a Debian
 * greeting decides that line.
 */
#include "records/picandidate.h"

#include "records/text.h"

#include <QHash>
#include <QMetaEnum>

using namespace Qt::StringLiterals;

// The weights add up, so weaker signs together can pass a stronger one: Debian greeting, known
// host name and announcement give 4 + 3 + 2 = 9, above the 8 of hardware alone.
int PiCandidate::score() const
{
    int total = 0;
    if (evidence.testFlag(Evidence::raspberryPiHardware))
        total += 8;
    if (evidence.testFlag(Evidence::debianBanner))
        total += 4;
    if (evidence.testFlag(Evidence::knownHostname))
        total += 3;
    if (evidence.testFlag(Evidence::bonjour))
        total += 2;
    return total;
}

QString PiCandidate::statusLine() const
{
    if (hub) {
        if (!hub->claimed)
            return u"A Vantory hub is running here, waiting to be claimed"_s;
        return u"“"_s + hub->name + u"” is already set up here"_s;
    }
    if (evidence.testFlag(Evidence::raspberryPiHardware))
        return u"Raspberry Pi · ready for the hub"_s;
    if (evidence.testFlag(Evidence::debianBanner))
        return banner ? u"Linux · "_s + osName(*banner) : u"Linux machine"_s;
    if (evidence.testFlag(Evidence::knownHostname))
        return u"Answers on a Raspberry Pi hostname"_s;
    if (evidence.testFlag(Evidence::bonjour))
        return u"Announced on your network"_s;
    return u"SSH is open"_s;
}

QList<PiCandidate::Evidence> PiCandidate::allEvidence()
{
    return {Evidence::raspberryPiHardware, Evidence::debianBanner, Evidence::bonjour, Evidence::knownHostname, Evidence::sshOpen};
}

QString PiCandidate::evidenceText(Evidence evidence)
{
    // A combination of flags matches no single enumerator and gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Evidence>().valueToKey(int(evidence)));
}

size_t qHash(const PiCandidate::HubPresence &hub, size_t seed)
{
    return qHashMulti(seed, hub.hubID, hub.name, hub.claimed);
}

size_t qHash(const PiCandidate &candidate, size_t seed)
{
    size_t h = qHashMulti(seed, candidate.host, candidate.displayName);
    // An absent field hashes a 0, while a present one starts from an altered seed, so absent and
    // empty take different paths.
    h = candidate.macAddress ? qHash(*candidate.macAddress, h ^ 0x9e3779b9u) : qHash(0, h);
    h = candidate.banner ? qHash(*candidate.banner, h ^ 0x9e3779b9u) : qHash(0, h);
    h = qHash(int(candidate.evidence.toInt()), h);
    return candidate.hub ? qHash(*candidate.hub, h ^ 0x9e3779b9u) : qHash(0, h);
}

QString osName(const QString &banner)
{
    QString text = banner;
    text.remove(u"SSH-2.0-"_s);
    const QString trimmed = ::trimmed(text, TrimSet::BlanksAndLineBreaks);
    const QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
    // A greeting of only the prefix leaves no pieces, and first() needs one.
    if (pieces.isEmpty())
        return trimmed;
    QString name = pieces.first();
    name.replace(u"OpenSSH_"_s, u"OpenSSH "_s);
    // The system's name follows the first space, so the whole greeting is searched: "OpenSSH_8.4p1
    // Raspbian-5" gives "OpenSSH 8.4p1 (Debian)".
    const QString lower = trimmed.toLower();
    if (lower.contains(u"debian"_s) || lower.contains(u"raspbian"_s))
        name += u" (Debian)"_s;
    return name;
}
