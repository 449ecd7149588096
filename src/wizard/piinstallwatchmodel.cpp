/*
 * Works out what the launching and watching views of an SSH install show, from two sources: the
 * page object, read by property name, and the SSHInstallMonitor that page holds. Signals from
 * both, and a timer for what changes only with time, end in refresh(), which builds a whole new
 * State and announces it only if it differs from the last. Actions from the views are checked
 * against the current state first, so one that no longer fits is dropped; the rest either call the
 * monitor or emit a request for the page's side to carry out. Until setPage is given a page, the
 * state is built from default facts.
 */
#include "wizard/piinstallwatchmodel.h"

#include "design/tones.h"
#include "install/corvelkey.h"
#include "install/sshinstaller.h"
#include "platform/netnames.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QtQml/qqmlextensionplugin.h>

// The watching views use the install views (module Corvel.Install). Importing its static plugin
// here, in a file every user of those views links, makes the module available wherever the
// wizard's module is.
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)

Q_LOGGING_CATEGORY(lcPiInstallWatch, "corvel.wizard.piinstall.watch")

using Stage = SSHInstallMonitor::Stage;

namespace {

const QString kSeparator = QStringLiteral(" · ");
const QString kCanClose = QStringLiteral("you can close this — “Set Up Hub” picks up where you left off");

const QString kWaitingMessage = QStringLiteral(
    "The install finished and the hub isn't answering yet. That's normal right at the end — on a small Pi it restarts "
    "once to hand the board to the Zigbee coordinator, and coming back takes about a minute.");
const QString kReadingMessage = QStringLiteral(
    "Nothing to do — about five minutes. The log goes quiet while the Pi fetches its system packages.");
const QString kWatchingMessage = QStringLiteral(
    "The Pi is installing the hub by itself. Corvel can't read its log at the moment, so it watches for the hub to "
    "answer instead.");
const QString kStoppedMessage = QStringLiteral(
    "The Pi said why below. Nothing is half-broken: the installer can be run again and picks up whatever it managed "
    "the first time.");
// Used only when the log reports a radio budget of “one”; see workHubUp.
const QString kRadioBudgetNote = QStringLiteral(
    "This board is sized for one radio at a time — that is measured from its memory, and every board with 1 GB or less "
    "lands here. You can turn both on in the Vantory app and a small home handles it comfortably; what uses up the "
    "margin is the Zigbee network growing, so it is worth knowing now. If you are planning a lot of Zigbee devices "
    "alongside Matter, a board with 2 GB of memory or more never has to choose.");
const QString kOwnerNote = QStringLiteral("This hub already has an owner — claiming it needs its pairing code.");
// Stands in when the pairing code is missing and the monitor gives no reason of its own.
const QString kNoPairingCode =
    QStringLiteral("Corvel couldn't read this hub's pairing code from the Pi. Claiming will ask for it.");

// The SSH install page's phase, whatever integer or enum type its property has.
int phaseOf(const QVariant &value)
{
    // A missing property reads as an invalid variant, for which toInt clears ok; the page then
    // counts as being at Choose, where workPanel fills in no panel. The number is compared with
    // this class's Launching, Watching and Checking, so those must stand for the same numbers as
    // on the page.
    bool ok = false;
    const int phase = value.toInt(&ok);
    return ok ? phase : PiInstallWatchModel::Choose;
}

} // namespace

