#pragma once

// PiInstallWatchModel: what the SSH install page shows around a launched install — the focus
// panel while the Pi is being set up and while its install is watched (installing, stopped,
// hub ready), the install notes block of every phase, the details (checklist, log, terminal
// commands) and the bottom bar with the stop-watching confirmation. Every word, rule and timer
// lives here; the QML components (PiInstallWatchPanel, PiInstallNotes, PiInstallDetails,
// PiInstallBottomBar) only lay it out.
//
// The page model stays the owner of the phases, the install monitor and the pending record.
// This model reads the page's facts by property name (kPageProperties, each with its NOTIFY
// signal), so any page object with those properties can drive it, and it asks the page to act
// through signals (sign in again, claim, stop, forget the page's key, back). The monitor's own
// actions (check now, try again, read the code again, forget the monitor's key) it calls on the
// monitor directly. The page may swap its monitor (a fresh one per launch): the model follows
// the page's `monitor` property (an SSHInstallMonitor).
//
// Texts from the Pi (board, problems, log, hub name, host) are shown as plain text by the views.
// The terminal commands name the Pi's user and host only when both pass the same validation as
// an ssh target, so a name read from a file or the network cannot add a command to the line the
// user pastes into a shell.

#include "install/installprogress.h"
#include "install/sshinstallmonitor.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

// The fixed texts of the watching views.
struct PiInstallWatchTexts
{
    Q_GADGET
    QML_VALUE_TYPE(piInstallWatchTexts)
    Q_PROPERTY(QString checkNow MEMBER checkNow CONSTANT)
    Q_PROPERTY(QString tryAgain MEMBER tryAgain CONSTANT)
    Q_PROPERTY(QString signInAgain MEMBER signInAgain CONSTANT)
    Q_PROPERTY(QString readCodeAgain MEMBER readCodeAgain CONSTANT)
    Q_PROPERTY(QString claimYourHub MEMBER claimYourHub CONSTANT)
    Q_PROPERTY(QString claimCaption MEMBER claimCaption CONSTANT)
    Q_PROPERTY(QString forgetKey MEMBER forgetKey CONSTANT)
    Q_PROPERTY(QString longStep MEMBER longStep CONSTANT)
    Q_PROPERTY(QString terminalCommands MEMBER terminalCommands CONSTANT)
    Q_PROPERTY(QString stopLink MEMBER stopLink CONSTANT)
    Q_PROPERTY(QString stopTitle MEMBER stopTitle CONSTANT)
    Q_PROPERTY(QString stopMessage MEMBER stopMessage CONSTANT)
    Q_PROPERTY(QString stopConfirm MEMBER stopConfirm CONSTANT)
    Q_PROPERTY(QString keepWatching MEMBER keepWatching CONSTANT)

public:
    QString checkNow;
    QString tryAgain;
    QString signInAgain;
    QString readCodeAgain;
    QString claimYourHub;
    QString claimCaption;
    QString forgetKey;
    QString longStep;
    QString terminalCommands;
    QString stopLink;
    QString stopTitle;
    QString stopMessage;
    QString stopConfirm;
    QString keepWatching;

    static PiInstallWatchTexts make();
};

class PiInstallWatchModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(SSHInstallMonitor *monitor READ monitor NOTIFY monitorChanged)
    Q_PROPERTY(InstallProgress *progress READ progress NOTIFY monitorChanged)
    Q_PROPERTY(PiInstallWatchTexts texts READ texts CONSTANT)

    // The focus panel.
    Q_PROPERTY(int panel READ panel NOTIFY changed)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(int tone READ tone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString launchingStatus READ launchingStatus NOTIFY changed)
    Q_PROPERTY(bool showsSummaryBar READ showsSummaryBar NOTIFY changed)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed)
    Q_PROPERTY(bool isActing READ isActing NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString capabilitiesNote READ capabilitiesNote NOTIFY changed)
    Q_PROPERTY(QString radioNote READ radioNote NOTIFY changed)
    Q_PROPERTY(bool showsClaimCaption READ showsClaimCaption NOTIFY changed)
    Q_PROPERTY(QString ownerNote READ ownerNote NOTIFY changed)
    Q_PROPERTY(bool showsPairingProblem READ showsPairingProblem NOTIFY changed)
    Q_PROPERTY(QString pairingProblem READ pairingProblem NOTIFY changed)

    // The install notes block.
    Q_PROPERTY(bool hasInstallNotes READ hasInstallNotes NOTIFY changed)
    Q_PROPERTY(QString pageSignInProblem READ pageSignInProblem NOTIFY changed)
    Q_PROPERTY(QString pageLaunchProblem READ pageLaunchProblem NOTIFY changed)
    Q_PROPERTY(bool showsPageKeyButton READ showsPageKeyButton NOTIFY changed)
    Q_PROPERTY(bool pageKeyButtonEnabled READ pageKeyButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString sudoNote READ sudoNote NOTIFY changed)
    Q_PROPERTY(QString monitorSignInProblem READ monitorSignInProblem NOTIFY changed)
    Q_PROPERTY(bool showsMonitorKeyButton READ showsMonitorKeyButton NOTIFY changed)
    Q_PROPERTY(QString identityProblem READ identityProblem NOTIFY changed)
    Q_PROPERTY(QString hubUnreachableNote READ hubUnreachableNote NOTIFY changed)
    Q_PROPERTY(QString actionProblem READ actionProblem NOTIFY changed)
    Q_PROPERTY(bool hasWarnings READ hasWarnings NOTIFY changed)
    Q_PROPERTY(bool stepRunsTooLong READ stepRunsTooLong NOTIFY changed)

    // The details and the bottom bar.
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY changed)
    Q_PROPERTY(QString stepsLabel READ stepsLabel NOTIFY changed)
    Q_PROPERTY(bool stepsStartOpen READ stepsStartOpen NOTIFY changed)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY changed)
    Q_PROPERTY(QStringList log READ log NOTIFY logChanged)
    Q_PROPERTY(QStringList terminalCommands READ terminalCommands NOTIFY changed)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY changed)
    Q_PROPERTY(bool showsStopLink READ showsStopLink NOTIFY changed)
    Q_PROPERTY(bool showsDiscard READ showsDiscard NOTIFY changed)

