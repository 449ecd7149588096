#pragma once

// HubPageModel: the page of one claimed hub. HubDetailView.qml draws it; the cards of its tabs
// are models of their own that plug into it (docs/hubpage.md).
//
// Identity. A page belongs to one hub id for its whole life: selecting another hub builds a new
// page on the Overview tab with empty lists. The page holds its hub's HubSession (the window's
// HubSessions gives it, and the same session to every card); a new address, name or claim of the
// same hub keeps the page, which then restarts its status monitor, reconnects its stream and
// loads again. When the hub is forgotten the session ends and the page emits `closed`.
//
// What the page keeps (everything else belongs to the cards):
//   - the hub's data as last loaded: info (kept in the session, where the cards read it),
//     devices, members, activity (newest first, at most 60), AI settings and the permission
//     catalog (both also in the session, for the gates);
//   - the load: `loadError` (the load's own sentence, for the banner above the tab content:
//     cards keep their failures to themselves, HubPageBanner), `loadFailed` (the last load left
//     the page incomplete), `reloading` (a load runs). After a failed load, or while a card's
//     failure shows in the banner, the hub's next answer to the monitor loads the page again;
//   - its own HubStatusMonitor over this one hub (a sweep at once, then one every interval;
//     "Check again" and a new address restart it), the selected tab, the Zigbee permit-join
//     deadline and the hub-name editor (HubNameEditor, hubnameeditor.h).
//
// Three tasks start with the page: one load; the monitor's loop (restarted by `recheck`); the
// stream subscription of the selected tab (again on every tab change). Reactions: a probe answer
// after a failed or missing load loads again; the probe's HubInfo replaces `info`; the stream's
// status and permit-join frames update `info` and the deadline; its activity is merged in; a new
// "interviewed" Zigbee event (by its identity, not by counting) reloads the devices.
//
// Loads. A load is a flat sequence: the identity guard's ask (GET "api/v1/hub" without the
// token), then the lists with the client that answer vouches for, bound to the page (a page that
// goes ends its requests), then the closing steps. A newer load overtakes an older one, whose
// answers are then dropped; `reloading` holds while any load runs.
//
// The token goes only to the saved hub, by the session's HubIdentityGuard (hubidentityguard.h):
// when the hub at the address names another hub than the saved one, the load stops after taking
// `info`, so no list request goes there, and no card gets a client. The stream (whose opening
// carries the token, and which reconnects by itself) opens only once the hub at the address has
// answered as the saved hub, and closes while another hub answers there; the guard asks again
// before every opening of it, so an answer naming another hub shows the missing-hub notice and
// the stream stops unopened.
//
// Hooks for the cards: the signals below (loadAnswered, loadFinished, activityAbsorbed,
// apiKeysOutdated, inviteUsed, signInCodeUsed, renameBegan) and addClosingStep(), whose steps
// run at the end of every load that reached the hub, before `reloading` goes back to false. The
// Software card (HubUpdateCardModel) is made as the page opens, so its step is there for the
// first load even while the Overview's sections are not drawn yet.
//
// Everything runs on the main thread. Durations, the clock, the locale and the time zone are
// Options, so tests never wait for real seconds.

#include "connection/hubapi.h"
#include "connection/hubstatusmonitor.h"
#include "hubpage/hubactivitymodel.h"
#include "hubpage/hubgates.h"
#include "hubpage/hubnameeditor.h"
#include "hubpage/hubpagerules.h"
#include "hubpage/hubpagetexts.h"
#include "hubpage/hubread.h"
#include "hubpage/hubsession.h"
#include "hubpage/hubtab.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimeZone>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class HubMembersModel;
class HubSessions;
class HubStore;
Q_MOC_INCLUDE("hubpage/hubmembersmodel.h")
Q_MOC_INCLUDE("hubpage/hubsessions.h")

class HubPageModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Inputs, set by the view before the page opens: the window's sessions, the shared
    // HubStore (QML knows it as an object) and the hub's id.
    Q_PROPERTY(HubSessions *sessions READ sessions WRITE setSessions NOTIFY inputsChanged)
    Q_PROPERTY(QObject *hubStore READ hubStoreObject WRITE setHubStoreObject NOTIFY inputsChanged)
    Q_PROPERTY(QString hubID READ hubID WRITE setHubID NOTIFY inputsChanged)

    Q_PROPERTY(HubSession *session READ session NOTIFY sessionChanged)
    Q_PROPERTY(HubPageTexts texts READ texts CONSTANT)

    // The load.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadStateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)
    Q_PROPERTY(bool reloading READ isReloading NOTIFY loadStateChanged)

    // The header.
    Q_PROPERTY(QString displayName READ displayName NOTIFY headerChanged)
    Q_PROPERTY(bool canRename READ canRename NOTIFY headerChanged)
    Q_PROPERTY(QString macMemberName READ macMemberName NOTIFY headerChanged)
    Q_PROPERTY(QString joinedAsLine READ joinedAsLine NOTIFY headerChanged)
    Q_PROPERTY(int connection READ connectionValue NOTIFY headerChanged) // a HubConnectionState
    Q_PROPERTY(bool live READ isLive NOTIFY headerChanged)
    Q_PROPERTY(bool replaced READ isReplaced NOTIFY headerChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString missingHubExplanation READ missingHubExplanation NOTIFY headerChanged)
    Q_PROPERTY(QString replacementFact READ replacementFact NOTIFY headerChanged)

    // The hub-name editor.
    Q_PROPERTY(HubNameEditor *nameEditor READ nameEditor CONSTANT)
    // The Members card of People & access: its codes, picks and pending changes last as long as
    // the page, across tab changes.
    Q_PROPERTY(HubMembersModel *membersCard READ membersCard CONSTANT)

    // The tabs.
    Q_PROPERTY(int tab READ tabValue WRITE setTabValue NOTIFY tabChanged)
    Q_PROPERTY(QList<HubTabOption> tabOptions READ tabOptions CONSTANT)

    // The Overview.
    Q_PROPERTY(QList<HubStat> overviewStats READ overviewStats NOTIFY overviewChanged)
    Q_PROPERTY(bool showsSoftwareSection READ showsSoftwareSection NOTIFY overviewChanged)
    Q_PROPERTY(bool showsZigbeeProblemSection READ showsZigbeeProblemSection NOTIFY overviewChanged)
    Q_PROPERTY(bool showsRadiosSection READ showsRadiosSection NOTIFY overviewChanged)
    Q_PROPERTY(int wifiSection READ wifiSection NOTIFY overviewChanged) // a HubSectionForm
    Q_PROPERTY(HubActivityModel *activityRows READ activityRows CONSTANT)

    // The role gates (and holds(), below).
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY gatesChanged)
    Q_PROPERTY(QList<HubRole> assignableRoles READ assignableRoles NOTIFY gatesChanged)
    Q_PROPERTY(QVariant defaultInviteRole READ defaultInviteRoleValue NOTIFY gatesChanged)
    Q_PROPERTY(qint64 ownerCount READ ownerCount NOTIFY gatesChanged)
    Q_PROPERTY(bool lacksMqttPermission READ lacksMqttPermission NOTIFY gatesChanged)
    Q_PROPERTY(bool recognitionEnabled READ recognitionEnabled NOTIFY gatesChanged)

    // The hosted tabs' frames.
    Q_PROPERTY(bool showsMqttCredentials READ showsMqttCredentials NOTIFY gatesChanged)
    Q_PROPERTY(bool offersApiKeys READ offersApiKeys NOTIFY overviewChanged)
    Q_PROPERTY(int apiKeysSection READ apiKeysSection NOTIFY overviewChanged) // a HubSectionForm
    Q_PROPERTY(int rolesSection READ rolesSection NOTIFY gatesChanged)       // a HubSectionForm
    Q_PROPERTY(bool showsAISettingsCards READ showsAISettingsCards NOTIFY gatesChanged)

    // When the hub's Zigbee network closes; invalid while it is not open (or not known).
    Q_PROPERTY(QDateTime permitJoinDeadline READ permitJoinDeadlineValue NOTIFY permitJoinChanged)
    // The API keys card has read the key list; activity about keys, members or roles then asks it
    // to read again (apiKeysOutdated).
    Q_PROPERTY(bool apiKeysLoaded READ apiKeysLoaded WRITE setApiKeysLoaded NOTIFY apiKeysLoadedChanged)

