#pragma once

// The rules of a hub's page as pure functions: the header's values, the rename editor's limits,
// the missing-hub notice, how activity is merged, which Overview sections and tab parts show,
// and the Overview's figures. HubPageModel applies them to its state; the tests check them as
// tables. No function here reads a clock, a locale or a zone of its own: they are passed in.

#include "records/devices.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "records/people.h"
#include "records/stream.h"

#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One figure of the Overview: a value over its caption. `tone` is a StatStripTone (design).
struct HubStat
{
    Q_GADGET
    QML_VALUE_TYPE(hubStat)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)
public:
    QString value;
    QString caption;
    int tone = 0;
    friend bool operator==(const HubStat &, const HubStat &) = default;
};

// Which form a section takes: nothing, the old-hub note that stands in for it, or the card.
namespace HubSectionForm {
Q_NAMESPACE
QML_ELEMENT
enum Form { Hidden, Note, Card };
Q_ENUM_NS(Form)
} // namespace HubSectionForm

namespace hubpagerules {

// ---- header
// The hub's own name while it answers as itself and reports one; the saved name otherwise.
QString displayName(const KnownHub &hub, const std::optional<HubInfo> &info, bool replaced);
bool canRename(const std::optional<HubInfo> &info, bool replaced);
// This computer's member name: the first self member's name while the hub answers as itself
// (when not empty), else the name saved with the hub.
QString macMemberName(const KnownHub &savedHub, const QList<HubMember> &members, bool replaced);
// host ":" port " · joined as " name.
QString joinedAsLine(const KnownHub &hub, const QString &memberName);

// ---- the rename editor
inline constexpr int kMaxNameCharacters = 80; // user-perceived characters, as typed
// The first 80 characters (grapheme clusters) of `text`; shorter texts come back unchanged.
QString limitDraftName(const QString &text);
// The draft with blanks and line breaks trimmed from both ends; empty: nothing can be saved.
QString trimmedDraft(const QString &text);
// The name sent to the hub: one line, runs of blanks, line breaks and control characters made
// one space, clamped.
QString nameToSend(const QString &draft);
// The name a hub's answer gives the saved hub: its own name, when the answer is from the saved
// hub, the name is not empty and differs from the saved one.
std::optional<QString> nameToAdopt(const HubInfo &answer, const KnownHub &savedHub);

// ---- the missing-hub notice
QString missingHubExplanation(const QString &host, int port);
// The fact row: whether the hub answering there now is claimed (as far as its answer says).
QString replacementFact(const QString &host, int port, const std::optional<HubInfo> &replacement);

// ---- activity
inline constexpr int kActivityLoadLimit = 30; // entries a load asks for
inline constexpr int kActivityCap = 60;       // entries kept after a merge
inline constexpr int kActivityShown = 12;     // entries the Overview lists

// What merging a list of entries into the page's activity does.
struct ActivityMerge
{
    QList<HubActivityEntry> activity; // newest first, at most kActivityCap
    QList<HubActivityEntry> fresh;    // the entries whose id was not held, in the given order
    bool reloadApiKeys = false;       // a fresh "apikey.", "member." or "role." entry, keys loaded
    bool reloadMembers = false;       // a fresh "member." or "role." entry
    bool inviteUsed = false;          // a fresh "member.joined"
    bool signInCodeUsed = false;      // a fresh "member.signed-in"
    bool changed() const { return !fresh.isEmpty(); }
};
// Merges `incoming` into `current`: the fresh entries go in, the list is sorted by id from
// newest (a stable sort) and cut to kActivityCap. Without a fresh entry nothing changes.
ActivityMerge absorbActivity(const QList<HubActivityEntry> &current, const QList<HubActivityEntry> &incoming,
                             bool apiKeysLoaded);
// The entry's time of day in the locale's short time format and the given zone; empty when
// `at` is not a hub time.
QString activityTime(const QString &at, const QLocale &locale, const QTimeZone &zone);

// ---- Zigbee joining
// The ids of the "interviewed" events of `events` that are not in `seen`, each once, in order.
QStringList newInterviewedEvents(const QSet<QString> &seen, const QList<HubZigbeeEvent> &events);

// ---- the Overview
// Devices, offline (warning when one offline device is not known to be elsewhere), need review,
// and the hub's version ("—", muted, before it is known).
QList<HubStat> overviewStats(const QList<HubDeviceSummary> &devices, const std::optional<HubInfo> &info);
bool showsSoftwareSection(const std::optional<HubInfo> &info);
bool showsZigbeeProblemSection(const std::optional<HubInfo> &info);
bool showsRadiosSection(const std::optional<HubInfo> &info);
// Nothing before the hub is known; the note on a hub too old for Wi-Fi networks (whatever the
// role); the card for a member holding "hub.wifi"; nothing otherwise.
HubSectionForm::Form wifiSection(const std::optional<HubInfo> &info, bool holdsWifi);

// ---- the hosted tabs
// Nothing before the hub is known; the note on a hub without API keys; the card otherwise.
HubSectionForm::Form apiKeysSection(const std::optional<HubInfo> &info);
// The card once the stream's access record lists roles; the note otherwise.
HubSectionForm::Form rolesSection(const std::optional<HubAccess> &access);

} // namespace hubpagerules

Q_DECLARE_METATYPE(HubStat)
