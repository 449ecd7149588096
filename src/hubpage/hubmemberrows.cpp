/*
 * Serves the member rows to a view: setRows passes the current and the new list to applyRows with
 * the member id as key, and data answers one role of one row, partly from the member and partly
 * from flags computed beforehand.
 */
#include "hubpage/hubmemberrows.h"

using namespace Qt::StringLiterals;

void HubMemberRowsModel::setRows(const QList<Row> &rows)
{
    applyRows(m_rows, rows, [](const Row &r) { return r.member.id; });
}

QVariant HubMemberRowsModel::data(const QModelIndex &index, int role) const
{
    // An index that is invalid or past the end gets an empty QVariant, which also keeps at() below
    // within the list.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const HubMember &m = row.member;
    switch (role) {
    case MemberIDRole:
        return m.id;
    case NameRole:
        return m.name;
    case RoleTextRole:
        return m.roleText();
    case RoleIDRole:
        return m.roleId.value_or(QString());
    case IsOwnerRole:
        return m.isOwner();
    case IsSelfRole:
        return m.isSelfMember();
    case ShowsSignInRole:
        return row.showsSignIn;
    case SignInLabelRole:
        return m.isSelfMember() ? u"Add device"_s : u"Sign in again"_s;
    case ShowsRemoveRole:
        return row.showsRemove;
    case RoleMenuRole:
        return row.roleMenu;
    case RoleMenuNameRole:
        return m.name + u"'s role"_s;
    case RenamingRole:
        return row.renaming;
    default:
        return {};
    }
}

QHash<int, QByteArray> HubMemberRowsModel::roleNames() const
{
    // Delegates reach the roles by these names, so a new role needs an entry here as well as a
    // case in data.
    return {{MemberIDRole, "memberId"},       {NameRole, "name"},
            {RoleTextRole, "roleText"},       {RoleIDRole, "roleId"},
            {IsOwnerRole, "isOwner"},         {IsSelfRole, "isSelf"},
            {ShowsSignInRole, "showsSignIn"}, {SignInLabelRole, "signInLabel"},
            {ShowsRemoveRole, "showsRemove"}, {RoleMenuRole, "roleMenu"},
            {RoleMenuNameRole, "roleMenuName"}, {RenamingRole, "renaming"}};
}
