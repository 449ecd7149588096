/*
 * Runs the member card of a hub page: rows, invites, sign-in codes, removals, role changes and
 * this computer's name. State changes are announced through changed, which also rebuilds the rows
 * from the page's members and gates. Requests to the hub share one shape: clientOf waits for a
 * client, sendHubChange sends, and after a wait the coroutine checks that the model still exists
 * before it touches a field. Removals and some role changes first park a pending value, which the
 * confirm methods take out and send.
 */
#include "hubpage/hubmembersmodel.h"

#include "connection/hubstore.h"
#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"
#include "records/text.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The client for the page's hub, once its session gives one; none without a page, a session or a
// client, or when `owner` goes first.
QCoro::Task<std::optional<HubAPIClient>> clientOf(QPointer<HubPageModel> page, QObject *owner)
{
    QPointer<HubSession> session = page ? page->session() : nullptr;
    if (!session)
        co_return std::nullopt;
    co_return co_await session->awaitClient(owner);
}

} // namespace

HubMembersModel::HubMembersModel(QObject *parent) : QObject(parent), m_rows(new HubMemberRowsModel(this))
{
    // Made first, in the constructor, so for direct connections the rows are already rebuilt when
    // slots connected later to changed run.
    connect(this, &HubMembersModel::changed, this, &HubMembersModel::refreshRows);
}

void HubMembersModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // The handles are kept so that only the links to the previous page are cut; without this, its
    // signals would go on resetting the invite and the code shown for the new page.
    for (const auto &c : std::as_const(m_pageConnections))
        disconnect(c);
    m_pageConnections.clear();
    m_page = page;
    if (page) {
        const auto update = [this] { emit changed(); };
        m_pageConnections = {
            connect(page, &HubPageModel::membersChanged, this, update),
            connect(page, &HubPageModel::gatesChanged, this, update),
            connect(page, &HubPageModel::infoChanged, this, update),
            connect(page, &HubPageModel::inviteUsed, this,
                    [this] {
                        m_invite.reset();
                        emit changed();
                    }),
            connect(page, &HubPageModel::signInCodeUsed, this,
                    [this] {
                        m_signInCode.reset();
                        emit changed();
                    }),
            // The hub-name editor opened: this computer's name editor closes.
            connect(page, &HubPageModel::renameBegan, this,
                    [this] {
                        m_renameError.clear();
                        closeRename();
                    }),
        };
    }
    emit pageChanged();
    emit changed();
}

HubMembersSnapshot HubMembersModel::snapshot() const
{
    HubMembersSnapshot s;
    if (!m_page)
        return s;
    s.gates = m_page->gateInputs();
    const std::optional<HubInfo> info = m_page->info();
    // True only when the info, its pairing part and the flag itself are all there and the flag is
    // set; a hub that does not send the flag counts as not offering sign-in codes.
    s.signInCodes = info && info->pairing && info->pairing->signInCodes.value_or(false);
    return s;
}

void HubMembersModel::refreshRows()
{
    const HubMembersSnapshot s = snapshot();
    QList<HubMemberRowsModel::Row> rows;
    if (m_page) {
        for (const HubMember &m : m_page->members()) {
            HubMemberRowsModel::Row row;
            row.member = m;
            row.showsSignIn = hubmembers::canGiveSignInCode(s, m);
            row.showsRemove = hubmembers::canRemoveMember(s.gates, m);
            row.roleMenu = hubmembers::roleControl(s.gates, m) == hubmembers::RoleControl::Menu;
            // The test for an empty id keeps a member whose own id is empty from showing the
            // editor while nobody is being renamed.
            row.renaming = !m_renamingMemberID.isEmpty() && m.id == m_renamingMemberID;
            rows.append(row);
        }
    }
    m_rows->setRows(rows);
}

