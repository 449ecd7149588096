#pragma once

// The rows of the Members card: one per member in the order the hub sent them, identified by the
// member's id, each with the controls its gates allow (hubmembersrules.h) and its texts, so the
// view only draws.

#include "connection/keyedrowsmodel.h"
#include "records/people.h"

#include <QtQml/qqmlregistration.h>

class HubMemberRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The member rows come from HubMembersModel.")
public:
    enum Role {
        MemberIDRole = Qt::UserRole + 1,
        NameRole,
        RoleTextRole,
        RoleIDRole,       // the member's role id, for the menu's check mark ("" when unknown)
        IsOwnerRole,
        IsSelfRole,
        ShowsSignInRole,  // a sign-in code button
        SignInLabelRole,  // "Add device" on this computer's row, "Sign in again" on the others
        ShowsRemoveRole,
        RoleMenuRole,     // the role is a menu (else plain text)
        RoleMenuNameRole, // the menu's accessible name: the member's name and "'s role"
        RenamingRole,     // the row shows this computer's name editor
    };
    Q_ENUM(Role)

    struct Row
    {
        HubMember member;
        bool showsSignIn = false;
        bool showsRemove = false;
        bool roleMenu = false;
        bool renaming = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
