#pragma once

// HubMembersModel: the Members card of the People & access tab (MembersCard.qml draws it).
//
// It lists the page's members (HubPageModel::members, in the hub's order) as HubMemberRowsModel
// rows with the controls the role gates allow (hubmembersrules.h), and makes the card's changes,
// one request each, over the page's session:
//   - an invite code for a new member with the role picked (or the default invite role), and a
//     sign-in code for a member ("me" for this computer's own); the page's activity clears them
//     (inviteUsed, signInCodeUsed);
//   - removing a member after a confirmation; changing a role at once, or after a confirmation
//     when the owner role is given or taken; both then read the member list again;
//   - renaming this computer on the hub, in an editor in place of its row; the new name goes to
//     the member list and, through HubStore, to this computer's record of the hub.
// Every failure is one sentence among the card's error lines (or under the name editor).
//
// Busy flags are set before the first wait: one sign-in code request, one removal and one rename
// run at a time; invites and role changes are not guarded (the last answer shown wins).
// The page owns the model (HubPageModel::membersCard), so codes, picks and pending changes last
// across tab changes, and a change a button started runs to its end while the page lives; its
// requests are bound to the model.

#include "hubpage/hubconfirmation.h"
#include "hubpage/hubmemberrows.h"
#include "hubpage/hubmembersrules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

struct HubMembersTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubMembersTexts)
    Q_PROPERTY(QString thisComputer MEMBER thisComputer CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    Q_PROPERTY(QString remove MEMBER remove CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString invite MEMBER invite CONSTANT)
    Q_PROPERTY(QString inviteCode MEMBER inviteCode CONSTANT)
    Q_PROPERTY(QString inviteRole MEMBER inviteRole CONSTANT)
    Q_PROPERTY(QString validity MEMBER validity CONSTANT)
    Q_PROPERTY(QString members MEMBER members CONSTANT)

public:
    QString thisComputer = QStringLiteral("This computer");
    QString rename = QStringLiteral("Rename");
    QString remove = QStringLiteral("Remove");
    QString namePrompt = QStringLiteral("Name for this computer");
    QString save = QStringLiteral("Save");
    QString cancel = QStringLiteral("Cancel");
    QString invite = QStringLiteral("Invite a Family Member…");
    QString inviteCode = QStringLiteral("Invite code:");
    QString inviteRole = QStringLiteral("Role for this invite");
    QString validity = QStringLiteral("valid 15 minutes");
    QString members = QStringLiteral("Members of this home");
};
Q_DECLARE_METATYPE(HubMembersTexts)

// A role as the card's controls offer it: its id and its name (the pills' value and label).
struct HubRoleOption
{
    Q_GADGET
    QML_VALUE_TYPE(hubRoleOption)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    QString value;
    QString label;
    friend bool operator==(const HubRoleOption &, const HubRoleOption &) = default;
};
Q_DECLARE_METATYPE(HubRoleOption)

class HubMembersModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(HubMembersTexts texts READ texts CONSTANT)
    Q_PROPERTY(HubMemberRowsModel *rows READ rows CONSTANT)

    // The invite row (shown to a member who holds "member.invite").
    Q_PROPERTY(bool offersInvite READ offersInvite NOTIFY changed)
    Q_PROPERTY(int inviteRoleControl READ inviteRoleControlValue NOTIFY changed) // 0 none, 1 pills, 2 menu
    Q_PROPERTY(QString inviteRoleSelection READ inviteRoleSelection WRITE setInviteRoleSelection NOTIFY changed)
    Q_PROPERTY(QString inviteRoleMenuLabel READ inviteRoleMenuLabel NOTIFY changed)
    Q_PROPERTY(bool hasInvite READ hasInvite NOTIFY changed)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY changed)
    Q_PROPERTY(QString inviteValidity READ inviteValidity NOTIFY changed)

    // The sign-in code on show.
    Q_PROPERTY(bool hasSignInCode READ hasSignInCode NOTIFY changed)
    Q_PROPERTY(QString signInCodeLabel READ signInCodeLabel NOTIFY changed)
    Q_PROPERTY(QString signInCode READ signInCodeText NOTIFY changed)
    Q_PROPERTY(QString signInCodeExplanation READ signInCodeExplanation NOTIFY changed)

    // The roles this computer's member may hand out, in the hub's order: the choices of the role
    // menus and of the invite's role.
    Q_PROPERTY(QList<HubRoleOption> roleOptions READ roleOptions NOTIFY changed)

    Q_PROPERTY(bool signInBusy READ signInBusy NOTIFY changed)
    Q_PROPERTY(bool removeBusy READ removeBusy NOTIFY changed)
    // In this order: the sign-in code's, the invite's, the removal's, the role change's.
    Q_PROPERTY(QStringList errorLines READ errorLines NOTIFY changed)

    Q_PROPERTY(HubConfirmation removal READ removal NOTIFY changed)
    Q_PROPERTY(HubConfirmation ownerChange READ ownerChangeConfirmation NOTIFY changed)

    // This computer's name editor.
    Q_PROPERTY(QString renamingMemberID READ renamingMemberID NOTIFY changed)
    Q_PROPERTY(QString nameDraft READ nameDraft WRITE setNameDraft NOTIFY nameDraftChanged)
    Q_PROPERTY(bool renameBusy READ renameBusy NOTIFY changed)
    Q_PROPERTY(QString renameError READ renameError NOTIFY changed)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY nameDraftChanged)

