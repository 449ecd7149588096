#pragma once

// How Pi discovery turns what its sources heard into one ranked list: one record per machine,
// which name it shows and which host the app connects to, the likeliest Raspberry Pi first.
// Pure functions over the finder's own records.

#include "platform/avahisource.h"
#include "records/picandidate.h"

#include <QList>
#include <QString>

#include <optional>

// What one source, or several merged, know about one machine.
struct PiCandidateRecord
{
    // How good displayName is; a higher rank replaces a lower one, never the reverse.
    enum NameRank { sweptAddress = 0, knownHostname = 1, announcedName = 2 };

    QString displayName;
    int nameRank = sweptAddress;
    std::optional<QString> mdnsHost; // the machine's ".local" name, when a name source gave one
    std::optional<QString> address;  // what answered on the SSH port: an IPv4 address, else a name
    std::optional<QString> mac;      // normalised
    std::optional<QString> banner;
    PiCandidate::EvidenceSet evidence;
    std::optional<PiCandidate::HubPresence> hub;

    // Both have an address: equal addresses. Otherwise: both have an mDNS name and the two are
    // equal ignoring case. A record with an address never matches one with another address
    // through its name.
    bool sameMachine(const PiCandidateRecord &other) const;
    // Folds a newer record in: values this one lacks, the better name, the union of evidence.
    void merge(const PiCandidateRecord &newer);

    friend bool operator==(const PiCandidateRecord &, const PiCandidateRecord &) = default;
};

// A machine announced over DNS-SD under a friendly name, optionally followed by its hardware
// address in square brackets ("Living Room Pi [b8:27:eb:1:2:3]").
struct PiAnnouncement
{
    QString displayName;
    QString hostname; // the display name with " " as "-", plus ".local"
    std::optional<QString> mac;

    // None for a result that is no service or whose name leaves no display name.
    static std::optional<PiAnnouncement> fromResult(const DnsSdResult &result);

    friend bool operator==(const PiAnnouncement &, const PiAnnouncement &) = default;
};

namespace PiCandidateMerging {

// Merges `record` into the first record of the same machine, or appends it; then coalesces.
void addRecord(QList<PiCandidateRecord> &records, const PiCandidateRecord &record);
// Joins every record into the first earlier one of the same machine, in one pass; the first
// record of each machine keeps its place.
QList<PiCandidateRecord> coalesced(const QList<PiCandidateRecord> &records);
// The published list: one candidate per record that has a host the app may connect to (its
// address, else its mDNS name, else its display name, whichever first is a valid host name or
// address), ordered by score, highest first, then by display name in the user's locale,
// ignoring case; equal ones keep their record order.
QList<PiCandidate> ranked(const QList<PiCandidateRecord> &records);

} // namespace PiCandidateMerging
