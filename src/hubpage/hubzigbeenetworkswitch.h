#pragma once

// HubZigbeeNetworkSwitch: opens and closes the hub's Zigbee network for the pairing card of the
// Zigbee & MQTT tab, and keeps that card's failure. One per page (a child of the page, made on
// first use), so an answer or a failure that comes while the user looks at another tab still
// counts: the tab is built anew whenever it is selected.
//
// Whether the network is open is the page's deadline (HubPageModel::permitJoinDeadline), set only
// from what the hub reports; this switch sets it from the answer to its request. Each call sends
// one request: there is no busy flag, so a second click sends a second request worked out from
// the same state, and the answers apply in the order they arrive. A failure is the card's own
// sentence ("Corvel couldn’t change the Zigbee network. " and why); the page shows it in the
// banner above the tab content (HubPageBanner) until the next settled load, and the
// deadline stays as it was.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class HubPageModel;

class HubZigbeeNetworkSwitch : public QObject
{
    Q_OBJECT

public:
    // The page's switch, made as its child on first use; null without a page.
    static HubZigbeeNetworkSwitch *of(HubPageModel *page);

    // The network is open as far as the hub has said.
    bool isOpen() const;
    // The seconds asked for when opening (zigbeerules::permitJoinWindowSeconds).
    qint64 windowSeconds() const;
    // The sentence of the last failed request; empty once a load has settled since.
    QString failure() const { return m_failure; }

    // Opens the network when the page holds no deadline, closes it otherwise. Without a client
    // nothing happens.
    QCoro::Task<> setPermitJoin();

signals:
    void failureChanged();

private:
    explicit HubZigbeeNetworkSwitch(HubPageModel *page);
    void setFailure(const QString &failure);

    QPointer<HubPageModel> m_page;
    QString m_failure;
};
