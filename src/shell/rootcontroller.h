#pragma once

// RootController: the content of one main window: its selection and the page it routes to,
// and the window's background work.
//
// - The selection (kept in the sidebar's model) starts at initialDestination() when the window
//   comes on screen and is kept valid as hubs are added, moved and forgotten.
// - The routed page follows the selection and whether local-network access is clear.
// - The sidebar's status sweep runs over the saved hubs while access is clear; it restarts
//   whenever a saved record changes in any field or access turns clear or stops being clear.
// - Browsing for announced hubs starts when access is clear (stopped and started again after a
//   refusal); the browser is never stopped here. Changes of the announced hubs go to
//   HubStore::follow.
// - The facts of the hub on screen are handed to FeedbackModel::openHub.
// - The MQTT journals are pruned when the window comes on screen and then every 600 s.
// - The window's open hubs share their sessions through `hubSessions` (hubpage/hubsessions.h),
//   whose sockets feed the journal of the services.
//
// A window's QML makes one (`RootController { services: ShellServices }`), calls route() as it
// is built, start() once its first frame is on screen and stop() when it goes; tests build one
// over their own services. No page is routed before route() or start().

#include "shell/corveldestination.h"
#include "shell/feedback.h"
#include "shell/sidebarmodel.h"

#include "connection/hubstatusmonitor.h"
#include "records/hubs.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class BonjourBrowser;
class CorvelUpdater;
class FeedbackModel;
class HubSessions;
class HubStore;
class LocalNetworkAccess;
class MqttJournal;
class ShellServices;
class WizardServices;
Q_MOC_INCLUDE("shell/shellservices.h")
Q_MOC_INCLUDE("hubpage/hubsessions.h")
Q_MOC_INCLUDE("wizard/wizardservices.h")

// The pages the detail panel shows, for QML as `RoutedPage.Wizard`, ….
namespace RoutedPage {
Q_NAMESPACE
QML_ELEMENT
enum Page { Wizard, DeviceCorvel, Integrations, Empty, LocalNetworkHub, HubDetail };
Q_ENUM_NS(Page)
} // namespace RoutedPage

// Local-network access as the pages read it, in the standings' own order.
namespace AccessStanding {
Q_NAMESPACE
QML_ELEMENT
enum Standing { Unexplained, Asking, Refused, Clear };
Q_ENUM_NS(Standing)
} // namespace AccessStanding

class RootController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ShellServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(SidebarModel *sidebar READ sidebar NOTIFY servicesChanged)
    Q_PROPERTY(RoutedPage::Page page READ page NOTIFY routeChanged)
    Q_PROPERTY(QString routedHubID READ routedHubID NOTIFY routeChanged)
    Q_PROPERTY(QString routedHubName READ routedHubName NOTIFY routeChanged)
    Q_PROPERTY(QString routedHubAddress READ routedHubAddress NOTIFY routeChanged)
    Q_PROPERTY(bool accessClear READ isAccessClear NOTIFY accessChanged)
    Q_PROPERTY(int accessStanding READ accessStanding NOTIFY accessChanged)
    Q_PROPERTY(HubStore *hubStore READ hubStore NOTIFY servicesChanged)
    Q_PROPERTY(BonjourBrowser *browser READ browser NOTIFY servicesChanged)
    // What the set-up wizard's pages reach: the window's store, browser and standing, and the
    // pages' real services.
    Q_PROPERTY(WizardServices *wizardServices READ wizardServices NOTIFY servicesChanged)
    // The window's open hubs: the hub page and its cards take their hub's session from here.
    Q_PROPERTY(HubSessions *hubSessions READ hubSessions NOTIFY servicesChanged)

