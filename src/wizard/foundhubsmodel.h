#pragma once

// The hubs announced on the local network as the target picker lists them: one row per hub in
// the browser's order, told apart by the hub's identity (its id, else its service name). A hub
// is "In My Hubs" when it announces an id that a saved hub has (exact comparison); service
// name, host and port play no part, so a hub without an id never is. Each change of the
// browser's or the store's list becomes row removals, moves, insertions and changes in place.

#include "connection/keyedrowsmodel.h"
#include "records/hubs.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqml.h>

class BonjourBrowser;
class HubStore;

struct FoundHubRow
{
    DiscoveredHub hub;
    bool saved = false;

    friend bool operator==(const FoundHubRow &, const FoundHubRow &) = default;
};

class FoundHubsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TargetPickerModel")
    // Declared again so that QML's type information (which does not reach the connection
    // library's base) knows it.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdentityRole = Qt::UserRole + 1,
        ServiceNameRole,
        AddressRole,    // host:port, empty without a host
        SavedRole,
        SymbolRole,
        BadgeTextRole,
        BadgeToneRole,  // StatusBadgeTone
        ActionTextRole, // "Open", "Claim" or empty
        IsFirstRole,    // no divider above it
    };
    Q_ENUM(Role)

    using KeyedRowsModel::KeyedRowsModel;

    // Follows both lists from now on.
    void follow(BonjourBrowser *browser, HubStore *store);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FoundHubRow> &rows() const { return m_rows; }
    void setRows(const QList<FoundHubRow> &rows);

    static bool isSaved(const DiscoveredHub &hub, const QList<KnownHub> &saved);
    // "host:port" with 8420 for a hub that announced no port; empty without a host.
    static QString addressLine(const DiscoveredHub &hub);

private:
    void refresh();

    QList<FoundHubRow> m_rows;
    QPointer<BonjourBrowser> m_browser;
    QPointer<HubStore> m_store;
};

// Lets qmllint of Qt 6.4 see the base type of the list model.
struct QAbstractItemModelForeignForWizard
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