// Holds the sentences that do not depend on how the install goes. Those that do are worked out
// into State, so refresh() need not compare these.
PiInstallWatchTexts PiInstallWatchTexts::make()
{
    PiInstallWatchTexts texts;
    texts.checkNow = QStringLiteral("Check now");
    texts.tryAgain = QStringLiteral("Try again");
    texts.signInAgain = QStringLiteral("Sign in again");
    texts.readCodeAgain = QStringLiteral("Read the code again");
    texts.claimYourHub = QStringLiteral("Claim your hub");
    texts.claimCaption = QStringLiteral("Claiming asks only for your name — Corvel has what it needs.");
    texts.forgetKey = QStringLiteral("Forget the old key and try again");
    texts.longStep = QStringLiteral(
        "This step has been running far longer than it should. The Pi downloads a ready-made hub, so nothing here is a "
        "twenty-five-minute job — something is most likely wedged rather than slow.\n\n"
        "“Try again” is safe: the installer picks up where it left off, and everything already downloaded is kept.");
    texts.terminalCommands = QStringLiteral("Terminal commands for the Pi");
    texts.stopLink = QStringLiteral("Stop watching this install");
    texts.stopTitle = QStringLiteral("Stop watching this install?");
    texts.stopMessage = QStringLiteral(
        "Corvel will forget it and stop checking on the Pi.\n\n"
        "The install itself carries on — it runs on the Pi, not here — and the hub turns up under \"Found on your "
        "network\" when it finishes. But this offer won't come back: following the setup again means starting from "
        "finding the Pi.");
    texts.stopConfirm = QStringLiteral("Stop watching it");
    texts.keepWatching = QStringLiteral("Keep watching");
    return texts;
}

// A change of one of these triggers a new reading of the page. A property that readPage or
// followMonitor reads but that is not listed here would be noticed only when something else causes
// a refresh or a new look at the monitor.
const QList<QByteArray> PiInstallWatchModel::kPageProperties{"phase",         "host",         "user",
                                                            "signInProblem", "launchProblem", "hostKeyChanged",
                                                            "sudoNote",      "monitor",       "pendingHost",
                                                            "pendingUser"};

// Clock and key path are held as functions so that they can be replaced, and so that they are
// asked afresh each time. The refresh at the end gives m_state its contents before any page is
// set.
PiInstallWatchModel::PiInstallWatchModel(QObject *parent)
    : QObject(parent),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_keyPath([] { return CorvelKey::privateKeyPath(); })
{
    // The elapsed time and the test for a step that runs too long depend on the clock alone, and
    // no signal tells of time passing, so a timer has to repeat the work.
    m_redraw.setInterval(kRedrawInterval);
    connect(&m_redraw, &QTimer::timeout, this, &PiInstallWatchModel::refresh);
    m_redraw.start();
    refresh();
}

// The refresh makes the texts follow the new clock at once instead of at the next tick.
void PiInstallWatchModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

// Starting a running timer restarts it, so the next tick comes one full new interval from now.
void PiInstallWatchModel::setRedrawInterval(std::chrono::milliseconds interval)
{
    m_redraw.start(interval);
}

// An empty function is allowed: workDetails tests for it and then leaves the key out of the ssh
// command.
void PiInstallWatchModel::setKeyPath(KeyPath keyPath)
{
    m_keyPath = std::move(keyPath);
    refresh();
}

// Lists a name both when the property is absent and when it has no notify signal, since setPage
// can't follow it in either case. An empty list means that the page can be followed in full.
QStringList PiInstallWatchModel::missingPageProperties(const QMetaObject &page)
{
    QStringList missing;
    for (const QByteArray &name : kPageProperties) {
        const int index = page.indexOfProperty(name.constData());
        // The index is tested first because only a found property can be asked about its signal.
        if (index < 0 || !page.property(index).hasNotifySignal())
            missing << QString::fromLatin1(name);
    }
    return missing;
}