public:
    explicit HubMembersModel(QObject *parent = nullptr);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    static HubMembersTexts texts() { return {}; }
    HubMemberRowsModel *rows() const { return m_rows; }
    HubMembersSnapshot snapshot() const;

    bool offersInvite() const;
    hubmembers::InviteRoleControl inviteRoleControl() const;
    int inviteRoleControlValue() const { return int(inviteRoleControl()); }
    QString inviteRoleSelection() const;
    void setInviteRoleSelection(const QString &roleID);
    QString inviteRoleMenuLabel() const;
    const std::optional<HubInvite> &invite() const { return m_invite; }
    bool hasInvite() const { return m_invite.has_value(); }
    QString inviteCode() const { return m_invite ? m_invite->code : QString(); }
    QString inviteValidity() const;

    const std::optional<HubInvite> &signInCode() const { return m_signInCode; }
    bool hasSignInCode() const { return m_signInCode.has_value(); }
    QString signInCodeLabel() const;
    QString signInCodeText() const { return m_signInCode ? m_signInCode->code : QString(); }
    QString signInCodeExplanation() const;

    QList<HubRole> assignableRoles() const;
    QList<HubRoleOption> roleOptions() const;

    bool signInBusy() const { return m_signInBusy; }
    bool removeBusy() const { return m_removeBusy; }
    QString signInError() const { return m_signInError; }
    QString inviteError() const { return m_inviteError; }
    QString removeError() const { return m_removeError; }
    QString roleError() const { return m_roleError; }
    QStringList errorLines() const;

    const std::optional<HubMember> &pendingRemoval() const { return m_pendingRemoval; }
    const std::optional<HubOwnerChange> &pendingOwnerChange() const { return m_pendingOwnerChange; }
    HubConfirmation removal() const;
    HubConfirmation ownerChangeConfirmation() const;

    QString renamingMemberID() const { return m_renamingMemberID; }
    QString nameDraft() const { return m_nameDraft; }
    // Clamped to 80 UTF-16 units on every change.
    void setNameDraft(const QString &text);
    bool renameBusy() const { return m_renameBusy; }
    QString renameError() const { return m_renameError; }
    bool canSaveName() const;

    // ---- what the card's controls do (by member id, as the rows hand it)
    // Reads the hub's permission catalog once for the page (the tab's API keys and roles use it).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void createInvite() { sendInvite(); }
    Q_INVOKABLE void giveSignInCode(const QString &memberID);
    Q_INVOKABLE void askToRemove(const QString &memberID);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void dismissRemoval();
    Q_INVOKABLE void chooseRole(const QString &memberID, const QString &roleID);
    Q_INVOKABLE void confirmOwnerChange();
    Q_INVOKABLE void dismissOwnerChange();
    Q_INVOKABLE void startRename(const QString &memberID);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveName();

    // ---- the requests (each awaitable for tests)
    QCoro::Task<> sendInvite();
    QCoro::Task<> createSignInCode(HubMember member);
    QCoro::Task<> removeMember(HubMember member);
    QCoro::Task<> changeMemberRole(HubMember member, QString roleID);
    QCoro::Task<> saveMemberName();

signals:
    void pageChanged();
    void changed();
    void nameDraftChanged();
    // The name editor opened: the view moves the focus into its field.
    void renameStarted();

private:
    std::optional<HubMember> memberByID(const QString &id) const;
    void refreshRows();
    void closeRename();

    QPointer<HubPageModel> m_page;
    HubMemberRowsModel *m_rows = nullptr;
    QList<QMetaObject::Connection> m_pageConnections;

    std::optional<QString> m_inviteRoleID;
    std::optional<HubInvite> m_invite;
    QString m_inviteError;
    std::optional<HubInvite> m_signInCode;
    bool m_signInBusy = false;
    QString m_signInError;
    bool m_removeBusy = false;
    QString m_removeError;
    QString m_roleError;
    std::optional<HubMember> m_pendingRemoval;
    std::optional<HubOwnerChange> m_pendingOwnerChange;
    QString m_renamingMemberID;
    QString m_nameDraft;
    bool m_renameBusy = false;
    QString m_renameError;
};
