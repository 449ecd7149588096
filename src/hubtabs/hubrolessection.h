#pragma once

// HubRolesSection: puts the roles card on the hub page. It hands the card the roles of the
// stream's latest access record, the permission catalog and whether this computer holds
// "role.manage", follows them on every change of the page's gates, and wires the card's four
// callbacks to the role changes below. The card itself never sees the page.
//
// The role changes: one request each over the page's session, bound to the page (they outlive the
// card and this section), nothing read again (the roles shown come from the stream's access
// record). Each gives nothing when the hub took it or the page went, else one sentence; without a
// client, "Corvel has no access saved for this hub." (an edit that was never sent must not look
// saved). saveRole names the role as handed in, so a failed rename names its old name.

#include "hubtabs/hubrolescardmodel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

class HubRolesSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(HubRolesCardModel *card READ card CONSTANT)

public:
    explicit HubRolesSection(QObject *parent = nullptr);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    HubRolesCardModel *card() const { return m_card; }

    using Sentence = HubRolesCardModel::Sentence;
    static QCoro::Task<Sentence> saveRole(QPointer<HubPageModel> page, HubRole role, std::optional<QString> name,
                                          std::optional<QStringList> permissions);
    static QCoro::Task<Sentence> addRole(QPointer<HubPageModel> page, QString name);
    static QCoro::Task<Sentence> removeRole(QPointer<HubPageModel> page, HubRole role);

signals:
    void pageChanged();

private:
    void feed();

    QPointer<HubPageModel> m_page;
    QMetaObject::Connection m_gates;
    HubRolesCardModel *m_card;
};
