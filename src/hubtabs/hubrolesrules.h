#pragma once

// The rules of the roles and permissions card, as pure functions over the hub's roles, its
// permission catalog and the card's own optimistic lists (hubrolescardmodel.h).
//
// Role and permission keys are compared as exact, case-sensitive text.

#include "records/people.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace hubroles {

// Width of one role column and of the permission column when the grid scrolls sideways, and the
// gap after it (points).
inline constexpr double kColumnWidth = 88;
inline constexpr double kMinLabelWidth = 300;
inline constexpr double kLabelGap = 12;

// The roles as shown: a stable sort by sortOrder (absent counts as 0), then by name compared by
// code point after canonical normalisation (case-sensitive, not by locale); ties keep the hub's
// order.
QList<HubRole> sortedRoles(const QList<HubRole> &roles);

struct PermissionGroup
{
    QString group;
    QList<HubPermission> permissions;
    friend bool operator==(const PermissionGroup &, const PermissionGroup &) = default;
};

// The catalog in sections by `group`, in order of first appearance; each keeps catalog order.
QList<PermissionGroup> groupedCatalog(const QList<HubPermission> &catalog);

bool isOwnerRole(const HubRole &role);
// A manager may rename or remove it: not built-in and not the owner role.
bool isEditable(const HubRole &role, bool canManage);

// The permission keys shown for a role: its optimistic list when there is one, else the hub's.
QStringList shownPermissions(const HubRole &role, const QHash<QString, QStringList> &optimistic);

// `shown` with `key` switched: its first occurrence removed, or appended at the end.
QStringList toggled(QStringList shown, const QString &key);

// Same keys, whatever the order and repeats.
bool sameKeys(const QStringList &a, const QStringList &b);

// The optimistic lists that stay when the hub's roles go from `before` to `after`: an entry goes
// when the hub now reports it, or reports another change of the role, or the role is gone; it
// stays while the hub still reports the role as it was.
QHash<QString, QStringList> reconcileOptimistic(const QHash<QString, QStringList> &optimistic,
                                                const QList<HubRole> &before, const QList<HubRole> &after);

// Whether the grid scrolls sideways: only once the width is measured (> 0) and the role columns
// with the fixed permission column need more.
bool needsScroll(qsizetype roleCount, double availableWidth);

// "1 person", otherwise "N people" (0 included).
QString memberCountLabel(qint64 count);

// The removal dialog's words. A role still has people when its count is present and not 0.
bool stillHasPeople(const HubRole &role);
QString removalTitle(const HubRole &role);
QString removalMessage(const HubRole &role);

} // namespace hubroles