public:
    // The page's phases, in the page's order (its `phase` property reads as this number).
    enum Phase { Choose, SignIn, Checking, Blocked, Confirm, Launching, Watching };
    Q_ENUM(Phase)
    // Which focus panel this model draws; None in the page's other phases.
    enum Panel { NoPanel, LaunchingPanel, InstallingPanel, FailedPanel, HubUpPanel };
    Q_ENUM(Panel)
    // How an installing panel words itself.
    enum Mode { WaitingForHub, ReadingLog, WatchingForHub };
    Q_ENUM(Mode)

    using Clock = std::function<QDateTime()>;
    using KeyPath = std::function<QString()>;

    // The page properties read, each followed through its NOTIFY signal.
    static const QList<QByteArray> kPageProperties;
    static constexpr std::chrono::milliseconds kRedrawInterval{30000};
    static constexpr qint64 kLongStepSeconds = 1500;

    explicit PiInstallWatchModel(QObject *parent = nullptr);

    QObject *page() const { return m_page; }
    void setPage(QObject *page);
    SSHInstallMonitor *monitor() const { return m_monitor; }
    InstallProgress *progress() const { return m_monitor ? m_monitor->progress() : nullptr; }
    static PiInstallWatchTexts texts() { return PiInstallWatchTexts::make(); }

    // Seams: the clock of the elapsed time and the long-step note, how often they are worked
    // out again without any other change, and where the app's private key lives (empty: none).
    void setClock(Clock clock);
    void setRedrawInterval(std::chrono::milliseconds interval);
    void setKeyPath(KeyPath keyPath);

    // The names of kPageProperties that `page` lacks or cannot notify about.
    static QStringList missingPageProperties(const QMetaObject &page);

    int panel() const { return m_state.panel; }
    int mode() const { return m_state.mode; }
    QString icon() const { return m_state.icon; }
    int tone() const { return m_state.tone; }
    QString title() const { return m_state.title; }
    QString message() const { return m_state.message; }
    QString launchingStatus() const { return m_state.launchingStatus; }
    bool showsSummaryBar() const { return m_state.showsSummaryBar; }
    bool isChecking() const { return m_state.isChecking; }
    // An action the user started is running: "Try again", "Sign in again" and "Read the code
    // again" wait for it. The watch's own reads never disable them.
    bool isActing() const { return m_state.isActing; }
    QString statusLabel() const { return m_state.statusLabel; }
    QString caption() const { return m_state.caption; }
    QString errorText() const { return m_state.errorText; }
    QString capabilitiesNote() const { return m_state.capabilitiesNote; }
    QString radioNote() const { return m_state.radioNote; }
    bool showsClaimCaption() const { return m_state.showsClaimCaption; }
    QString ownerNote() const { return m_state.ownerNote; }
    bool showsPairingProblem() const { return m_state.showsPairingProblem; }
    QString pairingProblem() const { return m_state.pairingProblem; }

    bool hasInstallNotes() const { return m_state.hasInstallNotes; }
    QString pageSignInProblem() const { return m_state.pageSignInProblem; }
    QString pageLaunchProblem() const { return m_state.pageLaunchProblem; }
    bool showsPageKeyButton() const { return m_state.showsPageKeyButton; }
    bool pageKeyButtonEnabled() const { return m_state.pageKeyButtonEnabled; }
    QString sudoNote() const { return m_state.sudoNote; }
    QString monitorSignInProblem() const { return m_state.monitorSignInProblem; }
    bool showsMonitorKeyButton() const { return m_state.showsMonitorKeyButton; }
    QString identityProblem() const { return m_state.identityProblem; }
    QString hubUnreachableNote() const { return m_state.hubUnreachableNote; }
    QString actionProblem() const { return m_state.actionProblem; }
    bool hasWarnings() const { return m_state.hasWarnings; }
    bool stepRunsTooLong() const { return m_state.stepRunsTooLong; }

    bool showsDetails() const { return m_state.showsDetails; }
    QString stepsLabel() const { return m_state.stepsLabel; }
    bool stepsStartOpen() const { return m_state.stepsStartOpen; }
    bool hasLog() const { return m_state.hasLog; }
    // The install's log lines, oldest first (a console takes a longer list as an append).
    QStringList log() const { return m_monitor ? m_monitor->progress()->log() : QStringList(); }
    QStringList terminalCommands() const { return m_state.terminalCommands; }
    QString backLabel() const { return m_state.backLabel; }
    bool backEnabled() const { return m_state.backEnabled; }
    bool showsStopLink() const { return m_state.showsStopLink; }
    bool showsDiscard() const { return m_showsDiscard; }

    // The rules, stated once and tested on their own.
    // The board's name as titles show it, without its revision: the text before the last " Rev "
    // (any case).
    static QString boardName(const QString &board);
    // The install has set the hub to start on every power-up: its "autostart" step is done and
    // nothing failed.
    static bool startsOnPowerUp(const QList<InstallStep> &steps, bool failed);
    // "89 seconds", "1 minute", "2 minutes".
    static QString elapsedText(qint64 seconds);
    // More than kLongStepSeconds since the first running step began.
    static bool stepRunsTooLong(int phase, SSHInstallMonitor::Stage stage, const QList<InstallStep> &steps,
                                const QDateTime &now);
    // The lines for following the install by hand; none unless `user` and `host` are a valid
    // ssh user and host.
    static QStringList terminalCommands(const QString &host, const QString &user, const QString &keyPath);

    // Buttons of the panel.
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void signInAgain();
    Q_INVOKABLE void readCodeAgain();
    Q_INVOKABLE void claimHub();
    // Buttons of the notes block: the page's changed key (item 3), the monitor's (item 5).
    Q_INVOKABLE void forgetPageKey();
    Q_INVOKABLE void forgetMonitorKey();
    // The bottom bar.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void askToStop();
    Q_INVOKABLE void confirmStop();
    Q_INVOKABLE void keepWatching();

    // Works everything out again now (the redraw timer calls it).
    Q_INVOKABLE void refresh();

