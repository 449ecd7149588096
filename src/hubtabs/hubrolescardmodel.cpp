/*
 * Keeps the state behind the roles card and turns it into the lists the view binds to. Roles,
 * catalog and the right to manage come in through setters; the columns are built from them on each
 * read, with the optimistic lists laid over the hub's. Changes go out through callbacks awaited in
 * coroutines, which test a guarded pointer after the wait before touching a member. Naming and
 * removal each have a small state of their own, cleared as the request starts, so a second commit
 * finds nothing to send.
 */
#include "hubtabs/hubrolescardmodel.h"

#include "hubtabs/hubrolesrules.h"
#include "records/text.h"

#include <QPointer>

using namespace Qt::StringLiterals;

HubRolesCardModel::HubRolesCardModel(QObject *parent) : QObject(parent)
{
    // columns is announced by gridChanged, needsScroll and gridWidth by layoutChanged; chaining
    // both here lets the input setters emit inputsChanged alone.
    connect(this, &HubRolesCardModel::inputsChanged, this, &HubRolesCardModel::gridChanged);
    connect(this, &HubRolesCardModel::inputsChanged, this, &HubRolesCardModel::layoutChanged);
}

void HubRolesCardModel::setRoles(const QList<HubRole> &roles)
{
    if (roles == m_roles)
        return;
    // reconcileOptimistic needs the old list to tell a report that repeats the old state from one
    // that changes the role. It runs before the signal, so the columns read then match the new
    // roles.
    const QList<HubRole> before = m_roles;
    m_roles = roles;
    m_optimistic = hubroles::reconcileOptimistic(m_optimistic, before, m_roles);
    emit inputsChanged();
}

void HubRolesCardModel::setCatalog(const QList<HubPermission> &catalog)
{
    if (catalog == m_catalog)
        return;
    m_catalog = catalog;
    emit inputsChanged();
}

void HubRolesCardModel::setCanManage(bool canManage)
{
    if (canManage == m_canManage)
        return;
    m_canManage = canManage;
    emit inputsChanged();
}

QList<HubRole> HubRolesCardModel::sortedRoles() const
{
    return hubroles::sortedRoles(m_roles);
}

bool HubRolesCardModel::hasEditableRoles() const
{
    return std::any_of(m_roles.begin(), m_roles.end(), [this](const HubRole &r) { return hubroles::isEditable(r, m_canManage); });
}

QVariantList HubRolesCardModel::columns() const
{
    QVariantList out;
    for (const HubRole &role : sortedRoles()) {
        out.append(QVariantMap{
            {u"id"_s, role.id},
            {u"name"_s, role.name},
            {u"countLabel"_s, hubroles::memberCountLabel(role.holders())},
            {u"editable"_s, hubroles::isEditable(role, m_canManage)},
            {u"owner"_s, hubroles::isOwnerRole(role)},
            {u"permissions"_s, hubroles::shownPermissions(role, m_optimistic)},
        });
    }
    return out;
}

QVariantList HubRolesCardModel::sections() const
{
    QVariantList out;
    for (const hubroles::PermissionGroup &group : hubroles::groupedCatalog(m_catalog)) {
        QVariantList rows;
        for (const HubPermission &p : group.permissions)
            rows.append(QVariantMap{{u"key"_s, p.key}, {u"title"_s, p.title}, {u"summary"_s, p.summary}});
        out.append(QVariantMap{{u"group"_s, group.group}, {u"permissions"_s, rows}});
    }
    return out;
}

QStringList HubRolesCardModel::permissions(const QString &roleID) const
{
    const std::optional<HubRole> r = role(roleID);
    return r ? hubroles::shownPermissions(*r, m_optimistic) : QStringList();
}

void HubRolesCardModel::setAvailableWidth(double width)
{
    // qFuzzyCompare is relative, so against 0 it accepts hardly anything but 0 itself; with 1
    // added, a first width of 600 is compared as 601 against 1.
    if (qFuzzyCompare(width + 1, m_availableWidth + 1))
        return;
    m_availableWidth = width;
    emit layoutChanged();
}

bool HubRolesCardModel::needsScroll() const
{
    return hubroles::needsScroll(m_roles.size(), m_availableWidth);
}

