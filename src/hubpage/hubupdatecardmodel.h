#pragma once

// HubUpdateCardModel: the Overview's "Software" card. It says whether a newer hub build is
// published, updates the hub over SSH with the hub's shared HubUpdater and follows that update,
// forgets a changed SSH host key on request, and reads and switches the hub's own automatic
// updates. HubUpdateCard.qml draws it.
//
// One model per page, a child of the page (forPage), so the availability and the automatic-update
// setting outlive the Overview tab, which is built anew each time it is selected. The page makes
// it as it opens, before its first load, whether or not the card is ever drawn. Creating it is
// what "a page of this hub is shown" means for the updater: a finished or failed update is cleared
// (a running one is left alone). It adds a closing step to the page's load that checks the
// availability and reads the automatic-update setting; the load (and `reloading`) lasts until
// both are over.
//
// The updater is shared by every page of the same hub id for the life of the process
// (sharedUpdater), so an update keeps running, and keeps being shown, while the user looks at other
// hubs. Each page follows the shared updater by itself: while the phase is Running it looks once
// every poll interval, and once it sees Done it waits the reload delay and loads its page again,
// so whichever page of the hub is alive shows the new build, not only the one that started it.
//
// The automatic-update switch never moves by itself: only the hub's answer changes the setting.
// A change the hub accepts without the setting in its answer reads the setting again.
//
// Everything runs on the main thread; the clock, locale, zone and durations are Options.

#include "hubpage/hubread.h"
#include "install/hubupdater.h"
#include "records/hubinfo.h"
#include "records/updates.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HubPageModel;

// The updater of one hub id, made on first use and kept for the life of the process.
std::shared_ptr<HubUpdater> sharedUpdater(const QString &hubID);

struct HubUpdateCardTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubUpdateCardTexts)
    Q_PROPERTY(QString checkAgain MEMBER checkAgain CONSTANT)
    Q_PROPERTY(QString checking MEMBER checking CONSTANT)
    Q_PROPERTY(QString updateHub MEMBER updateHub CONSTANT)
    Q_PROPERTY(QString unknownNote MEMBER unknownNote CONSTANT)
    Q_PROPERTY(QString newerReady MEMBER newerReady CONSTANT)
    Q_PROPERTY(QString availableNote MEMBER availableNote CONSTANT)
    Q_PROPERTY(QString runningNote MEMBER runningNote CONSTANT)
    Q_PROPERTY(QString installerLog MEMBER installerLog CONSTANT)
    Q_PROPERTY(QString finished MEMBER finished CONSTANT)
    Q_PROPERTY(QString forgetOldKey MEMBER forgetOldKey CONSTANT)
    Q_PROPERTY(QString tryAgain MEMBER tryAgain CONSTANT)
    Q_PROPERTY(QString updateAutomatically MEMBER updateAutomatically CONSTANT)
    Q_PROPERTY(QString automaticNote MEMBER automaticNote CONSTANT)
    Q_PROPERTY(QString notOnThisHub MEMBER notOnThisHub CONSTANT)

public:
    QString checkAgain = QStringLiteral("Check again");
    QString checking = QStringLiteral("Checking…");
    QString updateHub = QStringLiteral("Update hub");
    QString unknownNote = QStringLiteral(
        "Corvel couldn't reach GitHub to see whether a newer build exists, so it can't say. Updating anyway is "
        "safe — it reinstalls the same build if there is nothing new.");
    QString newerReady = QStringLiteral("A newer build of the hub is ready to install.");
    QString availableNote = QStringLiteral(
        "Corvel runs the hub's own updater over SSH. It unpacks the new build beside the running one and only "
        "switches once it answers, so a bad build rolls itself back. Your devices, members and pairings are "
        "untouched.");
    QString runningNote = QStringLiteral(
        "The hub restarts at the end, so it goes quiet for a minute. You can leave this page — the update runs "
        "on the Pi, not here, and finishes on its own.");
    QString installerLog = QStringLiteral("Installer log");
    QString finished = QStringLiteral("The update finished.");
    QString forgetOldKey = QStringLiteral("Forget the old key");
    QString tryAgain = QStringLiteral("Try again");
    QString updateAutomatically = QStringLiteral("Update automatically");
    QString automaticNote =
        QStringLiteral("The hub installs new versions by itself, at an hour your home is usually quiet.");
    QString notOnThisHub =
        QStringLiteral("This hub is running a build from before automatic updates. Updating it adds them.");
};

class HubUpdateCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A page's software card comes from HubUpdateCards.forPage(page).")

    Q_PROPERTY(HubUpdateCardTexts texts READ texts CONSTANT)
    // The saved hub's host: where the update runs and the logs are read.
    Q_PROPERTY(QString hubHost READ hubHost NOTIFY hubHostChanged)
    Q_PROPERTY(InstallProgress *progress READ progress CONSTANT)
    Q_PROPERTY(QString failureText READ failureText NOTIFY updateChanged)
    Q_PROPERTY(QStringList log READ log NOTIFY logChanged) // the installer's lines so far
    Q_PROPERTY(int phase READ phaseValue NOTIFY updateChanged) // a HubUpdater::Phase
    Q_PROPERTY(bool updateButtonsEnabled READ updateButtonsEnabled NOTIFY updateChanged)
    Q_PROPERTY(QString checkButtonText READ checkButtonText NOTIFY updateChanged)
    Q_PROPERTY(bool offersForgetKey READ offersForgetKey NOTIFY updateChanged)
    Q_PROPERTY(int availability READ availabilityValue NOTIFY availabilityChanged) // an Availability::Kind
    Q_PROPERTY(QString installedBuild READ installedBuildText NOTIFY availabilityChanged)
    Q_PROPERTY(QString upToDateLine READ upToDateLine NOTIFY availabilityChanged)
    Q_PROPERTY(QString installedLine READ installedLine NOTIFY availabilityChanged)
    Q_PROPERTY(QString newestLine READ newestLine NOTIFY availabilityChanged)

    Q_PROPERTY(int automaticUpdates READ automaticUpdatesValue NOTIFY automaticChanged) // an AutomaticKind
    Q_PROPERTY(bool showsAutomaticSection READ showsAutomaticSection NOTIFY automaticChanged)
    Q_PROPERTY(bool automaticEnabled READ automaticEnabled NOTIFY automaticChanged)
    Q_PROPERTY(QString automaticValueText READ automaticValueText NOTIFY automaticChanged)
    Q_PROPERTY(bool canSwitchAutomaticUpdates READ canSwitchAutomaticUpdates NOTIFY automaticChanged)
    Q_PROPERTY(QString automaticSummary READ automaticSummary NOTIFY automaticChanged)
    Q_PROPERTY(QString automaticUpdatesError READ automaticUpdatesError NOTIFY automaticChanged)

