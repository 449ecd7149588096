#pragma once

// HubRolesSection: puts the roles card on the hub page. It hands the card the roles of the
// stream's latest access record, the permission catalog and whether this computer holds
// "role.manage", follows them on every change of the page's gates, and wires the card's four
// callbacks to the page's role changes. The card itself never sees the page.

#include "hubtabs/hubrolescardmodel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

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

signals:
    void pageChanged();

private:
    void feed();

    QPointer<HubPageModel> m_page;
    QMetaObject::Connection m_gates;
    HubRolesCardModel *m_card;
};