// Replaces the page with another, or with none when page is null. Old connections go before new
// ones are made, or a former page would keep triggering refreshes.
void PiInstallWatchModel::setPage(QObject *page)
{
    // Setting the same page again must not connect everything a second time, nor close an open
    // stop question.
    if (m_page == page)
        return;
    for (const auto &connection : std::as_const(m_pageConnections))
        disconnect(connection);
    m_pageConnections.clear();
    m_page = page;
    if (page) {
        const QMetaObject *meta = page->metaObject();
        // A notify signal known only at run time comes as a QMetaMethod and needs one as its
        // receiver too. The slot is found by its text, so pageFactsChanged must stay a slot with
        // this exact name and no arguments.
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("pageFactsChanged()"));
        for (const QByteArray &name : kPageProperties) {
            const int index = meta->indexOfProperty(name.constData());
            // A missing property is logged and skipped while the others are still followed;
            // readPage then gets an empty or default value for it.
            if (index < 0) {
                qCWarning(lcPiInstallWatch) << "the page has no property" << name;
                continue;
            }
            const QMetaProperty property = meta->property(index);
            // A property without a notify signal is still read on every refresh; only its changes
            // go unannounced.
            if (property.hasNotifySignal())
                m_pageConnections << connect(page, property.notifySignal(), this, slot);
        }
        // destroyed is emitted from inside the page's destructor. Queuing the call lets the
        // destructor finish before the facts are read again.
        m_pageConnections << connect(page, &QObject::destroyed, this, &PiInstallWatchModel::pageFactsChanged,
                                     Qt::QueuedConnection);
    }
    // The stop question was asked about the former page's install, so it does not carry over.
    m_showsDiscard = false;
    emit pageChanged();
    // No property has changed yet on the new page, so the first reading has to be started by hand.
    pageFactsChanged();
}

// The monitor is taken up first because refresh() works from m_monitor; the other way round, the
// state would be built from the former one.
void PiInstallWatchModel::pageFactsChanged()
{
    followMonitor();
    refresh();
}

// Keeps m_monitor and its connections in step with the page's monitor property, which may turn
// from null to a monitor, to another one, or back to null.
void PiInstallWatchModel::followMonitor()
{
    SSHInstallMonitor *monitor = m_page ? m_page->property("monitor").value<SSHInstallMonitor *>() : nullptr;
    // Two null pointers are not enough to stop here. If connections are still listed, the monitor
    // they belonged to has gone since, and the list must be cleared and the views told.
    if (m_monitor == monitor && (monitor || m_monitorConnections.isEmpty()))
        return;
    for (const auto &connection : std::as_const(m_monitorConnections))
        disconnect(connection);
    m_monitorConnections.clear();
    m_monitor = monitor;
    if (monitor) {
        // Every signal gets the same answer, because refresh() rebuilds the whole state and need
        // not know what changed.
        const auto again = [this] { refresh(); };
        m_monitorConnections << connect(monitor, &SSHInstallMonitor::stageChanged, this, again)
                             << connect(monitor, &SSHInstallMonitor::checkingChanged, this, again)
                             << connect(monitor, &SSHInstallMonitor::countdownChanged, this, again)
                             << connect(monitor, &SSHInstallMonitor::changed, this, again)
                             << connect(monitor, &QObject::destroyed, this, again, Qt::QueuedConnection);
        // Errors, warnings, steps and the log are announced by the progress object, not by the
        // monitor, so it is followed separately.
        InstallProgress *progress = monitor->progress();
        // logChanged is connected twice on purpose: once to refresh, because hasLog and the label
        // of the steps depend on it, and once passed on as this model's own signal.
        m_monitorConnections << connect(progress, &InstallProgress::errorTextChanged, this, again)
                             << connect(progress, &InstallProgress::warningsChanged, this, again)
                             << connect(progress, &InstallProgress::factsChanged, this, again)
                             << connect(progress, &InstallProgress::stepsChanged, this, again)
                             << connect(progress, &InstallProgress::logChanged, this, again)
                             << connect(progress, &InstallProgress::logChanged, this, &PiInstallWatchModel::logChanged);
    }
    // Both signals are sent for a null monitor too, so that the views let go of the former monitor
    // and its log.
    emit monitorChanged();
    emit logChanged();
}