public:
    struct Services
    {
        HubStore *hubStore = nullptr;
        BonjourBrowser *browser = nullptr;
        LocalNetworkAccess *localNetwork = nullptr;
        FeedbackModel *feedback = nullptr;
        CorvelUpdater *updater = nullptr;
        // The hubs' MQTT traffic, fed by each hub page's event stream; none keeps nothing.
        MqttJournal *journal = nullptr;
    };

    struct Options
    {
        // When the prepared card / pending install record says it was made; none when there is
        // no readable record.
        std::function<std::optional<QDateTime>()> cardPreparedAt;
        std::function<std::optional<QDateTime>()> installStartedAt;
        std::function<QDateTime()> now;
        // One prune of the MQTT journals, keeping these hubs.
        std::function<void(const QStringList &)> pruneJournals;
        std::chrono::milliseconds pruneInterval{600'000};
        HubStatusMonitor::Timing sweepTiming;
    };

    // The app's records and clock, and prunes of `journal` (none when null).
    static Options defaultOptions(MqttJournal *journal);

    explicit RootController(QObject *parent = nullptr);
    RootController(const Services &services, Options options, QObject *parent = nullptr);
    ~RootController() override;

    ShellServices *services() const { return m_shellServices; }
    void setServices(ShellServices *services);
    SidebarModel *sidebar() const { return m_sidebar; }
    HubStore *hubStore() const { return m_services.hubStore; }
    BonjourBrowser *browser() const { return m_services.browser; }
    WizardServices *wizardServices() const { return m_wizardServices; }
    HubStatusMonitor *statuses() const { return m_statuses; }
    // Made with the services (null before); owned by the controller.
    HubSessions *hubSessions() const { return m_hubSessions; }

    // Picks the initial destination, routes its page and starts browsing when access is clear:
    // what the window shows first, without the sweep and the journal upkeep. start() does it too.
    Q_INVOKABLE void route();
    // The window came on screen / goes away.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    std::optional<CorvelDestination> selection() const;
    void setSelection(const CorvelDestination &destination);
    // `selection`, else the first saved hub, else the wizard.
    CorvelDestination currentDestination() const;
    // The first selection: the wizard while a prepared card or a pending install younger than
    // seven days (or dated in the future) waits, else the first saved hub, else the wizard.
    CorvelDestination initialDestination() const;
    // Keeps a hub selection pointing at a saved hub after the list changed.
    void hubsChanged(const QList<KnownHub> &hubs);
    // The wizard's way out: the saved hub with that id, else the first saved hub.
    Q_INVOKABLE void openHub(const QString &hubID);
    // The hub page closed itself (its hub was forgotten).
    Q_INVOKABLE void hubPageClosed();

    RoutedPage::Page page() const;
    std::optional<KnownHub> routedHub() const;
    QString routedHubID() const;
    QString routedHubName() const;
    QString routedHubAddress() const;
    bool isAccessClear() const;
    // An AccessStanding::Standing.
    int accessStanding() const;
    // The explaining panel's "Continue".
    Q_INVOKABLE void askForAccess();

    // The facts of the hub on screen for a feedback report; none when no saved hub is.
    std::optional<FeedbackHub> feedbackHub() const;
    static QString reachabilityWord(HubConnection connection);

    // How often the sweep has been (re)started or ended for a standing that is not clear; for
    // tests and diagnostics.
    int sweepStarts() const { return m_sweepStarts; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void routeChanged();
    void accessChanged();
    void sweepRestarted(bool sweeping);
    // "Set up a hub" was clicked while already selected: the wizard on screen may start over.
    void setUpHubChosenAgain();

private:
    void wire();
    void onHubsChanged();
    void onStandingChanged();
    void restartSweepIfNeeded(bool force = false);
    void publishFeedbackHub();
    void pruneJournals();
    std::optional<KnownHub> savedHub(const QString &hubID) const;
    static bool isRecent(const std::optional<QDateTime> &when, const QDateTime &now);

    QPointer<ShellServices> m_shellServices;
    Services m_services;
    Options m_options;
    HubStatusMonitor *m_statuses = nullptr;
    SidebarModel *m_sidebar = nullptr;
    HubSessions *m_hubSessions = nullptr;
    WizardServices *m_wizardServices = nullptr;
    QTimer m_pruneTimer;
    bool m_started = false;
    bool m_wired = false;
    bool m_routing = false; // set by the first route(): no page is routed before it
    // Identity of the running sweep.
    std::optional<std::pair<QSet<KnownHub>, bool>> m_sweepIdentity;
    int m_sweepStarts = 0;
    int m_lastStanding = -1;
    QList<DiscoveredHub> m_lastAnnounced;
    std::optional<FeedbackHub> m_publishedHub;
    bool m_published = false;
};