double HubRolesCardModel::gridWidth() const
{
    // The same sum as in hubroles::needsScroll, so the two must change together: three roles give
    // 3 × 88 + 300 + 12 = 576.
    return double(m_roles.size()) * hubroles::kColumnWidth + hubroles::kMinLabelWidth + hubroles::kLabelGap;
}

std::optional<HubRole> HubRolesCardModel::role(const QString &roleID) const
{
    for (const HubRole &r : m_roles) {
        if (r.id == roleID)
            return r;
    }
    return std::nullopt;
}

void HubRolesCardModel::setOptimistic(QHash<QString, QStringList> optimistic)
{
    if (optimistic == m_optimistic)
        return;
    m_optimistic = std::move(optimistic);
    emit gridChanged();
}

void HubRolesCardModel::setErrorMessage(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

// ---- permissions ------------------------------------------------------------------------------

void HubRolesCardModel::setPermission(const QString &permissionKey, const QString &roleID)
{
    // A QCoro task runs at once to its first wait and goes on after the returned object is
    // dropped, so the click shows before this call returns.
    commitPermissions(permissionKey, roleID);
}

QCoro::Task<> HubRolesCardModel::commitPermissions(QString permissionKey, QString roleID)
{
    const std::optional<HubRole> r = role(roleID);
    if (!r || !m_canManage || hubroles::isOwnerRole(*r) || !hasCatalog() || !m_callbacks.save)
        co_return;
    // Everything up to the save happens before the first wait, so quick clicks build on each other.
    const QStringList list = hubroles::toggled(hubroles::shownPermissions(*r, m_optimistic), permissionKey);
    // The entry is a whole list, not one key: with a and b shown, a click on c stores and sends a,
    // b, c; a click on a before the reply then sends b, c.
    QHash<QString, QStringList> next = m_optimistic;
    next.insert(r->id, list);
    setOptimistic(std::move(next));
    setErrorMessage({});
    // This copy sits in the coroutine's frame, so the function object lasts through the wait even
    // if setCallbacks replaces the member or the card goes.
    const auto save = m_callbacks.save;
    QPointer<HubRolesCardModel> self(this);
    const Sentence failure = co_await save(*r, list);
    // The pointer is tested before any member is read. After a success the entry stays, for
    // setRoles to settle against the next report.
    if (!self || !failure)
        co_return;
    // Read again after the wait, because clicks on other roles may have added entries in the
    // meantime.
    QHash<QString, QStringList> without = m_optimistic;
    without.remove(r->id);
    setOptimistic(std::move(without));
    setErrorMessage(*failure);
}

void HubRolesCardModel::enterHeader(const QString &roleID)
{
    const std::optional<HubRole> r = role(roleID);
    if (!r || !hubroles::isEditable(*r, m_canManage) || m_hoveredRole == roleID)
        return;
    m_hoveredRole = roleID;
    emit hoveredRoleChanged();
}

void HubRolesCardModel::leaveHeader(const QString &roleID)
{
    // When the next header's enter arrives before the last one's leave, the late leave names
    // another role and must not clear the new one.
    if (m_hoveredRole != roleID)
        return;
    m_hoveredRole.clear();
    emit hoveredRoleChanged();
}

// ---- naming -----------------------------------------------------------------------------------

void HubRolesCardModel::setNameDraft(const QString &text)
{
    // Typing or pasting never leaves more than the name's limit in the field.
    const QString clamped = clampName(text);
    // A cut text is announced even when the draft stays the same: at the limit, one more letter
    // clamps back to the old draft, and the signal lets a bound field drop that letter.
    if (clamped == m_nameDraft && clamped == text)
        return;
    m_nameDraft = clamped;
    emit namingChanged();
}

QString HubRolesCardModel::namePrompt() const
{
    return m_renaming ? u"Role name"_s : u"New role name"_s;
}

bool HubRolesCardModel::canSaveName() const
{
    return !collapseWhitespace(m_nameDraft).isEmpty();
}

void HubRolesCardModel::startNaming()
{
    if (!m_canManage)
        return;
    m_nameDraft.clear();
    // An empty m_renaming is what makes this a new role: namePrompt and finishName both decide by
    // it.
    m_renaming.reset();
    m_isNaming = true;
    emit namingChanged();
    emit nameFocusRequested();
}

void HubRolesCardModel::startRenaming(const QString &roleID)
{
    const std::optional<HubRole> r = role(roleID);
    if (!r || !hubroles::isEditable(*r, m_canManage))
        return;
    m_nameDraft = r->name; // whole, even past the limit: cut only when sent
    m_renaming = r;
    m_isNaming = true;
    emit namingChanged();
    emit nameFocusRequested();
}

void HubRolesCardModel::commitName()
{
    commitNameTask();
}

std::optional<QCoro::Task<>> HubRolesCardModel::commitNameTask()
{
    const QString name = collapseWhitespace(m_nameDraft);
    if (name.isEmpty() || !m_isNaming)
        return std::nullopt;
    // Copied before the reset below, which would lose the role meant. Closing the row before
    // sending makes a second commit return early on m_isNaming.
    const std::optional<HubRole> renaming = m_renaming;
    m_isNaming = false;
    m_renaming.reset();
    emit namingChanged();
    return finishName(renaming, name);
}

QCoro::Task<> HubRolesCardModel::finishName(std::optional<HubRole> renaming, QString name)
{
    QPointer<HubRolesCardModel> self(this);
    Sentence result;
    if (renaming && m_callbacks.rename) {
        const auto rename = m_callbacks.rename;
        result = co_await rename(*renaming, name);
    } else if (!renaming && m_callbacks.create) {
        const auto create = m_callbacks.create;
        result = co_await create(name);
    }
    if (!self)
        co_return;
    setErrorMessage(result.value_or(QString()));
    // A row opened for another name during the wait is left as it is; then only the sentence is
    // shown.
    if (result && !m_isNaming) {
        // The typed name is not lost: the row opens again with the name that was sent.
        m_renaming = renaming ? role(renaming->id) : std::nullopt;
        if (renaming && !m_renaming)
            co_return; // the role has gone meanwhile
        m_nameDraft = name;
        m_isNaming = true;
        emit namingChanged();
        emit nameFocusRequested();
    }
}

void HubRolesCardModel::cancelNaming()
{
    if (!m_isNaming && !m_renaming)
        return;
    m_isNaming = false;
    m_renaming.reset();
    emit namingChanged();
}

// ---- removal ----------------------------------------------------------------------------------

HubConfirmation HubRolesCardModel::removal() const
{
    HubConfirmation c;
    if (!m_pendingDeletion)
        return c;
    c.shown = true;
    c.title = hubroles::removalTitle(*m_pendingDeletion);
    c.message = hubroles::removalMessage(*m_pendingDeletion);
    if (hubroles::stillHasPeople(*m_pendingDeletion)) {
        c.cancelLabel = u"OK"_s; // only a way out: nothing is sent
    } else {
        c.confirmLabel = u"Remove"_s;
        c.destructive = true;
    }
    return c;
}

void HubRolesCardModel::askRemoval(const QString &roleID)
{
    const std::optional<HubRole> r = role(roleID);
    if (!r || !hubroles::isEditable(*r, m_canManage))
        return;
    // The dialog works on this copy, so a later setRoles changes neither its words nor the role
    // sent.
    m_pendingDeletion = r;
    emit removalChanged();
}

void HubRolesCardModel::confirmRemoval()
{
    confirmRemovalTask();
}

std::optional<QCoro::Task<>> HubRolesCardModel::confirmRemovalTask()
{
    if (!m_pendingDeletion)
        return std::nullopt;
    const HubRole r = *m_pendingDeletion;
    if (hubroles::stillHasPeople(r)) {
        dismissRemoval(); // the dialog offered no way to send it
        return std::nullopt;
    }
    // Takes the role by value and runs to its first wait here, before dismissRemoval empties
    // m_pendingDeletion and closes the dialog.
    std::optional<QCoro::Task<>> task = finishRemoval(r);
    dismissRemoval();
    return task;
}

QCoro::Task<> HubRolesCardModel::finishRemoval(HubRole role)
{
    if (!m_callbacks.remove)
        co_return;
    QPointer<HubRolesCardModel> self(this);
    const auto remove = m_callbacks.remove;
    const Sentence result = co_await remove(role);
    if (self)
        setErrorMessage(result.value_or(QString()));
}

void HubRolesCardModel::dismissRemoval()
{
    if (!m_pendingDeletion)
        return;
    m_pendingDeletion.reset();
    emit removalChanged();
}
