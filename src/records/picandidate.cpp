#include "records/picandidate.h"

#include <QHash>
#include <QMetaEnum>

using namespace Qt::StringLiterals;

namespace {

// White space and line breaks as the greeting is trimmed: Zs, Zl, Zp, U+0009 to U+000D and
// U+0085, so that a blank greeting, tabs included, gives the empty text.
bool isTrimmed(QChar c)
{
    const auto category = c.category();
    if (category == QChar::Separator_Space || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
        return true;
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x85;
}

QString trimGreeting(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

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
    return QString::fromLatin1(QMetaEnum::fromType<Evidence>().valueToKey(int(evidence)));
}

size_t qHash(const PiCandidate::HubPresence &hub, size_t seed)
{
    return qHashMulti(seed, hub.hubID, hub.name, hub.claimed);
}

size_t qHash(const PiCandidate &candidate, size_t seed)
{
    size_t h = qHashMulti(seed, candidate.host, candidate.displayName);
    h = candidate.macAddress ? qHash(*candidate.macAddress, h ^ 0x9e3779b9u) : qHash(0, h);
    h = candidate.banner ? qHash(*candidate.banner, h ^ 0x9e3779b9u) : qHash(0, h);
    h = qHash(int(candidate.evidence.toInt()), h);
    return candidate.hub ? qHash(*candidate.hub, h ^ 0x9e3779b9u) : qHash(0, h);
}

QString osName(const QString &banner)
{
    QString text = banner;
    text.remove(u"SSH-2.0-"_s);
    const QString trimmed = trimGreeting(text);
    const QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return trimmed;
    QString name = pieces.first();
    name.replace(u"OpenSSH_"_s, u"OpenSSH "_s);
    const QString lower = trimmed.toLower();
    if (lower.contains(u"debian"_s) || lower.contains(u"raspbian"_s))
        name += u" (Debian)"_s;
    return name;
}
