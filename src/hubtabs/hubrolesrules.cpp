/*
 * Decides what the roles card shows and allows, without keeping state: the order of columns and
 * sections, which roles can be edited, the keys a role shows, and the dialog's words. A click
 * passes through shownPermissions and toggled; the resulting list later meets the hub's next
 * report in reconcileOptimistic.
 */
#include "hubtabs/hubrolesrules.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace hubroles {

namespace {

// Code points of the canonically composed form: the order does not follow the locale or case.
QList<uint> codePoints(const QString &name)
{
    // Composing first makes "é" equal whether stored as one code point or as e plus an accent.
    // UCS-4 avoids comparing surrogate halves. Case counts: "Z" (90) sorts before "a" (97).
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QList<HubRole> sortedRoles(const QList<HubRole> &roles)
{
    // Holds the sort key beside the role, so each name is normalised once and not at every
    // comparison.
    struct Keyed
    {
        qint64 order;
        QList<uint> name;
        HubRole role;
    };
    QList<Keyed> keyed;
    keyed.reserve(roles.size());
    for (const HubRole &role : roles)
        keyed.append({role.sortOrder.value_or(0), codePoints(role.name), role});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end());
    });
    QList<HubRole> out;
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.append(k.role);
    return out;
}

QList<PermissionGroup> groupedCatalog(const QList<HubPermission> &catalog)
{
    QList<PermissionGroup> out;
    for (const HubPermission &permission : catalog) {
        // Searching all groups so far, not just the last, joins scattered entries: groups A, B, A
        // give A with two permissions, then B with one.
        auto it = std::find_if(out.begin(), out.end(), [&](const PermissionGroup &g) { return g.group == permission.group; });
        if (it == out.end())
            out.append({permission.group, {permission}});
        else
            it->permissions.append(permission);
    }
    return out;
}

bool isOwnerRole(const HubRole &role)
{
    return role.key == u"owner"_s;
}

bool isEditable(const HubRole &role, bool canManage)
{
    return canManage && !role.isBuiltin() && !isOwnerRole(role);
}

QStringList shownPermissions(const HubRole &role, const QHash<QString, QStringList> &optimistic)
{
    const auto it = optimistic.constFind(role.id);
    // The test is for the entry, not its content: an empty optimistic list still wins, as when the
    // last key was switched off.
    return it != optimistic.constEnd() ? *it : role.permissionKeys();
}

QStringList toggled(QStringList shown, const QString &key)
{
    // Switching a off and on turns a, b into b, a, which is why reports are compared with sameKeys
    // and not in order.
    const qsizetype at = shown.indexOf(key);
    if (at >= 0)
        shown.removeAt(at);
    else
        shown.append(key);
    return shown;
}

bool sameKeys(const QStringList &a, const QStringList &b)
{
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end());
}

QHash<QString, QStringList> reconcileOptimistic(const QHash<QString, QStringList> &optimistic,
                                                const QList<HubRole> &before, const QList<HubRole> &after)
{
    QHash<QString, QStringList> kept;
    for (const HubRole &now : after) {
        const auto entry = optimistic.constFind(now.id);
        if (entry == optimistic.constEnd())
            continue;
        // Stays empty for a role that was not in the old list.
        QStringList previous;
        for (const HubRole &old : before) {
            if (old.id == now.id) {
                previous = old.permissionKeys();
                break;
            }
        }
        const QStringList reported = now.permissionKeys();
        // Say the hub had a and a click made it a, b: a report of a, b drops the entry, a keeps
        // it, and a, c drops it. This test comes first, so an edit switched back to the old list
        // is dropped too.
        if (sameKeys(reported, *entry))
            continue; // the hub shows the edit now
        if (sameKeys(reported, previous))
            kept.insert(now.id, *entry); // not reported yet
        // otherwise changed some other way: the hub's list wins
    }
    return kept; // roles no longer reported are left out
}

bool needsScroll(qsizetype roleCount, double availableWidth)
{
    // Three roles need 576, so a width of 575 scrolls and 576 does not.
    return availableWidth > 0 && double(roleCount) * kColumnWidth + kMinLabelWidth + kLabelGap > availableWidth;
}

QString memberCountLabel(qint64 count)
{
    return count == 1 ? u"1 person"_s : QString::number(count) + u" people"_s;
}

bool stillHasPeople(const HubRole &role)
{
    return role.memberCount && *role.memberCount != 0;
}

QString removalTitle(const HubRole &role)
{
    if (stillHasPeople(role))
        return u"“"_s + role.name + u"” can’t be removed yet"_s;
    return u"Remove the role “"_s + role.name + u"”?"_s;
}

QString removalMessage(const HubRole &role)
{
    const qint64 count = role.holders();
    if (count == 0)
        return u"Nobody is in it, so nobody loses anything. You can make it again later."_s;
    if (count == 1)
        return u"One person is in this role. Move them to another one first, then remove it — the hub won't take a "
               u"role away from somebody who is standing in it."_s;
    return QString::number(count)
        + u" people are in this role. Move them to other roles first, then remove it — the hub won't take a role "
          u"away from somebody who is standing in it."_s;
}

} // namespace hubroles