public:
    // HubUpdater::Phase and HubUpdater::Availability::Kind, for the view.
    enum Phase { Idle, Running, Done, Failed };
    Q_ENUM(Phase)
    enum AvailabilityKind { Available, UpToDate, Unknown };
    Q_ENUM(AvailabilityKind)

    // The page's knowledge of the hub's automatic-update setting.
    enum AutomaticKind { Unread, Offered, NotOnThisHub };
    Q_ENUM(AutomaticKind)
    struct AutomaticUpdates
    {
        AutomaticKind kind = Unread;
        HubAutoUpdate setting; // for Offered

        static AutomaticUpdates offered(HubAutoUpdate setting) { return {Offered, std::move(setting)}; }
        static AutomaticUpdates notOnThisHub() { return {NotOnThisHub, {}}; }
        friend bool operator==(const AutomaticUpdates &, const AutomaticUpdates &) = default;
    };

    struct Options
    {
        std::chrono::milliseconds pollInterval{1000}; // how often a running update is looked at
        std::chrono::milliseconds reloadDelay{5000};  // from a successful end to the page's reload
        std::chrono::milliseconds summaryRefresh{60000}; // the setting's sentence follows the clock
        std::function<QDateTime()> clock;             // now, for the setting's sentence; the system's by default
        HubUpdateCalendar calendar = HubUpdateCalendar::current();
    };

    struct Services
    {
        std::function<std::shared_ptr<HubUpdater>(const QString &hubID)> updater = sharedUpdater;
        std::function<QCoro::Task<std::optional<HubSystemUpdate>>(const HubAPIClient &)> readSetting =
            [](const HubAPIClient &c) { return c.systemUpdate(); };
        std::function<QCoro::Task<std::optional<HubAutoUpdate>>(const HubAPIClient &, bool)> changeSetting =
            [](const HubAPIClient &c, bool enabled) { return c.setAutomaticUpdates(enabled); };
    };

    // The page's card, made on the first call (with these services and options) and kept until the
    // page goes; null without a page or before the page has a hub id. The page opening makes it with
    // the defaults: a test that hands in its own calls this before HubPageModel::open().
    static HubUpdateCardModel *forPage(HubPageModel *page);
    static HubUpdateCardModel *forPage(HubPageModel *page, Services services, Options options);
    ~HubUpdateCardModel() override;

    static HubUpdateCardTexts texts() { return {}; }

    // ---- rules
    // info.build when present and not empty; otherwise info.version; "an unknown build" without info.
    static QString installedBuild(const std::optional<HubInfo> &info);
    // The setting after a read: none leaves it as it was (a failure other than 404).
    static std::optional<AutomaticUpdates> afterRead(const HubRequestResult<std::optional<HubSystemUpdate>> &read);
    // The sentence for a failed change of the setting.
    static QString changeFailureSentence(const std::exception_ptr &error);

    // ---- state
    HubUpdater *updater() const { return m_updater.get(); }
    HubUpdater::Availability updateAvailability() const { return m_availability; }
    const AutomaticUpdates &automaticUpdates() const { return m_automatic; }
    const std::optional<QString> &automaticUpdatesErrorText() const { return m_automaticError; }

    // ---- work
    // Asks the updater whether a newer build is published (not while an update runs, not without
    // info) and keeps the answer.
    Q_INVOKABLE void refreshUpdateAvailability() { refreshAvailability(); }
    QCoro::Task<> refreshAvailability();
    // Starts the hub's update over SSH at the saved host, for this hub id only.
    Q_INVOKABLE void startHubUpdate();
    // Forgets the changed host keys the updater holds; a failed update returns to idle.
    Q_INVOKABLE void forgetOldHostKey();
    // Reads the automatic-update setting with the load's client.
    QCoro::Task<> loadAutomaticUpdates(HubAPIClient client);
    // Asks the hub to switch its automatic updates; only the answer moves the setting.
    Q_INVOKABLE void setAutomaticUpdates(bool enabled) { changeAutomaticUpdates(enabled); }
    QCoro::Task<> changeAutomaticUpdates(bool enabled);
    // Follows a running update until it ends; reloads the page after a successful one. One per card.
    QCoro::Task<> watchHubUpdate();
    bool isWatching() const { return m_watching; }

    // ---- QML
    QString hubHost() const;
    InstallProgress *progress() const { return m_updater->progress(); }
    QString failureText() const { return m_updater->failureText().value_or(QString()); }
    QStringList log() const { return m_updater->progress()->log(); }
    int phaseValue() const { return int(m_updater->phase()); }
    bool updateButtonsEnabled() const { return m_updater->phase() != HubUpdater::Phase::Running; }
    QString checkButtonText() const;
    bool offersForgetKey() const { return !m_updater->changedHostKeys().isEmpty(); }
    int availabilityValue() const { return int(m_availability.kind); }
    QString installedBuildText() const;
    QString upToDateLine() const;
    QString installedLine() const;
    QString newestLine() const;
    int automaticUpdatesValue() const { return int(m_automatic.kind); }
    bool showsAutomaticSection() const;
    bool automaticEnabled() const;
    QString automaticValueText() const;
    bool canSwitchAutomaticUpdates() const;
    QString automaticSummary() const;
    QString automaticUpdatesError() const { return m_automaticError.value_or(QString()); }

signals:
    void hubHostChanged();
    void updateChanged();
    void logChanged();
    void availabilityChanged();
    void automaticChanged();

private:
    HubUpdateCardModel(HubPageModel *page, Services services, Options options);
    QCoro::Task<> closingStep(HubAPIClient client);
    void onPhaseChanged();
    void setAutomatic(AutomaticUpdates value);

    QPointer<HubPageModel> m_page;
    Services m_services;
    Options m_options;
    QString m_hubID;
    std::shared_ptr<HubUpdater> m_updater;
    HubUpdater::Availability m_availability;
    AutomaticUpdates m_automatic;
    std::optional<QString> m_automaticError;
    HubRequestSeries m_settingReads{this};
    QTimer m_summaryClock; // words such as "now, until 4:00 AM" age with the time
    bool m_watching = false;
};

// QML's way to the page's card: HubUpdateCards.forPage(page).
class HubUpdateCards : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit HubUpdateCards(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE HubUpdateCardModel *forPage(HubPageModel *page) const;
};