public:
    struct Options
    {
        HubStatusMonitor::Timing monitorTiming; // the page's own sweep (20 s apart by default)
        std::function<QDateTime()> clock;       // now, for the permit-join deadline; UTC by default
        QLocale locale = QLocale::system();     // for activity times
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    // A step a card adds to the end of every load (the update check, the automatic-update
    // setting). It gets the load's client, bound to the card, and must end on its own; its
    // failures and cancellation end the step only.
    using ClosingStep = std::function<QCoro::Task<>(HubAPIClient client)>;

    explicit HubPageModel(QObject *parent = nullptr);
    ~HubPageModel() override;

    // Before open(); a QML page keeps the defaults.
    void setOptions(Options options);

    HubSessions *sessions() const;
    void setSessions(HubSessions *sessions);
    HubStore *hubStore() const;
    QObject *hubStoreObject() const;
    void setHubStoreObject(QObject *store);
    void setHubStore(HubStore *store);
    QString hubID() const { return m_hubID; }
    void setHubID(const QString &hubID);

    // Opens the page over its hub's session (from `sessions`) and starts its tasks; once. The
    // view calls it as it is completed. Without a saved hub of that id nothing opens.
    Q_INVOKABLE void open();
    // The same over a session the caller made (a standalone one in tests); `store`, when given,
    // takes the renames and forgets.
    void open(HubSession *session);

    HubSession *session() const { return m_session; }
    HubStatusMonitor *monitor() const { return m_monitor; }
    static HubPageTexts texts() { return {}; }

    // The hub as saved now (the store's copy; the session's when the store holds none).
    KnownHub hub() const;
    std::optional<KnownHub> savedHub() const;

    // ---- the hub's data
    std::optional<HubInfo> info() const { return m_session ? m_session->info() : std::nullopt; }
    const QList<HubDeviceSummary> &devices() const { return m_devices; }
    const QList<HubMember> &members() const { return m_members; }
    const QList<HubActivityEntry> &activity() const { return m_activity; }
    std::optional<HubAISettings> aiSettings() const { return gateInputs().aiSettings; }
    QList<HubPermission> permissionCatalog() const { return gateInputs().permissionCatalog; }
    // A card that changed the hub's AI settings hands in the answer.
    void setAISettings(std::optional<HubAISettings> settings);
    // A card that read or changed members hands in the list.
    void setMembers(QList<HubMember> members);

    // ---- loading
    QString loadError() const { return m_loadError; }
    bool loadFailed() const { return m_loadFailed; }
    bool isReloading() const { return m_runningLoads > 0; }
    // Loads everything the page shows at once (see the opening comment).
    QCoro::Task<> load();
    Q_INVOKABLE void reload() { load(); }
    // The device list alone; failures are dropped and leave the list as it was.
    QCoro::Task<> reloadDevices();
    // The member list alone; failures are dropped and leave the list as it was.
    QCoro::Task<> reloadMembers();
    // The hub's permission catalog, once per page (a failure or a 404 leaves it empty, and the
    // next call tries again).
    QCoro::Task<> loadPermissionCatalog();
    void addClosingStep(QObject *owner, ClosingStep step);

    // ---- the header
    QString displayName() const { return hubpagerules::displayName(hub(), info(), isReplaced()); }
    bool canRename() const { return hubpagerules::canRename(info(), isReplaced()); }
    QString macMemberName() const { return hubpagerules::macMemberName(hub(), m_members, isReplaced()); }
    QString joinedAsLine() const { return hubpagerules::joinedAsLine(hub(), macMemberName()); }
    HubConnection connection() const { return m_monitor ? m_monitor->connection(hub()) : HubConnection::Checking; }
    int connectionValue() const { return int(connection()); }
    bool isLive() const { return connection() == HubConnection::Online && !isReplaced(); }
    // Another hub answers at the saved address (HubIdentityGuard).
    bool isReplaced() const;
    bool isBusy() const { return (m_monitor && m_monitor->isChecking()) || isReloading(); }
    QString missingHubExplanation() const { return hubpagerules::missingHubExplanation(hub().host, hub().port); }
    QString replacementFact() const;
    int recheck() const { return m_recheck; }
    // Restarts the monitor with a sweep at once, and loads again. The stream is not touched.
    Q_INVOKABLE void checkAgain();
    // Forgets the hub on this computer (entry, token, journal) and closes the page; unconfirmed.
    Q_INVOKABLE void forgetHub();
    // The hub accepted a new name: `info` and the saved hub take it, and the hub is probed.
    void applyHubName(const QString &name);
    // The saved hub of `hubID` takes the name the hub answered with (not an empty one); also for
    // a rename that ends after its page went.
    static void renameSavedHub(HubStore *store, const QString &hubID, const QString &name);

    // ---- the hub-name editor and the Members card
    HubNameEditor *nameEditor() const { return m_nameEditor; }
    HubMembersModel *membersCard() const { return m_membersCard; }

    // ---- tabs and streams
    HubTab::Tab tab() const { return m_tab; }
    void setTab(HubTab::Tab tab);
    int tabValue() const { return int(m_tab); }
    void setTabValue(int tab);
    static QList<HubTabOption> tabOptions() { return HubTabOption::all(); }
    // Wishes the selected tab's streams; the identity guard opens them only once the hub at the
    // saved address has answered as the saved hub, and closes them while another hub answers there.
    void connectStreams();
    std::optional<QDateTime> permitJoinDeadline() const { return m_permitJoinDeadline; }
    QDateTime permitJoinDeadlineValue() const { return m_permitJoinDeadline.value_or(QDateTime()); }
    // Open: now + `remainingSeconds`; closed: none.
    void setPermitJoinDeadline(bool active, qint64 remainingSeconds);

    // ---- activity
    // Merges entries into `activity`; with fresh ones, reloads the members and tells the cards.
    void absorbActivity(const QList<HubActivityEntry> &entries);
    HubActivityModel *activityRows() const { return m_activityRows; }
    bool apiKeysLoaded() const { return m_apiKeysLoaded; }
    void setApiKeysLoaded(bool loaded);

    // ---- the Overview and the hosted tabs
    QList<HubStat> overviewStats() const { return hubpagerules::overviewStats(m_devices, info()); }
    bool showsSoftwareSection() const { return hubpagerules::showsSoftwareSection(info()); }
    bool showsZigbeeProblemSection() const { return hubpagerules::showsZigbeeProblemSection(info()); }
    bool showsRadiosSection() const { return hubpagerules::showsRadiosSection(info()); }
    int wifiSection() const { return hubpagerules::wifiSection(info(), holds(QString::fromLatin1(hubpermission::wifi))); }
    bool offersApiKeys() const { return info() && info()->apiKeys; }
    int apiKeysSection() const { return hubpagerules::apiKeysSection(info()); }
    int rolesSection() const { return hubpagerules::rolesSection(gateInputs().access); }
    bool showsMqttCredentials() const { return hubgates::showsMqttCredentials(gateInputs()); }
    // The AI tab's "What the AI does" and "Device recognition": "hub.ai" and a saved key.
    bool showsAISettingsCards() const
    {
        return holds(QString::fromLatin1(hubpermission::ai)) && hubgates::hasAIKey(gateInputs());
    }

    // ---- gates
    HubGateInputs gateInputs() const { return m_session ? m_session->gateInputs() : HubGateInputs(); }
    Q_INVOKABLE bool holds(const QString &permission) const { return hubgates::holds(gateInputs(), permission); }
    bool isOwner() const { return hubgates::isOwner(gateInputs()); }
    QList<HubRole> assignableRoles() const { return hubgates::assignableRoles(gateInputs()); }
    std::optional<HubRole> defaultInviteRole() const { return hubgates::defaultInviteRole(gateInputs()); }
    QVariant defaultInviteRoleValue() const;
    qint64 ownerCount() const { return hubgates::ownerCount(gateInputs()); }
    bool lacksMqttPermission() const { return hubgates::lacksMqttPermission(gateInputs()); }
    bool recognitionEnabled() const { return hubgates::recognitionEnabled(gateInputs()); }

    void classBegin() override {}
    void componentComplete() override { open(); }

signals:
    void inputsChanged();
    void sessionChanged();
    void loadStateChanged();
    void headerChanged();
    void busyChanged();
    void tabChanged();
    void overviewChanged();
    void gatesChanged();
    void permitJoinChanged();
    void apiKeysLoadedChanged();
    void infoChanged();
    void devicesChanged();
    void membersChanged();
    void activityChanged();
    // A load got every answer it asks for (the radios card takes its mode from `info` here).
    void loadAnswered();
    // A load ended that was not overtaken (after its closing steps, when it got that far).
    void loadFinished();
    // A load has written its state (its sentence and `loadFailed`), before its closing steps: a
    // card's failure shown in the banner goes (see HubPageBanner).
    void loadSettled();
    // Entries that were new to the page, in the order they came.
    void activityAbsorbed(const QList<HubActivityEntry> &fresh);
    // New activity about keys, members or roles while the key list is loaded: read it again.
    void apiKeysOutdated();
    // Somebody joined with the invite code on show / signed in with the sign-in code on show.
    void inviteUsed();
    void signInCodeUsed();
    // The hub-name editor opened (a member-name editor that is open closes).
    void renameBegan();
    // The page has to go: its hub was forgotten. Sent on the next turn of the event loop, so a
    // handler may destroy the page.
    void closed();

private:
    struct Closing
    {
        QPointer<QObject> owner;
        ClosingStep step;
    };
    // What a load leaves in the banner and `loadFailed`.
    struct LoadState
    {
        QString error;
        bool failed = false;
    };

    void attach(HubSession *session);
    void restartMonitor();
    void onAddressChanged();
    void onProbeAnswered();
    void onProbed(const HubInfo &probed);
    void onStatusFrame();
    void onPermitJoinFrame();
    void onZigbeeEvents();
    void onSessionEnded();
    void adoptName(const HubInfo &answer);
    void setInfo(std::optional<HubInfo> info);
    void setDevices(QList<HubDeviceSummary> devices);
    void setActivity(QList<HubActivityEntry> activity);
    // The state a step's failure leaves; none when it was dropped.
    template <typename T>
    static std::optional<LoadState> stateAfter(const HubRequestResult<T> &step);
    // The end of a load that reached the hub: its state, the closing steps, loadFinished.
    QCoro::Task<> closeLoad(HubRequestTicket read, HubAPIClient client, std::optional<LoadState> state);
    void finishLoad(const HubRequestTicket &read, std::optional<LoadState> state);
    void settleLoad(const LoadState &state);
    void setLoadState(const QString &error, bool failed);
    void beginLoad();
    void endLoad();
    QCoro::Task<> runClosingSteps(HubAPIClient client);
    void emitClosed();

    Options m_options;
    QPointer<HubSessions> m_sessions;
    QPointer<HubStore> m_store;
    QString m_hubID;
    QPointer<HubSession> m_session;
    HubStatusMonitor *m_monitor = nullptr;
    HubActivityModel *m_activityRows = nullptr;
    bool m_opened = false;
    bool m_closed = false;

    QList<HubDeviceSummary> m_devices;
    QList<HubMember> m_members;
    QList<HubActivityEntry> m_activity;
    QString m_loadError;
    bool m_loadFailed = false;
    int m_runningLoads = 0;
    int m_recheck = 0;
    QList<Closing> m_closingSteps;
    HubRequestSeries m_loads{this};
    HubRequestSeries m_deviceReads{this};
    HubRequestSeries m_memberReads{this};
    HubRequestSeries m_catalogReads{this};

    HubTab::Tab m_tab = HubTab::Overview;
    std::optional<QDateTime> m_permitJoinDeadline;
    QSet<QString> m_seenInterviewed;
    bool m_apiKeysLoaded = false;
    // What the monitor said last, so its reaction runs on changes only.
    std::optional<QDateTime> m_lastAnswered;
    HubNameEditor *m_nameEditor = nullptr;
    HubMembersModel *m_membersCard = nullptr;
};
