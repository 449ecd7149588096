#pragma once

// HubRolesCardModel: the "Roles & permissions" card of People & access. It lays the home's roles
// against the hub's permission catalog (one column per role, one row per permission, rows under
// their group), switches a permission with one click, and adds, renames and removes roles.
//
// Contract.
//   - Inputs: `roles` (as the hub last reported them, in its order), `catalog`, `canManage`, and
//     four callbacks that make the hub change and give back nothing (done) or one sentence. The
//     card never holds the page: HubRolesSection (hubrolessection.h) feeds it.
//   - A click shows at once: the role's whole new list goes into `optimistic` and is handed to
//     `save`, all before the first wait, so quick clicks never lose one another and each save
//     carries every change so far. A failure drops the role's entry (the column shows the hub's
//     list again) and shows its sentence; a success keeps the entry until the hub's next report:
//     a report equal to the edit drops it, one that still shows the old list keeps it, any other
//     change (or the role gone) drops it.
//   - Naming: one row for a new role or a new name; the draft is clamped on every change, the name
//     sent is collapsed (and is sent even when unchanged). Removal asks first and refuses, in its
//     wording and buttons, a role that people stand in.
//   - The tasks (saves, names, removals) run to their end when the card goes; they write back
//     through a guarded pointer, so a card that has gone is left alone.
// Everything runs on the main thread.

#include "hubpage/hubconfirmation.h"
#include "records/people.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

// The card's fixed words.
struct HubRolesTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubRolesTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString noCatalog MEMBER noCatalog CONSTANT)
    Q_PROPERTY(QString newRole MEMBER newRole CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    Q_PROPERTY(QString removeRole MEMBER removeRole CONSTANT)
    Q_PROPERTY(QString managerHint MEMBER managerHint CONSTANT)
    Q_PROPERTY(QString viewerHint MEMBER viewerHint CONSTANT)
    Q_PROPERTY(QString permission MEMBER permission CONSTANT)

public:
    QString title = QStringLiteral("Roles & permissions");
    QString noCatalog = QStringLiteral("This hub hasn't said what its permissions are. Updating it fills this in.");
    QString newRole = QStringLiteral("New Role…");
    QString save = QStringLiteral("Save");
    QString cancel = QStringLiteral("Cancel");
    QString rename = QStringLiteral("Rename…");
    QString removeRole = QStringLiteral("Remove role");
    QString managerHint = QStringLiteral(
        "Click the heading of a role you added to rename or remove it — Owner, Member and Guest come with every home "
        "and keep their names, though what they may do is yours to set. Roles are the home's, so a change here reaches "
        "every phone in it, and the owner always has everything, which is what makes it safe to give anyone else this "
        "page.");
    QString viewerHint = QStringLiteral(
        "Roles are set by whoever manages them in this home. Yours decides what this computer can change here.");
    QString permission = QStringLiteral("Permission");
};

class HubRolesCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HubRolesTexts texts READ texts CONSTANT)
    Q_PROPERTY(bool canManage READ canManage NOTIFY inputsChanged)
    Q_PROPERTY(bool hasCatalog READ hasCatalog NOTIFY inputsChanged)
    Q_PROPERTY(bool hasEditableRoles READ hasEditableRoles NOTIFY inputsChanged)
    // The grid: role columns in display order, each {id, name, countLabel, editable, owner,
    // permissions (the keys shown)}; sections {group, permissions: [{key, title, summary}]}.
    Q_PROPERTY(QVariantList columns READ columns NOTIFY gridChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY inputsChanged)
    // The roles whose column shows an edit that the hub has not reported yet.
    Q_PROPERTY(QStringList editedRoles READ editedRoles NOTIFY gridChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool needsScroll READ needsScroll NOTIFY layoutChanged)
    Q_PROPERTY(double gridWidth READ gridWidth NOTIFY layoutChanged)
    Q_PROPERTY(QString hoveredRole READ hoveredRole NOTIFY hoveredRoleChanged)
    // Naming.
    Q_PROPERTY(bool isNaming READ isNaming NOTIFY namingChanged)
    Q_PROPERTY(QString nameDraft READ nameDraft WRITE setNameDraft NOTIFY namingChanged)
    Q_PROPERTY(QString namePrompt READ namePrompt NOTIFY namingChanged)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY namingChanged)
    // Removal.
    Q_PROPERTY(HubConfirmation removal READ removal NOTIFY removalChanged)

