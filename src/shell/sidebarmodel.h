#pragma once

// SidebarModel: the main window's sidebar column: one row per claimed hub with its live status,
// the selection it shares with its window, the keyboard moves, reordering by drag and by menu,
// the card for hubs nearby that can still be claimed and the card for a waiting app update.
//
// The rows follow HubStore's list with row inserts, removes and moves, and the status monitor
// with dataChanged; a row's facts are worked out afresh from the store, the monitor and the
// selection whenever one of them changes. The model changes the saved order only through
// HubStore::move, which saves it.
//
// Lives on the main thread; the window's RootController makes it and owns the selection's rules.

#include "shell/corveldestination.h"

#include "connection/hubstatusmonitor.h"
#include "connection/keyedrowsmodel.h"
#include "records/hubs.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class HubStore;
class BonjourBrowser;
class CorvelUpdater;

// What a hub row shows, from the saved record and the sidebar's monitor.
struct HubRowFacts
{
    HubConnection connection = HubConnection::Checking;
    bool replaced = false;
    QString nameShown;
    QString statusText;
    bool live = false;
    int tone = 0; // a StatusBadgeTone::Tone

    static HubRowFacts of(const KnownHub &hub, const HubStatusMonitor &statuses);
    friend bool operator==(const HubRowFacts &, const HubRowFacts &) = default;
};

class SidebarModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's RootController")
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(DestinationKind::Kind selectionKind READ selectionKind NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedHubID READ selectedHubID NOTIFY selectionChanged)
    Q_PROPERTY(QString dropTargetID READ dropTargetID NOTIFY dropTargetChanged)
    Q_PROPERTY(bool showsNearbyCard READ showsNearbyCard NOTIFY nearbyChanged)
    Q_PROPERTY(int nearbyCount READ nearbyCount NOTIFY nearbyChanged)
    Q_PROPERTY(QString nearbyTitle READ nearbyTitle NOTIFY nearbyChanged)
    Q_PROPERTY(bool showsUpdateCard READ showsUpdateCard NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateCardSymbol READ updateCardSymbol NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateCardTitle READ updateCardTitle NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateCardDetail READ updateCardDetail NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateCardTooltip READ updateCardTooltip NOTIFY updateCardChanged)
    Q_PROPERTY(QString updateCardAccessibleName READ updateCardAccessibleName NOTIFY updateCardChanged)

public:
    enum Role {
        HubIDRole = Qt::UserRole + 1,
        NameRole,       // the name shown
        StatusTextRole,
        LiveRole,
        ToneRole,
        SelectedRole,
        DropTargetRole,
        CanMoveUpRole,
        CanMoveDownRole,
        TooltipRole,
        AccessibleNameRole,
    };

    enum Direction { Up, Down, Left, Right };
    Q_ENUM(Direction)

    static constexpr auto dragMimeType = "com.morvath.vantory-corvel.hub-row";

    SidebarModel(HubStore *store, HubStatusMonitor *statuses, BonjourBrowser *browser, CorvelUpdater *updater,
                 QObject *parent = nullptr);
    ~SidebarModel() override;

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Selection. The window's RootController keeps it valid; the rows and keys change it.
    const std::optional<CorvelDestination> &selection() const { return m_selection; }
    void setSelection(const std::optional<CorvelDestination> &selection);
    bool hasSelection() const { return m_selection.has_value(); }
    DestinationKind::Kind selectionKind() const;
    QString selectedHubID() const;
    // A row or card click: selects the destination (hubID only for `Hub`); a click on the
    // destination already selected is announced as selectedAgain.
    Q_INVOKABLE void select(DestinationKind::Kind kind, const QString &hubID = {});

    // Every hub of the saved list in order, then the set-up entry and the two features.
    QList<CorvelDestination> destinations() const;
    // The arrow keys: one place up or down the destinations, no wrap; nothing when the
    // selection is not among them; Left and Right do nothing.
    Q_INVOKABLE void moveSelection(SidebarModel::Direction direction);

    // Announced hubs that are not claimed by anyone and not saved here.
    QList<DiscoveredHub> nearbyUnclaimedHubs() const;
    bool showsNearbyCard() const;
    int nearbyCount() const { return int(nearbyUnclaimedHubs().size()); }
    QString nearbyTitle() const;

    bool showsUpdateCard() const;
    QString updateCardSymbol() const;
    QString updateCardTitle() const;
    QString updateCardDetail() const;
    QString updateCardTooltip() const;
    QString updateCardAccessibleName() const;
    // The card's click: a check for an available update, installing a ready one.
    Q_INVOKABLE void activateUpdateCard();

    // Reordering. The payload is the JSON object {"hubID": id} of the dragged row.
    Q_INVOKABLE static QString dragPayload(const QString &hubID);
    static std::optional<QString> draggedHubID(const QString &payload);
    QString dropTargetID() const { return m_dropTarget; }
    // A drag entered (true) or left (false) the row of `hubID`; a late leave never clears the
    // mark that a newer enter put on another row.
    Q_INVOKABLE void setDropTarget(const QString &hubID, bool entering);
    // A drop on the row of `ontoHubID`: moves the dragged hub to that row's place. False (and
    // nothing saved) for an unreadable payload, an unknown hub or a row dropped on itself.
    Q_INVOKABLE bool dropHub(const QString &payload, const QString &ontoHubID);
    // "Move Up" (-1) and "Move Down" (+1); nothing when the hub is gone or would leave the list.
    Q_INVOKABLE void moveHub(const QString &hubID, int offset);

    // The hub's initial for its avatar: the first user-perceived character of the trimmed
    // name, upper-cased; "?" for a blank name.
    Q_INVOKABLE static QString avatarInitial(const QString &name);

signals:
    void selectionChanged();
    void selectedAgain();
    void dropTargetChanged();
    void nearbyChanged();
    void updateCardChanged();

private:
    struct Display
    {
        HubRowFacts facts;
        bool selected = false;
        bool dropTarget = false;
        bool canMoveUp = false;
        bool canMoveDown = false;
        friend bool operator==(const Display &, const Display &) = default;
    };
    struct Row
    {
        KnownHub hub;
        Display display;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // Brings the rows to the store's list, each with its facts worked out afresh.
    void syncRows();
    // The rows of `hubs` (the saved list, or the rows held) as they show now.
    QList<Row> rowsFor(const QList<KnownHub> &hubs) const;
    // Works every row's facts out again, for a change of status or selection.
    void refreshRows();
    qsizetype savedIndexOf(const QString &hubID) const;

    QPointer<HubStore> m_store;
    QPointer<HubStatusMonitor> m_statuses;
    QPointer<BonjourBrowser> m_browser;
    QPointer<CorvelUpdater> m_updater;
    QList<Row> m_rows;
    std::optional<CorvelDestination> m_selection;
    QString m_dropTarget;
};