signals:
    void pageChanged();
    void monitorChanged();
    void changed();
    void logChanged();

    // Requests the page carries out.
    void signInAgainRequested();
    void claimRequested(const QString &host, const QString &code);
    void stopRequested();
    void forgetHostKeysRequested();
    void backRequested();

private slots:
    void pageFactsChanged();

private:
    struct State
    {
        int panel = NoPanel;
        int mode = WatchingForHub;
        QString icon;
        int tone = 0;
        QString title;
        QString message;
        QString launchingStatus;
        bool showsSummaryBar = false;
        bool isChecking = false;
        bool isActing = false;
        QString statusLabel;
        QString caption;
        QString errorText;
        QString capabilitiesNote;
        QString radioNote;
        bool showsClaimCaption = false;
        QString ownerNote;
        bool showsPairingProblem = false;
        QString pairingProblem;

        bool hasInstallNotes = false;
        QString pageSignInProblem;
        QString pageLaunchProblem;
        bool showsPageKeyButton = false;
        bool pageKeyButtonEnabled = false;
        QString sudoNote;
        QString monitorSignInProblem;
        bool showsMonitorKeyButton = false;
        QString identityProblem;
        QString hubUnreachableNote;
        QString actionProblem;
        bool hasWarnings = false;
        bool stepRunsTooLong = false;

        bool showsDetails = false;
        QString stepsLabel;
        bool stepsStartOpen = false;
        bool hasLog = false;
        QStringList terminalCommands;
        QString backLabel;
        bool backEnabled = true;
        bool showsStopLink = false;

        friend bool operator==(const State &, const State &) = default;
    };

    // The page's facts of the moment.
    struct PageFacts
    {
        int phase = Choose;
        QString host;
        QString user;
        QString signInProblem;
        QString launchProblem;
        bool hostKeyChanged = false;
        QString sudoNote;
        QString pendingHost;
        QString pendingUser;
    };

    PageFacts readPage() const;
    void followMonitor();
    State work() const;
    void workPanel(State &state, const PageFacts &page) const;
    void workInstalling(State &state) const;
    void workHubUp(State &state) const;
    void workNotes(State &state, const PageFacts &page) const;
    void workDetails(State &state, const PageFacts &page) const;
    QDateTime now() const { return m_clock(); }

    QPointer<QObject> m_page;
    QPointer<SSHInstallMonitor> m_monitor;
    QList<QMetaObject::Connection> m_pageConnections;
    QList<QMetaObject::Connection> m_monitorConnections;
    Clock m_clock;
    KeyPath m_keyPath;
    QTimer m_redraw;
    State m_state;
    bool m_showsDiscard = false;
};
