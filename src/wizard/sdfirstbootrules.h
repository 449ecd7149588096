#pragma once

// The first-boot page's rules as plain functions of one snapshot of what the page watches (the
// first-boot monitor with its install progress, the Pi finder, the card record, the key file and
// the clock). The page model builds a snapshot whenever one of them publishes and hands the
// results to the view, so every sentence, panel and button the page shows is decided here and
// can be checked in a table.

#include "install/installprogress.h"
#include "provisioning/firstbootmonitor.h"
#include "provisioning/sdcardservice.h"
#include "wizard/wizardpanelhead.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace SDFirstBootPanel {
Q_NAMESPACE
QML_ELEMENT
// Which content the stage panel holds.
enum Kind { CardIn, Looking, Installing, Failed, HubUp };
Q_ENUM_NS(Kind)
} // namespace SDFirstBootPanel

namespace FirstBootWatchMode {
Q_NAMESPACE
QML_ELEMENT
// What the status row is doing between checks.
enum Mode { LookingForPi, WatchingForHub, ReadingLog, WaitingForHub };
Q_ENUM_NS(Mode)
} // namespace FirstBootWatchMode

namespace HandOverNote {
Q_NAMESPACE
QML_ELEMENT
// What follows the claim row on the hub-up panel.
enum Note { None, Owner, PairingHelp };
Q_ENUM_NS(Note)
} // namespace HandOverNote

struct FirstBootSnapshot
{
    using Stage = FirstBootMonitor::Stage;

    // The monitor.
    Stage stage = Stage::CardIn;
    bool isChecking = false;
    bool isSignedIn = false;
    bool isWaitingForTheHubToComeBack = false;
    int secondsUntilNextCheck = 0;
    std::optional<QDateTime> waitingSince;
    std::optional<QString> piHost;
    std::optional<QString> piUser;
    std::optional<QString> signInProblem;
    bool hostKeyChanged = false;
    std::optional<QString> hubUnreachableNote;
    std::optional<QString> actionProblem;
    bool hasHubInfo = false;
    QString hubName;
    bool hubClaimed = false;
    std::optional<QString> hubHost;
    std::optional<QString> pairingCode;
    std::optional<QString> pairingCodeProblem;

    // Its install progress.
    QList<InstallStep> steps;
    std::optional<QString> errorText;
    QStringList warnings;
    std::optional<QString> board;
    std::optional<QString> radioBudget;
    std::optional<QString> capabilities;
    std::optional<int> currentStepNumber;
    bool hasLog = false;

    // The Pi finder.
    bool finderIsSearching = false;
    double finderProgress = 0;
    std::optional<QString> firstCandidateHost;

    // The card record.
    std::optional<QString> cardMdnsHost;
    bool hasNarration = false;

    // Where the app's private key lies, when it can be read.
    std::optional<QString> keyPath;

    QDateTime now;
};

namespace SDFirstBootRules {

// --- frame
bool piHasBeenSeen(const FirstBootSnapshot &s);
int currentStep(const FirstBootSnapshot &s);
SDFirstBootPanel::Kind panel(const FirstBootSnapshot &s);
WizardPanelHead panelHead(const FirstBootSnapshot &s);

// --- the card-in panel
QString ejectButtonTitle(const QString &volumeName);
// With a button to eject this card (`canEject`), "The file manager's eject works just as well";
// without one, a hint that sends the user to the file manager. The unmounted hint wins over both.
QString ejectHint(bool cardIsAttached, bool cardVolumeIsListed, bool canEject);
// The note an eject's outcome leaves; none after a clean eject.
std::optional<QString> ejectNote(const SDCardService::EjectOutcome &outcome);

// --- watching
FirstBootWatchMode::Mode watchMode(const FirstBootSnapshot &s);
QString statusLabel(const FirstBootSnapshot &s);
QString statusActionLabel(const FirstBootSnapshot &s);
// The sweep's share while it shows; none otherwise.
std::optional<double> statusProgress(const FirstBootSnapshot &s);
// "89 seconds", "1 minute", "2 minutes"; negative values count as 0.
QString elapsedText(qint64 seconds);
QString watchCaption(const FirstBootSnapshot &s);
// While the caption counts the time since looking began: how long until that time reads
// differently; none while it shows no time.
std::optional<std::chrono::milliseconds> captionChangesIn(const FirstBootSnapshot &s);
QString installingTitle(const FirstBootSnapshot &s);
QString installingMessage(const FirstBootSnapshot &s);
bool showsSummaryBar(const FirstBootSnapshot &s);
bool stepIsOverdue(const FirstBootSnapshot &s);

// --- hub up
QString hubUpTitle(const FirstBootSnapshot &s);
QString hubUpMessage(const FirstBootSnapshot &s);
std::optional<QString> capabilitiesFact(const FirstBootSnapshot &s);
bool showsRadioNote(const FirstBootSnapshot &s);
QString radioNote();
bool showsClaimCaption(const FirstBootSnapshot &s);
HandOverNote::Note handOverNote(const FirstBootSnapshot &s);
QString pairingHelpText(const FirstBootSnapshot &s);

// --- problems
bool hasProblems(const FirstBootSnapshot &s);
// The host for the watch-the-log command: the Pi's, the card's name on the network, the first
// candidate; none when none of them is known.
std::optional<QString> watchHost(const FirstBootSnapshot &s);
QString overdueText();

// --- details
bool piIsLate(const FirstBootSnapshot &s);
bool hasInstallDetails(const FirstBootSnapshot &s);
bool showsAdvice(const FirstBootSnapshot &s);
bool hasDetails(const FirstBootSnapshot &s);
QString stepsLabel(const FirstBootSnapshot &s);
QStringList tips();

// --- command lines, for copying only
// " -i '<path>'" with the path quoted for a POSIX shell; empty without a key.
QString keyOption(const std::optional<QString> &keyPath);
// The two lines, or none when `host` does not pass the host name rule (the command is not shown).
std::optional<QStringList> watchLogCommand(const std::optional<QString> &keyPath, const QString &host);
// The seven lines when the Pi's host and user are both known and both pass the host and user
// rules; none otherwise.
std::optional<QStringList> terminalCommands(const FirstBootSnapshot &s);
QString pairingCodeCommand();

// --- footer
QString backTitle(FirstBootMonitor::Stage stage);
bool showsStop(FirstBootMonitor::Stage stage);
QString discardMessage();

} // namespace SDFirstBootRules
