/*
 * Parses service announcements, folds what is known about a machine into one record and turns the
 * records into the ordered list that is published. Each new record is merged into a match or
 * appended, after which the whole list is joined again, because a merge can reveal that two older
 * records are one machine. Ranking works on copies and leaves the records as they are.
 */
#include "provisioning/picandidatemerging.h"

#include "install/sshinstaller.h"
#include "provisioning/lanprobe.h"

#include <QCollator>

#include <algorithm>

bool PiCandidateRecord::sameMachine(const PiCandidateRecord &other) const
{
    if (address && other.address)
        return *address == *other.address;
    return mdnsHost && other.mdnsHost && mdnsHost->compare(*other.mdnsHost, Qt::CaseInsensitive) == 0;
}

void PiCandidateRecord::merge(const PiCandidateRecord &newer)
{
    // For the optional values the first one known wins, so the order in which records are merged
    // decides which address, MAC, banner or hub is kept.
    if (!address)
        address = newer.address;
    if (!mdnsHost)
        mdnsHost = newer.mdnsHost;
    if (!mac)
        mac = newer.mac;
    if (!banner)
        banner = newer.banner;
    // The comparison is strict, so between names of equal rank the earlier one stays. Name and
    // rank must change together, or a later merge would judge the wrong name.
    if (nameRank < newer.nameRank) {
        displayName = newer.displayName;
        nameRank = newer.nameRank;
    }
    evidence |= newer.evidence;
    if (!hub)
        hub = newer.hub;
}

std::optional<PiAnnouncement> PiAnnouncement::fromResult(const DnsSdResult &result)
{
    if (!result.isService)
        return std::nullopt;
    const QString &name = result.name;
    PiAnnouncement out;
    out.displayName = name;
    // The last bracket is used, so earlier ones may belong to the name. For "Pi [b8:27:eb:1:2:3]"
    // open is 3 and the size 19, which makes the inner text 14 characters long.
    const qsizetype open = name.lastIndexOf(QLatin1Char('['));
    if (open >= 0 && name.endsWith(QLatin1Char(']'))) {
        const QStringView inner = QStringView(name).mid(open + 1, name.size() - open - 2);
        // Brackets that hold no hardware address stay in the display name.
        if (auto mac = LANProbe::normalisedMAC(inner)) {
            out.mac = mac;
            // Spaces and tabs around the name go; line breaks are part of what was announced.
            QStringView before = QStringView(name).left(open);
            auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
            while (!before.isEmpty() && isBlank(before.front()))
                before = before.mid(1);
            while (!before.isEmpty() && isBlank(before.back()))
                before.chop(1);
            out.displayName = before.toString();
        }
    }
    // A name made of nothing but a bracketed address ends up empty here.
    if (out.displayName.isEmpty())
        return std::nullopt;
    // The copy matters, since replace() changes the string it is called on and displayName must
    // keep its spaces.
    out.hostname = QString(out.displayName).replace(QLatin1Char(' '), QLatin1Char('-')) + QLatin1String(".local");
    return out;
}

namespace PiCandidateMerging {

void addRecord(QList<PiCandidateRecord> &records, const PiCandidateRecord &record)
{
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&](const PiCandidateRecord &existing) { return existing.sameMachine(record); });
    if (same != records.end())
        same->merge(record);
    else
        records.append(record);
    records = coalesced(records);
}

QList<PiCandidateRecord> coalesced(const QList<PiCandidateRecord> &records)
{
    QList<PiCandidateRecord> out;
    out.reserve(records.size());
    for (const PiCandidateRecord &record : records) {
        // Compares against the kept records as already merged, so values gained earlier in the
        // pass count for later matches.
        const auto same = std::find_if(out.begin(), out.end(),
                                       [&](const PiCandidateRecord &kept) { return kept.sameMachine(record); });
        if (same != out.end())
            same->merge(record);
        else
            out.append(record);
    }
    return out;
}

QList<PiCandidate> ranked(const QList<PiCandidateRecord> &records)
{
    QList<PiCandidate> out;
    out.reserve(records.size());
    for (const PiCandidateRecord &record : records) {
        // Names come from the network: one that is no valid host is shown, never connected to.
        std::optional<QString> host;
        // The first value present decides, valid or not, as the break follows the check either
        // way. A record whose address fails the check is left out and not tried again by name.
        for (const std::optional<QString> &choice : {record.address, record.mdnsHost, std::optional(record.displayName)}) {
            if (choice) {
                if (SSHInstaller::isValidHost(*choice))
                    host = choice;
                break;
            }
        }
        if (!host)
            continue;
        PiCandidate candidate;
        candidate.host = *host;
        candidate.displayName = record.displayName;
        candidate.macAddress = record.mac;
        candidate.banner = record.banner;
        candidate.evidence = record.evidence;
        candidate.hub = record.hub;
        out.append(candidate);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable sorting keeps machines that tie on score and name from swapping places between
    // updates.
    std::stable_sort(out.begin(), out.end(), [&](const PiCandidate &a, const PiCandidate &b) {
        const int scoreA = a.score();
        const int scoreB = b.score();
        if (scoreA != scoreB)
            return scoreA > scoreB;
        return collator.compare(a.displayName, b.displayName) < 0;
    });
    return out;
}

} // namespace PiCandidateMerging