// Nothing is kept between calls, so the facts are always those the page holds now. Without a page
// the default facts are returned.
PiInstallWatchModel::PageFacts PiInstallWatchModel::readPage() const
{
    PageFacts facts;
    if (!m_page)
        return facts;
    facts.phase = phaseOf(m_page->property("phase"));
    facts.host = m_page->property("host").toString();
    facts.user = m_page->property("user").toString();
    facts.signInProblem = m_page->property("signInProblem").toString();
    facts.launchProblem = m_page->property("launchProblem").toString();
    facts.hostKeyChanged = m_page->property("hostKeyChanged").toBool();
    facts.sudoNote = m_page->property("sudoNote").toString();
    facts.pendingHost = m_page->property("pendingHost").toString();
    facts.pendingUser = m_page->property("pendingUser").toString();
    return facts;
}

// Called on every timer tick and every signal, often with nothing new to show; the comparison
// keeps the views from being updated for that. The new state is stored before changed() goes out,
// so a receiver that reads the model sees it.
void PiInstallWatchModel::refresh()
{
    State state = work();
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

// Starts from a blank State each time, so nothing lingers from an earlier phase: a field that no
// part sets falls back to its default. The page is read once, and all three parts see the same
// facts.
PiInstallWatchModel::State PiInstallWatchModel::work() const
{
    const PageFacts page = readPage();
    State state;
    state.isChecking = m_monitor && m_monitor->isChecking();
    state.isActing = m_monitor && m_monitor->isActing();
    workPanel(state, page);
    workNotes(state, page);
    workDetails(state, page);
    return state;
}

void PiInstallWatchModel::workPanel(State &state, const PageFacts &page) const
{
    // Launching comes before the monitor is looked at, because this panel needs only the page's
    // user and host.
    if (page.phase == Launching) {
        state.panel = LaunchingPanel;
        state.icon = QStringLiteral("shippingbox");
        state.tone = FocusTone::Waiting;
        state.title = QStringLiteral("Starting the install on ") + page.host;
        state.message = QStringLiteral(
            "Corvel is setting the Pi up and handing it the installer. This is the last thing it needs the password "
            "for.");
        state.launchingStatus = QStringLiteral("Setting up ") + page.user + QLatin1Char('@') + page.host
            + QStringLiteral("…");
        return;
    }
    // In all other phases, and while watching without a monitor, the panel keeps its default. The
    // action methods compare with the panel, so they do nothing then.
    if (page.phase != Watching || !m_monitor)
        return;
    switch (m_monitor->stage()) {
    case Stage::Installing:
        workInstalling(state);
        break;
    case Stage::Failed:
        state.panel = FailedPanel;
        state.icon = QStringLiteral("exclamationmark.triangle");
        state.tone = FocusTone::Problem;
        state.title = QStringLiteral("The install stopped");
        state.message = kStoppedMessage;
        // The error text is optional; having none shows as an empty string, as for the other
        // problem texts.
        state.errorText = m_monitor->progress()->errorText().value_or(QString());
        break;
    case Stage::HubUp:
        workHubUp(state);
        break;
    }
}

// Called from workPanel only, after it has made sure that there is a monitor; the pointer is not
// tested again here.
void PiInstallWatchModel::workInstalling(State &state) const
{
    const SSHInstallMonitor &monitor = *m_monitor;
    InstallProgress *progress = m_monitor->progress();
    state.panel = InstallingPanel;
    state.icon = QStringLiteral("shippingbox");
    state.tone = FocusTone::Waiting;
    // Waiting for the hub to come back wins over being signed in. So a monitor for which both are
    // true tells the user about the restart instead of about reading the log.
    state.mode = monitor.isWaitingForTheHubToComeBack() ? WaitingForHub
        : monitor.isSignedIn()                          ? ReadingLog
                                                        : WatchingForHub;

    if (state.mode == WaitingForHub) {
        state.title = QStringLiteral("Almost there");
    } else {
        // The log's board when it has named one, else the one recorded at the start; both named
        // alike, so the title keeps its words when the log's marker arrives.
        const QString board = boardName(progress->board() ? *progress->board() : monitor.property("knownBoard").toString());
        state.title = board.isEmpty() ? QStringLiteral("Installing the hub") : QStringLiteral("Installing the hub on ") + board;
    }
    state.message = state.mode == WaitingForHub ? kWaitingMessage
        : state.mode == ReadingLog              ? kReadingMessage
                                                : kWatchingMessage;
    // The bar needs a step number, so it stays away until the progress can name one.
    state.showsSummaryBar = progress->currentStepNumber().has_value();

    // Used only in the wordings between checks; while a check is under way, each mode says what is
    // being done instead of counting down.
    const QString seconds = QString::number(monitor.secondsUntilNextCheck()) + QLatin1Char('s');
    switch (state.mode) {
    case WaitingForHub:
        state.statusLabel = monitor.isChecking() ? QStringLiteral("Waiting for the hub to come back…")
                                                 : QStringLiteral("Checking again in ") + seconds;
        break;
    case ReadingLog:
        state.statusLabel = monitor.isChecking() ? QStringLiteral("Reading the install log…")
                                                 : QStringLiteral("Updating from the Pi in ") + seconds;
        break;
    default:
        state.statusLabel = monitor.isChecking() ? QStringLiteral("Checking whether the hub is answering…")
                                                 : QStringLiteral("Checking again in ") + seconds;
        break;
    }

    // The caption names either the source of the log or the time spent, never both, and always
    // ends with the hint about closing. Being signed in without a known host or user falls back to
    // the time, as in “Installing for 3 minutes · you can close this…”; with no valid start time
    // the hint stands alone.
    QStringList parts;
    const QString piHost = monitor.property("piHost").toString();
    const QString piUser = monitor.property("piUser").toString();
    const QDateTime startedAt = monitor.property("startedAt").toDateTime();
    if (monitor.isSignedIn() && !piHost.isEmpty() && !piUser.isEmpty())
        parts << QStringLiteral("Reading the log from ") + piUser + QLatin1Char('@') + piHost;
    else if (startedAt.isValid())
        parts << QStringLiteral("Installing for ") + elapsedText(startedAt.secsTo(now()));
    parts << kCanClose;
    state.caption = parts.join(kSeparator);
}

// Called from workPanel only, with a monitor present. The hub can be up while the install is still
// running or has failed at a later step, so progress is still consulted here.
void PiInstallWatchModel::workHubUp(State &state) const
{
    const SSHInstallMonitor &monitor = *m_monitor;
    InstallProgress *progress = m_monitor->progress();
    state.panel = HubUpPanel;
    state.icon = QStringLiteral("checkmark.seal.fill");
    state.tone = FocusTone::Done;
    const std::optional<HubInfo> &info = monitor.hubInfo();
    // Hub info may be missing or carry no name; the title is then “Your hub is ready”.
    state.title = (info && !info->name.isEmpty() ? info->name : QStringLiteral("Your hub")) + QStringLiteral(" is ready");
    // The hub answers before the install has set it to start on power-up: until then, and when a
    // later step fails, the message says only what is known; the Pi's own words follow.
    const bool startsByItself = startsOnPowerUp(progress->steps(), progress->errorText().has_value());
    if (monitor.hubHost() && !monitor.hubHost()->isEmpty()) {
        state.message = QStringLiteral("It's running on the Pi, answering this computer at ") + *monitor.hubHost()
            + (startsByItself ? QStringLiteral(":8420, and it starts by itself on every power-up.") : QStringLiteral(":8420."));
    } else {
        state.message = QStringLiteral("It's running on the Pi and answering this computer.")
            + (startsByItself ? QStringLiteral(" It starts by itself on every power-up.") : QString());
    }
    // Set beside the ready title too, since a later step may have failed although the hub answers.
    state.errorText = progress->errorText().value_or(QString());
    if (progress->capabilities())
        state.capabilitiesNote = QStringLiteral("This hub can talk to ") + *progress->capabilities() + QLatin1Char('.');
    if (progress->radioBudget() == QStringLiteral("one"))
        state.radioNote = kRadioBudgetNote;
    // The caption promises that Corvel has what it needs, so it takes either a pairing code in
    // hand or a sign-in that is still good.
    state.showsClaimCaption = monitor.pairingCode().has_value() || monitor.isSignedIn();
    // An owner comes first: for a claimed hub the owner note already speaks of the pairing code,
    // so no pairing problem is added. A hub without an owner gets the problem only when there is
    // neither a code nor a sign-in.
    if (info && info->claimed) {
        state.ownerNote = kOwnerNote;
    } else if (!monitor.pairingCode() && !monitor.isSignedIn()) {
        state.showsPairingProblem = true;
        // The monitor's own reason is preferred to the general sentence.
        state.pairingProblem = monitor.pairingCodeProblem().value_or(kNoPairingCode);
    }
}

// Gathers the notes of two sources: the page's own problems, and those the monitor met while
// watching. The page's notes are set even without a monitor, as when a launch fails before there
// is one.
void PiInstallWatchModel::workNotes(State &state, const PageFacts &page) const
{
    state.pageSignInProblem = page.signInProblem;
    state.pageLaunchProblem = page.launchProblem;
    state.sudoNote = page.sudoNote;
    if (m_monitor) {
        state.monitorSignInProblem = m_monitor->signInProblem().value_or(QString());
        state.identityProblem = m_monitor->identityProblem().value_or(QString());
        state.hubUnreachableNote = m_monitor->hubUnreachableNote().value_or(QString());
        state.actionProblem = m_monitor->actionProblem().value_or(QString());
        state.stepRunsTooLong = stepRunsTooLong(page.phase, m_monitor->stage(), m_monitor->progress()->steps(), now());
    }
    state.hasWarnings = m_monitor && !m_monitor->progress()->warnings().isEmpty();
    // Decides whether the block of notes appears at all, so a new kind of note has to be added to
    // this condition too, or it would not bring the block up on its own.
    state.hasInstallNotes = !state.pageSignInProblem.isEmpty() || !state.pageLaunchProblem.isEmpty()
        || !state.sudoNote.isEmpty() || !state.monitorSignInProblem.isEmpty() || !state.identityProblem.isEmpty()
        || !state.hubUnreachableNote.isEmpty() || !state.actionProblem.isEmpty() || state.hasWarnings || state.stepRunsTooLong;
    // The key buttons live inside the block: without a note there is no button.
    state.showsPageKeyButton = state.hasInstallNotes && page.hostKeyChanged;
    // The button stays visible but locked during a check, and forgetPageKey tests both flags.
    state.pageKeyButtonEnabled = page.phase != Checking;
    // Tied to the monitor's sign-in problem, not just to any note, so the button appears together
    // with the message it belongs to.
    state.showsMonitorKeyButton = !state.monitorSignInProblem.isEmpty() && m_monitor && m_monitor->hostKeyChanged();
}

// Fills in what surrounds the panel: the step list, the terminal commands and the ways out of the
// page.
void PiInstallWatchModel::workDetails(State &state, const PageFacts &page) const
{
    const bool watching = page.phase == Watching;
    // Without a monitor the stage counts as Installing, so a watch that has none yet still offers
    // “Come back later” and the stop link.
    const Stage stage = m_monitor ? m_monitor->stage() : Stage::Installing;
    state.showsDetails = watching && m_monitor;
    state.hasLog = m_monitor && !m_monitor->progress()->log().isEmpty();
    state.stepsLabel = state.hasLog ? QStringLiteral("Install steps and log") : QStringLiteral("Install steps");
    // After a failure the steps are what the user needs to see, so they start unfolded only then.
    state.stepsStartOpen = stage == Stage::Failed;

    // Host and user fall back to the page's pending values separately: a monitor that knows the
    // host but not the user gives its own host with the pending user. In other phases the list
    // stays empty.
    if (watching) {
        QString host = m_monitor ? m_monitor->property("piHost").toString() : QString();
        if (host.isEmpty())
            host = page.pendingHost;
        QString user = m_monitor ? m_monitor->property("piUser").toString() : QString();
        if (user.isEmpty())
            user = page.pendingUser;
        state.terminalCommands = terminalCommands(host, user, m_keyPath ? m_keyPath() : QString());
    }

    if (!watching)
        state.backLabel = QStringLiteral("Back");
    else
        state.backLabel = stage == Stage::HubUp ? QStringLiteral("Not now") : QStringLiteral("Come back later");
    // Going back is locked while a check or a launch is under way; goBack relies on this flag.
    state.backEnabled = page.phase != Checking && page.phase != Launching;
    // Once the hub is up there is nothing left to stop, so the link goes away.
    state.showsStopLink = watching && stage != Stage::HubUp;
}

// True only when the “autostart” step is Done and the install shows no error. A failure wins even
// over a finished step, and a list without that step gives false, so the promise is made only once
// it is known to hold.
bool PiInstallWatchModel::startsOnPowerUp(const QList<InstallStep> &steps, bool failed)
{
    if (failed)
        return false;
    for (const InstallStep &step : steps) {
        if (step.id == QLatin1String("autostart"))
            return step.state == InstallStep::Done;
    }
    return false;
}

// Cuts the revision off: “Raspberry Pi 4 Model B Rev 1.4” becomes “Raspberry Pi 4 Model B”. A name
// without a revision comes back whole.
QString PiInstallWatchModel::boardName(const QString &board)
{
    // The blanks on both sides keep a word that merely begins with “Rev” from being cut, and the
    // search from the end takes the last match.
    const qsizetype at = board.lastIndexOf(QStringLiteral(" Rev "), -1, Qt::CaseInsensitive);
    return at < 0 ? board : board.left(at);
}

// Seconds are shown up to 89. From 90 the division rounds down: 90 and 119 both give “1 minute”,
// and 120 gives “2 minutes”.
QString PiInstallWatchModel::elapsedText(qint64 seconds)
{
    // A clock that stands before the recorded start would give a negative time; it shows as 0
    // seconds.
    if (seconds < 0)
        seconds = 0;
    if (seconds < 90)
        return QString::number(seconds) + QStringLiteral(" seconds");
    const qint64 minutes = seconds / 60;
    return QString::number(minutes) + (seconds >= 120 ? QStringLiteral(" minutes") : QStringLiteral(" minute"));
}

// Judges only an install that is being watched and still at the Installing stage; a failed one has
// its own panel.
bool PiInstallWatchModel::stepRunsTooLong(int phase, SSHInstallMonitor::Stage stage, const QList<InstallStep> &steps,
                                          const QDateTime &now)
{
    if (phase != Watching || stage != Stage::Installing)
        return false;
    for (const InstallStep &step : steps) {
        // The first running step settles the answer, and later ones are not looked at.
        if (step.state != InstallStep::Running)
            continue;
        // The limit is in seconds and the difference in milliseconds, hence the factor. A step
        // exactly at the limit is not yet too long, and one without a start time never is.
        return step.startedAt && step.startedAt->msecsTo(now) > kLongStepSeconds * 1000;
    }
    return false;
}

// An empty list means that no command can be offered: the host or the user failed its check.
QStringList PiInstallWatchModel::terminalCommands(const QString &host, const QString &user, const QString &keyPath)
{
    // User and host stand unquoted on the line, so only names that ssh would take as a target
    // (no spaces, quotes, ";", "$", line breaks or a leading "-") get there.
    if (!isValidHostName(host) || !SSHInstaller::isValidUser(user))
        return {};
    // The key path is quoted because folder names may contain blanks. Without a path the option is
    // left out, so user “pi” and host “hub” give “ssh pi@hub”.
    const QString keyPart = keyPath.isEmpty() ? QString() : QStringLiteral(" -i ") + SSHInstaller::shellQuote(keyPath);
    // Each entry is one line. The empty strings are blank lines between the groups, and the lines
    // that begin with # are comments to the shell.
    return {
        QStringLiteral("ssh") + keyPart + QLatin1Char(' ') + user + QLatin1Char('@') + host,
        QString(),
        QStringLiteral("# what the install is doing right now:"),
        QStringLiteral("sudo tail -f /var/log/vantory-install.log"),
        QString(),
        QStringLiteral("# once it's up — what's running, and what the hub is saying:"),
        QStringLiteral("sudo vantory-hubctl status"),
        QStringLiteral("sudo vantory-hubctl logs 40"),
    };
}

// The guard stands here as well as in the view, because the state may have moved on between
// drawing the button and the click. A check already under way is not started again.
void PiInstallWatchModel::checkNow()
{
    if (m_state.panel != InstallingPanel || !m_monitor || m_monitor->isChecking())
        return;
    m_monitor->checkNow();
}

// Offered only on the failed panel, and not while the monitor is still busy with another action.
void PiInstallWatchModel::tryAgain()
{
    if (m_state.panel != FailedPanel || !m_monitor || m_monitor->isActing())
        return;
    // The monitor does nothing without a target, clears its action problem before it runs and
    // drops a status read under way.
    m_monitor->startTryAgain();
}

// Unlike tryAgain, this goes through without a monitor, because the signing in is left to whoever
// receives the signal.
void PiInstallWatchModel::signInAgain()
{
    // The page stops the watch, and a status read under way with it.
    if (m_state.panel != FailedPanel || (m_monitor && m_monitor->isActing()))
        return;
    emit signInAgainRequested();
}

// Belongs to the panel of a finished hub and, like tryAgain, waits until the monitor is done with
// any other action.
void PiInstallWatchModel::readCodeAgain()
{
    if (m_state.panel != HubUpPanel || !m_monitor || m_monitor->isActing())
        return;
    m_monitor->startRetryPairingCode();
}

// Only hands on the host and the code; the claiming happens with the receiver. An empty code means
// that none has been read.
void PiInstallWatchModel::claimHub()
{
    if (m_state.panel != HubUpPanel || !m_monitor)
        return;
    QString host = m_monitor->hubHost().value_or(QString());
    // The address the hub answered at is preferred, and the host the page holds fills in when the
    // monitor has none.
    if (host.isEmpty())
        host = readPage().host;
    emit claimRequested(host, m_monitor->pairingCode().value_or(QString()));
}

// The page's host keys are not touched here: the request goes out as a signal. forgetMonitorKey,
// by contrast, has the monitor do the work itself.
void PiInstallWatchModel::forgetPageKey()
{
    if (!m_state.showsPageKeyButton || !m_state.pageKeyButtonEnabled)
        return;
    emit forgetHostKeysRequested();
}

void PiInstallWatchModel::forgetMonitorKey()
{
    if (!m_state.showsMonitorKeyButton || !m_monitor)
        return;
    m_monitor->startForgetKeyAndCheck();
}

void PiInstallWatchModel::goBack()
{
    if (!m_state.backEnabled)
        return;
    emit backRequested();
}

// Only opens the question; nothing stops until confirmStop. The flag lives outside State, so
// refresh() would not notice it, and changed() has to be sent from here.
void PiInstallWatchModel::askToStop()
{
    if (!m_state.showsStopLink || m_showsDiscard)
        return;
    m_showsDiscard = true;
    emit changed();
}

// Does nothing unless the question is open, so a second click sends no second request.
void PiInstallWatchModel::confirmStop()
{
    if (!m_showsDiscard)
        return;
    // The question is closed and announced before the stop request goes out, since the receiver
    // may replace the page or the monitor while it handles that signal.
    m_showsDiscard = false;
    emit changed();
    emit stopRequested();
}

// Closes the question and leaves the monitor and the install as they are.
void PiInstallWatchModel::keepWatching()
{
    if (!m_showsDiscard)
        return;
    m_showsDiscard = false;
    emit changed();
}
