#pragma once

// The pairing card of the Zigbee & MQTT tab: a button that opens the hub's Zigbee network for a
// window or closes it again, the countdown while it is open, and one row per recently joining
// device telling how far it got.
//
// Whether the network is open is the page's deadline (HubPageModel::permitJoinDeadline), set only
// from what the hub reports: the answer to this card's request, the stream's frames and the
// page's probe answers. The card never closes the network by its own clock: a countdown that
// reaches zero shows 0:00 and "Close Network" until the hub reports. The view redraws the
// countdown (tick()) every second while it shows it.
//
// Each click sends one request through the page's HubZigbeeNetworkSwitch (hubzigbeenetworkswitch.h);
// there is no busy flag, so a second click sends a second request worked out from the same state,
// and the answers apply in the order they arrive. A failure is the card's own sentence (`failure`,
// kept by the switch, so it outlives the tab), which the page shows in the banner above the tab
// content until the next settled load; the deadline stays as it was.
//
// The join rows come from the stream's Zigbee events (the latest per device, in the order the
// devices first appeared, the last six); an "interviewed" device the page has loaded reads as its
// name and status. The card keeps nothing of its own, so the tab can be rebuilt at any time.

#include "hubpage/hubpagemodel.h"
#include "hubpage/zigbeerules.h"
#include "connection/keyedrowsmodel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>


// The join rows, keyed by the device's address, so a device's row keeps its place and delegate
// while its latest step changes.
class ZigbeeJoinRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ZigbeePairingCardModel")
    // Declared again so that QML's type information (which does not reach the connection
    // library's base) knows it.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IconRole = Qt::UserRole + 1, TextRole, ToneRole, AddressRole };

    struct Row
    {
        QString address;
        HubFactRow fact;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row> &rows() const { return m_rows; }
    void setRows(const QList<Row> &rows);

private:
    QList<Row> m_rows;
};

class ZigbeePairingCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(ZigbeeTexts texts READ texts CONSTANT)
    // The network is open as far as the hub has said.
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString countdownLine READ countdownLine NOTIFY countdownChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(ZigbeeJoinRowsModel *joinRows READ joinRows CONSTANT)
    // The card's failure (shown in the banner above the tab content): empty when none.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)

public:
    struct Options
    {
        std::function<QDateTime()> clock; // now, for the countdown; UTC by default
    };

    explicit ZigbeePairingCardModel(QObject *parent = nullptr);
    void setOptions(Options options);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    static ZigbeeTexts texts() { return {}; }

    bool isOpen() const;
    QString countdownLine() const;
    QString explanation() const;
    QString buttonText() const;
    qint64 windowSeconds() const;
    ZigbeeJoinRowsModel *joinRows() const { return m_joinRows; }
    QString failure() const;

    // Opens the network when the page holds no deadline, closes it otherwise.
    QCoro::Task<> setPermitJoin();
    Q_INVOKABLE void toggleNetwork() { setPermitJoin(); }
    // The countdown's second went by.
    Q_INVOKABLE void tick() { emit countdownChanged(); }

signals:
    void pageChanged();
    void changed();
    void countdownChanged();

private:
    void updateRows();
    void attachSocket();

    Options m_options;
    QPointer<HubPageModel> m_page;
    ZigbeeJoinRowsModel *m_joinRows = nullptr;
    QMetaObject::Connection m_socketEvents;
};