// Returns a copy of the first match, so a caller may keep it across a co_await even if the page
// replaces its member list meanwhile. The result is empty without a page or for an id that is no
// longer listed.
std::optional<HubMember> HubMembersModel::memberByID(const QString &id) const
{
    if (!m_page)
        return std::nullopt;
    for (const HubMember &m : m_page->members()) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

QList<HubRole> HubMembersModel::assignableRoles() const
{
    return m_page ? hubgates::assignableRoles(m_page->gateInputs()) : QList<HubRole>();
}

QList<HubRoleOption> HubMembersModel::roleOptions() const
{
    QList<HubRoleOption> options;
    for (const HubRole &role : assignableRoles())
        options.append({role.id, role.name});
    return options;
}

// ---- invites ------------------------------------------------------------------------------

bool HubMembersModel::offersInvite() const
{
    return m_page && hubgates::holds(m_page->gateInputs(), u"member.invite"_s);
}

hubmembers::InviteRoleControl HubMembersModel::inviteRoleControl() const
{
    return hubmembers::inviteRoleControl(assignableRoles().size());
}

QString HubMembersModel::inviteRoleSelection() const
{
    if (!m_page)
        return m_inviteRoleID.value_or(QString());
    // sendInvite resolves the role with the same call and inputs, so the role on show is the one
    // an invite would carry. Without a page there are no gates to check against, and the stored
    // choice is returned as it is.
    return hubmembers::inviteRoleInEffect(m_inviteRoleID, m_page->gateInputs()).value_or(QString());
}

void HubMembersModel::setInviteRoleSelection(const QString &roleID)
{
    // Before the first choice m_inviteRoleID is empty, which differs from every string, so even an
    // empty roleID is stored and announced then.
    if (m_inviteRoleID == roleID)
        return;
    m_inviteRoleID = roleID;
    emit changed();
}

QString HubMembersModel::inviteRoleMenuLabel() const
{
    return hubmembers::inviteRoleMenuLabel(inviteRoleSelection(), assignableRoles());
}

QString HubMembersModel::inviteValidity() const
{
    return m_invite ? hubmembers::inviteValidity(*m_invite) : QString();
}

QCoro::Task<> HubMembersModel::sendInvite()
{
    QPointer<HubMembersModel> self(this);
    // Resolved before the first wait, so choosing another role while the client or the answer is
    // pending does not alter this invite.
    const std::optional<QString> roleID =
        m_page ? hubmembers::inviteRoleInEffect(m_inviteRoleID, m_page->gateInputs()) : std::nullopt;
    const std::optional<HubAPIClient> client = co_await clientOf(m_page, this);
    if (!self || !client)
        co_return;
    // The earlier error is cleared only once there is a client to send with; if none comes, the
    // card stays as it was.
    m_inviteError.clear();
    emit changed();
    const std::function<QCoro::Task<HubInvite>(const HubAPIClient &)> send = [roleID](const HubAPIClient &c) {
        return c.invite(roleID);
    };
    auto answer = co_await sendHubChange(this, *client, send);
    if (!self || answer.dropped())
        co_return;
    if (answer.answered()) {
        m_invite = *answer.value;
    } else {
        // The code on show is gone with the failure, and the card says why.
        m_invite.reset();
        m_inviteError = hubmembers::inviteFailureMessage(answer.error);
    }
    emit changed();
}

// ---- sign-in codes ------------------------------------------------------------------------

QString HubMembersModel::signInCodeLabel() const
{
    return m_signInCode ? hubmembers::signInCodeLabel(*m_signInCode) : QString();
}

QString HubMembersModel::signInCodeExplanation() const
{
    return m_signInCode ? hubmembers::signInCodeExplanation(*m_signInCode) : QString();
}

void HubMembersModel::giveSignInCode(const QString &memberID)
{
    if (const auto member = memberByID(memberID))
        createSignInCode(*member);
}

QCoro::Task<> HubMembersModel::createSignInCode(HubMember member)
{
    // The busy flag is tested and set before the first co_await, so a second press during the wait
    // returns here and no second code is requested.
    if (m_signInBusy || !m_page || !m_page->session())
        co_return;
    QPointer<HubMembersModel> self(this);
    m_signInBusy = true;
    m_signInError.clear();
    emit changed();
    const std::optional<HubAPIClient> client = co_await clientOf(m_page, this);
    if (!self)
        co_return;
    // Without a client nothing is sent and no error is set; control falls through to the end,
    // where the busy flag is released.
    if (client) {
        const QString id = hubmembers::signInMemberID(member);
        const std::function<QCoro::Task<HubInvite>(const HubAPIClient &)> send = [id](const HubAPIClient &c) {
            return c.inviteMember(id);
        };
        auto answer = co_await sendHubChange(this, *client, send);
        if (!self || answer.dropped())
            co_return;
        // The failure test has to come first, because the next branch reads answer.value, which
        // holds a result only when the hub answered.
        if (answer.failed())
            m_signInError = hubmembers::signInFailureMessage(answer.error, member.name);
        else if (!answer.value->memberId)
            m_signInError = hubmembers::kOldHubSignInCodes; // an ordinary invite: a hub from before sign-in codes
        else
            m_signInCode = *answer.value;
    }
    m_signInBusy = false;
    emit changed();
}

// ---- removal ------------------------------------------------------------------------------

HubConfirmation HubMembersModel::removal() const
{
    HubConfirmation c;
    if (!m_pendingRemoval)
        return c;
    c.shown = true;
    c.title = hubmembers::memberRemovalTitle(*m_pendingRemoval);
    c.message = hubmembers::memberRemovalMessage(*m_pendingRemoval);
    c.confirmLabel = u"Remove"_s;
    c.destructive = true;
    return c;
}

void HubMembersModel::askToRemove(const QString &memberID)
{
    if (const auto member = memberByID(memberID)) {
        m_pendingRemoval = *member;
        emit changed();
    }
}

void HubMembersModel::confirmRemoval()
{
    if (!m_pendingRemoval)
        return;
    // Copied before the reset, which destroys the stored member. Clearing the question before
    // sending closes it at once, and a second confirm then finds nothing pending.
    const HubMember member = *m_pendingRemoval; // the removal keeps its own copy
    m_pendingRemoval.reset();
    emit changed();
    removeMember(member);
}

void HubMembersModel::dismissRemoval()
{
    if (!m_pendingRemoval)
        return;
    m_pendingRemoval.reset();
    emit changed();
}

QCoro::Task<> HubMembersModel::removeMember(HubMember member)
{
    // One removal runs at a time. The flag stays set through the member reload as well, so the
    // next removal can start only after the list has been asked for again.
    if (m_removeBusy || !m_page || !m_page->session())
        co_return;
    QPointer<HubMembersModel> self(this);
    m_removeBusy = true;
    m_removeError.clear();
    emit changed();
    const std::optional<HubAPIClient> client = co_await clientOf(m_page, this);
    if (!self)
        co_return;
    if (client) {
        const QString id = member.id;
        const std::function<QCoro::Task<>(const HubAPIClient &)> send = [id](const HubAPIClient &c) {
            return c.removeMember(id);
        };
        auto answer = co_await sendHubChange(this, *client, send);
        if (!self || answer.dropped())
            co_return;
        if (answer.answered()) {
            // The user may have opened another question while the request ran. If A was removed
            // and the question is now about B, it stays; if it asks about A again, it closes,
            // since that member is gone.
            if (m_pendingRemoval && m_pendingRemoval->id == member.id)
                m_pendingRemoval.reset();
            if (QPointer<HubPageModel> page = m_page)
                co_await page->reloadMembers();
            // The reload is another wait during which the model may be destroyed, so the earlier
            // check no longer covers the lines below.
            if (!self)
                co_return;
        } else {
            m_removeError = hubmembers::memberRemovalFailureMessage(answer.error, member.name);
        }
    }
    m_removeBusy = false;
    emit changed();
}

// ---- roles --------------------------------------------------------------------------------

HubConfirmation HubMembersModel::ownerChangeConfirmation() const
{
    HubConfirmation c;
    if (!m_pendingOwnerChange)
        return c;
    c.shown = true;
    c.title = hubmembers::ownerChangeTitle(*m_pendingOwnerChange);
    c.message = hubmembers::ownerChangeMessage(*m_pendingOwnerChange);
    c.confirmLabel = hubmembers::ownerChangeAction(*m_pendingOwnerChange);
    c.destructive = hubmembers::ownerChangeIsDestructive(*m_pendingOwnerChange);
    return c;
}

void HubMembersModel::chooseRole(const QString &memberID, const QString &roleID)
{
    const auto member = memberByID(memberID);
    if (!member)
        return;
    // The roles are read afresh, so a pick from a menu drawn before the gates changed is dropped
    // here when the role may no longer be assigned.
    const QList<HubRole> roles = assignableRoles();
    const auto role = std::find_if(roles.cbegin(), roles.cend(), [&](const HubRole &r) { return r.id == roleID; });
    if (role == roles.cend())
        return;
    switch (hubmembers::chooseRole(*role, *member)) {
    case hubmembers::RoleChoice::Nothing:
        return;
    case hubmembers::RoleChoice::ChangeNow:
        changeMemberRole(*member, role->id);
        return;
    case hubmembers::RoleChoice::AskFirst:
        // The pending change carries both the member and the role id, so confirmOwnerChange can
        // send it without looking either up again.
        m_pendingOwnerChange = hubmembers::ownerChange(*role, *member);
        emit changed();
        return;
    }
}

void HubMembersModel::confirmOwnerChange()
{
    if (!m_pendingOwnerChange)
        return;
    // The reset destroys the stored change, so the call below needs this copy of its member and
    // role id.
    const HubOwnerChange change = *m_pendingOwnerChange;
    m_pendingOwnerChange.reset();
    emit changed();
    changeMemberRole(change.member, change.roleID);
}

void HubMembersModel::dismissOwnerChange()
{
    if (!m_pendingOwnerChange)
        return;
    m_pendingOwnerChange.reset();
    emit changed();
}

QCoro::Task<> HubMembersModel::changeMemberRole(HubMember member, QString roleID)
{
    QPointer<HubMembersModel> self(this);
    const std::optional<HubAPIClient> client = co_await clientOf(m_page, this);
    if (!self || !client)
        co_return;
    m_roleError.clear();
    emit changed();
    const QString memberID = member.id;
    const std::function<QCoro::Task<HubMember>(const HubAPIClient &)> send = [memberID, roleID](const HubAPIClient &c) {
        return c.setRole(memberID, roleID);
    };
    auto answer = co_await sendHubChange(this, *client, send);
    if (!self || answer.dropped())
        co_return;
    if (answer.failed()) {
        m_roleError = hubmembers::roleChangeFailure(answer.error, member);
        emit changed();
        co_return;
    }
    // The member in the answer is not used: after a success the whole list is reloaded through the
    // page, while a failure has already left above with its message.
    if (QPointer<HubPageModel> page = m_page)
        co_await page->reloadMembers();
}

// ---- this computer's name -----------------------------------------------------------------

void HubMembersModel::startRename(const QString &memberID)
{
    const auto member = memberByID(memberID);
    // Only the row of this computer can be renamed, which matches saveMemberName: its request,
    // renameMe, takes a name and no member id.
    if (!member || !member->isSelfMember())
        return;
    // The other direction is handled in setPage, where renameBegan from the page closes this
    // editor.
    if (m_page)
        m_page->nameEditor()->cancel(); // one name editor at a time
    m_nameDraft = member->name;
    m_renameError.clear();
    m_renamingMemberID = member->id;
    emit nameDraftChanged();
    emit changed();
    // Emitted last, so that whoever reacts to it finds the draft filled in and the row already
    // switched to its editor.
    emit renameStarted();
}

void HubMembersModel::closeRename()
{
    if (m_renamingMemberID.isEmpty()) {
        // Callers clear m_renameError just before calling, so the change must be announced even
        // when no editor was open.
        emit changed();
        return;
    }
    m_renamingMemberID.clear();
    emit changed();
}

void HubMembersModel::cancelRename()
{
    // A name already on its way cannot be taken back, so the editor stays open until the answer
    // arrives.
    if (m_renameBusy)
        return;
    m_renameError.clear();
    closeRename(); // the draft stays until the editor opens again
}

void HubMembersModel::setNameDraft(const QString &text)
{
    const QString clamped = clampName(text);
    // Both comparisons are needed. With the draft at its full length, one more typed character is
    // cut and gives the same draft, yet the text differs from it; returning then would leave the
    // extra character in the field.
    if (clamped == m_nameDraft && clamped == text)
        return;
    m_nameDraft = clamped;
    // Also when only the text typed was cut: the field shows the draft again.
    emit nameDraftChanged();
}

bool HubMembersModel::canSaveName() const
{
    // Tested in the collapsed form that saveMemberName sends, so both agree on what counts as an
    // empty name.
    return !m_renameBusy && !collapseWhitespace(m_nameDraft).isEmpty();
}

void HubMembersModel::saveName()
{
    saveMemberName();
}

QCoro::Task<> HubMembersModel::saveMemberName()
{
    const auto member = memberByID(m_renamingMemberID);
    const QString name = collapseWhitespace(m_nameDraft);
    if (m_renameBusy || !member || !m_page || !m_page->session() || name.isEmpty())
        co_return;
    // An unchanged name, compared after collapsing, closes the editor without a request to the
    // hub.
    if (name == member->name) {
        m_renameError.clear();
        closeRename();
        co_return;
    }
    QPointer<HubMembersModel> self(this);
    m_renameBusy = true;
    m_renameError.clear();
    emit changed();
    // canSaveName depends on the busy flag as well as on the draft, so this signal goes out when
    // the flag is set and again when it is released, though the text is the same.
    emit nameDraftChanged();
    const std::optional<HubAPIClient> client = co_await clientOf(m_page, this);
    if (!self)
        co_return;
    if (client) {
        const std::function<QCoro::Task<HubMember>(const HubAPIClient &)> send = [name](const HubAPIClient &c) {
            return c.renameMe(name);
        };
        auto answer = co_await sendHubChange(this, *client, send);
        if (!self || answer.dropped())
            co_return;
        if (answer.failed()) {
            // The renaming id is left set, so the editor stays open with the draft and the reason,
            // and the user can try again.
            m_renameError = hubmembers::macNameFailureMessage(answer.error);
        } else if (m_page) {
            // The name the hub answered with is taken over, not the one typed, so the page and the
            // store hold what the hub has recorded.
            const QString newName = answer.value->name;
            QList<HubMember> members = m_page->members();
            // Looked up again by id because the list may have changed during the wait; if the
            // member has left it, the page's list is not touched.
            const auto it = std::find_if(members.begin(), members.end(), [&](const HubMember &m) { return m.id == member->id; });
            if (it != members.end()) {
                it->name = newName;
                m_page->setMembers(members);
            }
            if (HubStore *store = m_page->hubStore())
                store->setMemberName(newName, m_page->hub());
            // Clearing the id closes the editor; the changed signal below rebuilds the rows, so
            // closeRename is not needed here.
            m_renamingMemberID.clear();
        }
    }
    m_renameBusy = false;
    emit changed();
    emit nameDraftChanged();
}

// ---- the card -----------------------------------------------------------------------------

void HubMembersModel::appear()
{
    if (m_page)
        m_page->loadPermissionCatalog();
}

QStringList HubMembersModel::errorLines() const
{
    QStringList lines;
    // The order is fixed: sign-in, invite, removal, role, with empty ones skipped. If only the
    // invite and the role change failed, the list has two lines, the invite's first. The rename
    // error is not part of it.
    for (const QString *line : {&m_signInError, &m_inviteError, &m_removeError, &m_roleError}) {
        if (!line->isEmpty())
            lines.append(*line);
    }
    return lines;
}