public:
    using Sentence = std::optional<QString>;
    struct Callbacks
    {
        std::function<QCoro::Task<Sentence>(HubRole, QStringList)> save;
        std::function<QCoro::Task<Sentence>(HubRole, QString)> rename;
        std::function<QCoro::Task<Sentence>(QString)> create;
        std::function<QCoro::Task<Sentence>(HubRole)> remove;
    };

    explicit HubRolesCardModel(QObject *parent = nullptr);

    // Inputs. A new role list reconciles the optimistic lists with it.
    void setRoles(const QList<HubRole> &roles);
    void setCatalog(const QList<HubPermission> &catalog);
    void setCanManage(bool canManage);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    HubRolesTexts texts() const { return {}; }
    QList<HubRole> roles() const { return m_roles; }
    QList<HubRole> sortedRoles() const;
    bool canManage() const { return m_canManage; }
    bool hasCatalog() const { return !m_catalog.isEmpty(); }
    bool hasEditableRoles() const;
    QVariantList columns() const;
    QVariantList sections() const;
    const QHash<QString, QStringList> &optimistic() const { return m_optimistic; }
    QStringList editedRoles() const { return m_optimistic.keys(); }
    // The keys shown for a role (its optimistic list, else the hub's).
    QStringList permissions(const QString &roleID) const;
    QString errorMessage() const { return m_errorMessage; }
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    bool needsScroll() const;
    double gridWidth() const;
    QString hoveredRole() const { return m_hoveredRole; }

    // A click on a permission cell: starts commitPermissions and returns at once. Does nothing
    // for the owner role, for a viewer or for an unknown role.
    Q_INVOKABLE void setPermission(const QString &permissionKey, const QString &roleID);
    QCoro::Task<> commitPermissions(QString permissionKey, QString roleID);
    Q_INVOKABLE void enterHeader(const QString &roleID);
    Q_INVOKABLE void leaveHeader(const QString &roleID);

    bool isNaming() const { return m_isNaming; }
    QString nameDraft() const { return m_nameDraft; }
    void setNameDraft(const QString &text);
    QString namePrompt() const;
    bool canSaveName() const;
    std::optional<HubRole> renaming() const { return m_renaming; }
    Q_INVOKABLE void startNaming();
    Q_INVOKABLE void startRenaming(const QString &roleID);
    Q_INVOKABLE void commitName();
    // commitName's own work; the task it starts is returned for tests (none when nothing is sent).
    std::optional<QCoro::Task<>> commitNameTask();
    Q_INVOKABLE void cancelNaming();

    HubConfirmation removal() const;
    std::optional<HubRole> pendingDeletion() const { return m_pendingDeletion; }
    Q_INVOKABLE void askRemoval(const QString &roleID);
    Q_INVOKABLE void confirmRemoval();
    std::optional<QCoro::Task<>> confirmRemovalTask();
    Q_INVOKABLE void dismissRemoval();

signals:
    void inputsChanged();
    void gridChanged();
    void errorMessageChanged();
    void layoutChanged();
    void hoveredRoleChanged();
    void namingChanged();
    void removalChanged();
    // The naming field should take the focus (the row has just opened or changed target).
    void nameFocusRequested();

private:
    std::optional<HubRole> role(const QString &roleID) const;
    void setOptimistic(QHash<QString, QStringList> optimistic);
    void setErrorMessage(const QString &message);
    QCoro::Task<> finishName(std::optional<HubRole> renaming, QString name);
    QCoro::Task<> finishRemoval(HubRole role);

    QList<HubRole> m_roles;
    QList<HubPermission> m_catalog;
    bool m_canManage = false;
    Callbacks m_callbacks;
    QHash<QString, QStringList> m_optimistic;
    QString m_errorMessage;
    double m_availableWidth = 0;
    QString m_hoveredRole;
    bool m_isNaming = false;
    QString m_nameDraft;
    std::optional<HubRole> m_renaming;
    std::optional<HubRole> m_pendingDeletion;
};
