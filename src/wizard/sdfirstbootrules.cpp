/*
 * Turns one FirstBootSnapshot into what the first-boot page shows: the step number, the panel and
 * its heading, the status row, captions, notes, tips and command lines. The functions keep no
 * state, and they take the time from the snapshot's `now` instead of a clock, so the same snapshot
 * gives the same answers in whatever order they are called. Most of the branching rests on two
 * shared decisions. piHasBeenSeen splits the LookingForPi stage in two for the step, the panel and
 * the advice, and watchMode picks the wording of the status row. Rules that must agree call the
 * same helper, so a change to a helper reaches all its callers at once.
 */
#include "wizard/sdfirstbootrules.h"

#include "design/tones.h"
#include "install/pairingcodereader.h"
#include "install/sshinstaller.h"

using Stage = FirstBootMonitor::Stage;

namespace SDFirstBootRules {

namespace {

// Whole seconds from `since` to `now`, never below 0.
qint64 secondsSince(const QDateTime &since, const QDateTime &now)
{
    // The division drops the fraction, so 1999 ms counts as 1 second. The floor at 0 covers a
    // clock that was set back after `since` was taken.
    return std::max<qint64>(0, since.msecsTo(now) / 1000);
}

// True when strictly more than `limit` seconds have passed since `since`.
bool moreThan(const QDateTime &since, const QDateTime &now, qint64 limit)
{
    // Compares milliseconds and not whole seconds, so a fraction counts: with a limit of 240,
    // 240.5 s is over it and exactly 240 s is not.
    return since.msecsTo(now) > limit * 1000;
}

} // namespace

// --- frame ----------------------------------------------------------------------------------

bool piHasBeenSeen(const FirstBootSnapshot &s)
{
    // A sign-in problem counts as having seen the Pi even while the stage is still LookingForPi.
    // That one case moves the page on to step 3 and the Installing panel.
    switch (s.stage) {
    case Stage::CardIn:
        return false;
    case Stage::LookingForPi:
        return s.signInProblem.has_value();
    case Stage::Installing:
    case Stage::Failed:
    case Stage::HubUp:
        return true;
    }
    // The switch has no default, so a compiler can warn when a stage is added and not handled
    // here. This line is reached only by a value outside the enum.
    return false;
}

// The numbers are those of the card journey in setupjourney.cpp: 2 moves the card to the Pi, 3 is
// the install and 4 is the claim. Step 1, preparing the card, is over by now and is not returned.
// A failed install stays at 3.
int currentStep(const FirstBootSnapshot &s)
{
    switch (s.stage) {
    case Stage::CardIn:
        return 2;
    case Stage::LookingForPi:
        return piHasBeenSeen(s) ? 3 : 2;
    case Stage::Installing:
    case Stage::Failed:
        return 3;
    case Stage::HubUp:
        return 4;
    }
    return 2;
}

// Splits LookingForPi by the same test as currentStep, so the Installing panel appears exactly
// when the step number goes to 3. Changing one of the two alone would let the step and the panel
// disagree.
SDFirstBootPanel::Kind panel(const FirstBootSnapshot &s)
{
    switch (s.stage) {
    case Stage::CardIn:
        return SDFirstBootPanel::CardIn;
    case Stage::LookingForPi:
        return piHasBeenSeen(s) ? SDFirstBootPanel::Installing : SDFirstBootPanel::Looking;
    case Stage::Installing:
        return SDFirstBootPanel::Installing;
    case Stage::Failed:
        return SDFirstBootPanel::Failed;
    case Stage::HubUp:
        return SDFirstBootPanel::HubUp;
    }
    return SDFirstBootPanel::CardIn;
}

// Switches on panel(s) and not on the stage, so a Pi that was seen but refused the sign-in gets
// the Installing heading to match its panel. Installing and HubUp take their words from helpers
// because those depend on more of the snapshot; the other headings are fixed.
WizardPanelHead panelHead(const FirstBootSnapshot &s)
{
    switch (panel(s)) {
    case SDFirstBootPanel::CardIn:
        return {QStringLiteral("eject.circle"), FocusTone::Action, QStringLiteral("Take the card out of this computer"),
                QStringLiteral("Everything is written. Eject it first, so nothing is left half-written.")};
    case SDFirstBootPanel::Looking:
        return {QStringLiteral("powerplug"), FocusTone::Waiting, QStringLiteral("Put the card in the Pi and connect the power"),
                QStringLiteral("No screen or keyboard needed. The Pi restarts once on its own, then joins your network and "
                               "installs the hub.")};
    case SDFirstBootPanel::Installing:
        return {QStringLiteral("shippingbox"), FocusTone::Waiting, installingTitle(s), installingMessage(s)};
    case SDFirstBootPanel::Failed:
        return {QStringLiteral("exclamationmark.triangle"), FocusTone::Problem, QStringLiteral("The install stopped"),
                QStringLiteral("The Pi said why below. It tries again by itself every time it restarts, so nothing here is "
                               "a dead end.")};
    case SDFirstBootPanel::HubUp:
        return {QStringLiteral("checkmark.seal.fill"), FocusTone::Done, hubUpTitle(s), hubUpMessage(s)};
    }
    return {};
}

// --- the card-in panel ---------------------------------------------------------------------

QString ejectButtonTitle(const QString &volumeName)
{
    return QStringLiteral("Eject “") + volumeName + QStringLiteral("”");
}

QString ejectHint(bool cardIsAttached, bool cardVolumeIsListed, bool canEject)
{
    // Attached with no volume listed means the card is already unmounted, so this test comes
    // first: an eject hint would send the user to do something already done. A card that is not
    // attached falls through to the two hints below.
    if (cardIsAttached && !cardVolumeIsListed)
        return QStringLiteral("Unmounted — safe to pull out now");
    if (canEject)
        return QStringLiteral("The file manager's eject works just as well");
    return QStringLiteral("Eject it in the file manager, or pull it out once nothing is writing to it");
}

std::optional<QString> ejectNote(const SDCardService::EjectOutcome &outcome)
{
    // Only a failed eject passes on the system's own words, set off by a blank line. After an
    // unmount without power-down the user has nothing left to do, so `problem` is left out there.
    switch (outcome.result) {
    case SDCardService::EjectResult::ejected:
        return std::nullopt;
    case SDCardService::EjectResult::unmountedOnly:
        return QStringLiteral("The system wouldn't power the card reader down, but the card is unmounted — it's safe to "
                              "pull out now.");
    case SDCardService::EjectResult::failed:
        return QStringLiteral("The system wouldn't eject the card. Eject it from the file manager instead, then put it "
                              "in the Pi.\n\n")
            + outcome.problem;
    }
    return std::nullopt;
}

// --- watching -------------------------------------------------------------------------------

FirstBootWatchMode::Mode watchMode(const FirstBootSnapshot &s)
{
    // The order is the rule, since several of these can hold at once. During an install that is
    // signed in, the mode is ReadingLog until the wait for the hub begins, and then WaitingForHub
    // although the sign-in still stands. Being signed in also outranks the stage.
    if (s.isWaitingForTheHubToComeBack)
        return FirstBootWatchMode::WaitingForHub;
    if (s.isSignedIn)
        return FirstBootWatchMode::ReadingLog;
    if (piHasBeenSeen(s))
        return FirstBootWatchMode::WatchingForHub;
    return FirstBootWatchMode::LookingForPi;
}

namespace {
// A sweep that has just begun, with progress still 0, does not show yet. statusLabel and
// statusProgress both ask here, so the word "Scanning" and the progress value come and go
// together.
bool sweepShows(const FirstBootSnapshot &s)
{
    return s.finderIsSearching && s.finderProgress > 0;
}
} // namespace

QString statusLabel(const FirstBootSnapshot &s)
{
    const FirstBootWatchMode::Mode mode = watchMode(s);
    // Each mode returns its own text while a check runs, so the countdown below is reached only
    // between checks. With 5 seconds left in LookingForPi it reads "Looking for the Pi again in
    // 5s".
    if (s.isChecking) {
        switch (mode) {
        case FirstBootWatchMode::LookingForPi:
            return sweepShows(s) ? QStringLiteral("Scanning your network for the Pi…") : QStringLiteral("Looking for the Pi…");
        case FirstBootWatchMode::WatchingForHub:
            return QStringLiteral("Checking whether the hub is answering…");
        case FirstBootWatchMode::ReadingLog:
            return QStringLiteral("Reading the install log…");
        case FirstBootWatchMode::WaitingForHub:
            return QStringLiteral("Waiting for the hub to come back…");
        }
    }
    QString prefix;
    switch (mode) {
    case FirstBootWatchMode::LookingForPi:
        prefix = QStringLiteral("Looking for the Pi again in");
        break;
    case FirstBootWatchMode::ReadingLog:
        prefix = QStringLiteral("Updating from the Pi in");
        break;
    case FirstBootWatchMode::WatchingForHub:
    case FirstBootWatchMode::WaitingForHub:
        prefix = QStringLiteral("Checking again in");
        break;
    }
    return prefix + QLatin1Char(' ') + QString::number(s.secondsUntilNextCheck) + QLatin1Char('s');
}

QString statusActionLabel(const FirstBootSnapshot &s)
{
    // Does not look at isChecking, so the button keeps its label while a check runs and changes
    // only with the mode.
    switch (watchMode(s)) {
    case FirstBootWatchMode::LookingForPi:
        return QStringLiteral("Look now");
    case FirstBootWatchMode::ReadingLog:
        return QStringLiteral("Update now");
    case FirstBootWatchMode::WatchingForHub:
    case FirstBootWatchMode::WaitingForHub:
        return QStringLiteral("Check now");
    }
    return {};
}

std::optional<double> statusProgress(const FirstBootSnapshot &s)
{
    // Once the Pi has been seen or signed in to, the mode is no longer LookingForPi, and there is
    // no progress even if the finder is still sweeping.
    if (s.isChecking && watchMode(s) == FirstBootWatchMode::LookingForPi && sweepShows(s))
        return s.finderProgress;
    return std::nullopt;
}

QString elapsedText(qint64 seconds)
{
    // The unit changes at 90 seconds, not 60. From 90 to 119 the division gives 1 and the singular
    // is used; 120 gives "2 minutes". captionChangesIn holds the same thresholds and must change
    // along with these.
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 90)
        return QString::number(seconds) + QStringLiteral(" seconds");
    const qint64 minutes = seconds / 60;
    return QString::number(minutes) + (seconds >= 120 ? QStringLiteral(" minutes") : QStringLiteral(" minute"));
}

namespace {
bool captionShowsTime(const FirstBootSnapshot &s)
{
    // The exact opposite of watchCaption's first branch, joined with its second. If the conditions
    // there change, these must too, or captionChangesIn would time a text that is not on show.
    return !(s.isSignedIn && s.piUser && s.piHost) && s.waitingSince;
}
} // namespace

QString watchCaption(const FirstBootSnapshot &s)
{
    QStringList parts;
    // Naming the log's source takes the sign-in, the user and the host together; with one of them
    // missing the elapsed time is shown instead. With no start time either, only the closing part
    // remains, and join adds no separator to a single part.
    if (s.isSignedIn && s.piUser && s.piHost)
        parts << QStringLiteral("Reading the log from ") + *s.piUser + QLatin1Char('@') + *s.piHost;
    else if (s.waitingSince)
        parts << QStringLiteral("Watching for ") + elapsedText(secondsSince(*s.waitingSince, s.now));
    parts << QStringLiteral("you can close this — “Set Up Hub” picks up where you left off");
    return parts.join(QStringLiteral(" · "));
}

std::optional<std::chrono::milliseconds> captionChangesIn(const FirstBootSnapshot &s)
{
    if (!captionShowsTime(s))
        return std::nullopt;
    // Not floored at 0 as in secondsSince. If the start lies 500 ms ahead of `now`, elapsed is
    // -500 and the wait is 1500 ms, which is when "0 seconds" really turns into "1 seconds".
    const qint64 elapsed = s.waitingSince->msecsTo(s.now);
    if (elapsed < 1000)
        return std::chrono::milliseconds(1000 - elapsed);
    // Seconds up to 89, then whole minutes from 90 seconds on: 2 minutes at 120 s, and so on.
    const qint64 seconds = elapsed / 1000;
    // At 89.4 s the next change is at 90 s, so the wait is 600 ms. At 130.25 s it is (130 / 60 +
    // 1) * 60 = 180 s, so the wait is 49750 ms. `next` always lies beyond elapsed, so the result
    // is above zero and a timer set from it does not fire in a tight loop.
    const qint64 next = seconds < 90 ? seconds + 1 : (seconds / 60 + 1) * 60;
    return std::chrono::milliseconds(next * 1000 - elapsed);
}

QString installingTitle(const FirstBootSnapshot &s)
{
    // Waiting for the hub is tested before the board, so the title changes near the end even when
    // the board is known. installingMessage tests the same flag first, which keeps title and
    // message in step.
    if (s.isWaitingForTheHubToComeBack)
        return QStringLiteral("Almost there");
    if (!s.board)
        return QStringLiteral("Installing the hub");
    // Cuts off the board revision: "Raspberry Pi 4 Model B Rev 1.4" becomes "Raspberry Pi 4 Model
    // B". The spaces inside the search text keep it from matching part of a longer word. A name
    // without a revision is used whole.
    const qsizetype cut = s.board->lastIndexOf(QStringLiteral(" Rev "), -1, Qt::CaseInsensitive);
    return QStringLiteral("Installing the hub on ") + (cut >= 0 ? s.board->left(cut) : *s.board);
}

QString installingMessage(const FirstBootSnapshot &s)
{
    if (s.isWaitingForTheHubToComeBack)
        return QStringLiteral("The install finished and the hub isn't answering yet. That's normal right at the end — on "
                              "a small Pi it restarts once to hand the board to the Zigbee coordinator, and coming back "
                              "takes about a minute.");
    // The five-minute promise and the remark about the log are given only when signed in. Without
    // a sign-in there is no log to follow, and the last text explains what is watched instead.
    if (s.isSignedIn)
        return QStringLiteral("Nothing to do — about five minutes. The log goes quiet while the Pi fetches its system "
                              "packages.");
    return QStringLiteral("The Pi is on your network and installing the hub by itself. Corvel can't read its log, so it "
                          "watches for the hub to answer instead.");
}

bool showsSummaryBar(const FirstBootSnapshot &s)
{
    // Both are needed: the step number comes from the install progress, and it counts here only
    // while the sign-in that lets the page read the log still holds.
    return s.isSignedIn && s.currentStepNumber.has_value();
}

bool stepIsOverdue(const FirstBootSnapshot &s)
{
    if (s.stage != Stage::Installing)
        return false;
    // The first running step decides and later ones are not looked at. A running step without a
    // start time is never overdue. The limit of 1500 s is 25 minutes, the figure that overdueText
    // mentions, so the two belong together.
    for (const InstallStep &step : s.steps) {
        if (step.state != InstallStep::Running)
            continue;
        return step.startedAt && moreThan(*step.startedAt, s.now, 1500);
    }
    return false;
}

// --- hub up ---------------------------------------------------------------------------------

QString hubUpTitle(const FirstBootSnapshot &s)
{
    // A hub that answers with an empty name is still "Your hub", not " is ready".
    return (s.hasHubInfo && !s.hubName.trimmed().isEmpty() ? s.hubName : QStringLiteral("Your hub"))
        + QStringLiteral(" is ready");
}

QString hubUpMessage(const FirstBootSnapshot &s)
{
    // Without a known host the address is left out of the sentence altogether, so no bare port
    // number appears.
    if (s.hubHost)
        return QStringLiteral("It's running on the Pi, answering this computer at ") + *s.hubHost
            + QStringLiteral(":8420, and it starts by itself on every power-up.");
    return QStringLiteral("It's running on the Pi and answering this computer. It starts by itself on every power-up.");
}

std::optional<QString> capabilitiesFact(const FirstBootSnapshot &s)
{
    if (!s.capabilities)
        return std::nullopt;
    return QStringLiteral("This hub can talk to ") + *s.capabilities + QLatin1Char('.');
}

bool showsRadioNote(const FirstBootSnapshot &s)
{
    // An unknown budget is an empty optional, which compares unequal to any string, so the note
    // stays hidden until the budget has been read.
    return s.radioBudget == QStringLiteral("one");
}

QString radioNote()
{
    return QStringLiteral(
        "This board is sized for one radio at a time — that is measured from its memory, and every board with 1 GB or "
        "less lands here. You can turn both on in the Vantory app and a small home handles it comfortably; what uses up "
        "the margin is the Zigbee network growing, so it is worth knowing now. If you are planning a lot of Zigbee "
        "devices alongside Matter, a board with 2 GB of memory or more never has to choose.");
}

bool showsClaimCaption(const FirstBootSnapshot &s)
{
    return s.pairingCode.has_value() || s.isSignedIn;
}

HandOverNote::Note handOverNote(const FirstBootSnapshot &s)
{
    // A claimed hub comes first, so a code read earlier no longer matters once the hub has an
    // owner. hubClaimed counts only together with hub info. For an unclaimed hub, help appears
    // only when there is neither a code nor a sign-in.
    if (s.hasHubInfo && s.hubClaimed)
        return HandOverNote::Owner;
    if (s.pairingCode)
        return HandOverNote::None;
    if (!s.isSignedIn)
        return HandOverNote::PairingHelp;
    return HandOverNote::None;
}

QString pairingHelpText(const FirstBootSnapshot &s)
{
    return s.pairingCodeProblem.value_or(
        QStringLiteral("Corvel couldn't read this hub's pairing code from the Pi. Claiming will ask for it."));
}

// --- problems -------------------------------------------------------------------------------

bool hasProblems(const FirstBootSnapshot &s)
{
    // The optionals count by being set, whatever text they hold. A Failed stage does not count by
    // itself; panel() gives it a panel of its own.
    return s.signInProblem || s.hubUnreachableNote || s.actionProblem || !s.warnings.isEmpty() || stepIsOverdue(s);
}

std::optional<QString> watchHost(const FirstBootSnapshot &s)
{
    // Picks by presence alone and does not check the name. watchLogCommand applies the host rule
    // to the host it is given and returns none if it does not pass.
    if (s.piHost)
        return s.piHost;
    if (s.cardMdnsHost)
        return s.cardMdnsHost;
    return s.firstCandidateHost;
}

QString overdueText()
{
    return QStringLiteral(
        "This step has been running far longer than it should. The Pi downloads a ready-made hub now, so nothing here "
        "is a twenty-five-minute job — something is most likely wedged rather than slow.\n\nRestarting the Pi is the "
        "fix, and it's safe: the install picks up where it left off on the way back up, and everything already "
        "downloaded is kept.");
}

// --- details --------------------------------------------------------------------------------

bool piIsLate(const FirstBootSnapshot &s)
{
    // 240 s is 4 minutes, and exactly 4 minutes is not late yet. Before looking has begun there is
    // no start time, so the Pi cannot be late.
    return s.waitingSince && moreThan(*s.waitingSince, s.now, 240);
}

bool hasInstallDetails(const FirstBootSnapshot &s)
{
    // A log that has been read keeps the details available after the hub is up. While installing
    // or after a failure they show even without a log, and stepsLabel then promises only the
    // steps.
    return s.hasLog || s.stage == Stage::Installing || s.stage == Stage::Failed;
}

bool showsAdvice(const FirstBootSnapshot &s)
{
    // The stage test is not covered by the others: piHasBeenSeen is also false at CardIn, where
    // tips on finding the Pi would make no sense. A sign-in problem hides the advice as well,
    // since the Pi has then been found.
    return piIsLate(s) && !piHasBeenSeen(s) && s.stage == Stage::LookingForPi;
}

bool hasDetails(const FirstBootSnapshot &s)
{
    // terminalCommands is asked only whether it has a result, so a host or user that fails its
    // rules does not open an empty details section.
    return showsAdvice(s) || hasInstallDetails(s) || terminalCommands(s).has_value() || s.hasNarration;
}

QString stepsLabel(const FirstBootSnapshot &s)
{
    return s.hasLog ? QStringLiteral("Install steps and log") : QStringLiteral("Install steps");
}

QStringList tips()
{
    // The order carries meaning: the first tip says to wait "first" and the last opens with "Still
    // nothing?", so moving either one breaks the wording.
    return {
        QStringLiteral("Give it another minute first — a Pi that has to resize its filesystem on the first boot "
                       "restarts twice before it joins the network."),
        QStringLiteral("If you set a Wi-Fi network on the card, check the name and password. A single wrong character "
                       "is the most common reason a Pi never appears: it boots perfectly and simply never joins. A "
                       "network cable rules this out entirely."),
        QStringLiteral("Make sure the Pi is on the same network as this computer — not a guest Wi-Fi, and not the "
                       "5 GHz half of a split network the Pi's radio can't see."),
        QStringLiteral("Check the card is pushed all the way in, and that the Pi's power supply is its own — an "
                       "underpowered Pi restarts in a loop."),
        QStringLiteral("Still nothing? The Pi may have started fine but ended up somewhere Corvel can't see it. Go back "
                       "and use the Raspberry Pi path instead, which asks for the address directly."),
    };
}

// --- command lines --------------------------------------------------------------------------

QString keyOption(const std::optional<QString> &keyPath)
{
    // An empty path counts as no key. The result starts with a space so that callers can put it
    // straight after "ssh", with or without a key.
    if (!keyPath || keyPath->isEmpty())
        return {};
    return QStringLiteral(" -i ") + SSHInstaller::shellQuote(*keyPath);
}

std::optional<QStringList> watchLogCommand(const std::optional<QString> &keyPath, const QString &host)
{
    // The host goes unquoted into a line meant for a shell, so it has to pass the host rule before
    // the text is built.
    if (!SSHInstaller::isValidHost(host))
        return std::nullopt;
    // The user replaces `<your account>` by hand. The first line ends in a backslash, which makes
    // a shell read both lines as one command, and the single quotes pass the remote command to ssh
    // as one argument.
    return QStringList{QStringLiteral("ssh") + keyOption(keyPath) + QStringLiteral(" <your account>@") + host
                           + QStringLiteral(" \\"),
                       QStringLiteral("  'sudo tail -f /var/log/vantory-firstboot.log'")};
}

std::optional<QStringList> terminalCommands(const FirstBootSnapshot &s)
{
    // The presence tests must come before the checks that dereference the values. Host and user
    // both go unquoted into the ssh line, so both have to pass their rules.
    if (!s.piHost || !s.piUser || !SSHInstaller::isValidHost(*s.piHost) || !SSHInstaller::isValidUser(*s.piUser))
        return std::nullopt;
    // The empty strings are blank lines between the groups, and the lines starting with # are
    // comments to a shell. Everything after the ssh line is meant to be typed on the Pi once
    // signed in.
    return QStringList{QStringLiteral("ssh") + keyOption(s.keyPath) + QLatin1Char(' ') + *s.piUser + QLatin1Char('@')
                           + *s.piHost,
                       QString(),
                       QStringLiteral("# once you're in — what's running:"),
                       QStringLiteral("sudo vantory-hubctl status"),
                       QString(),
                       QStringLiteral("# and what the hub itself is saying:"),
                       QStringLiteral("sudo vantory-hubctl logs 40")};
}

QString pairingCodeCommand()
{
    // Taken from the reader's own constant, so the page keeps no second copy of the command that
    // could drift from it.
    return PairingCodeReader::kCommandHint;
}

// --- footer ---------------------------------------------------------------------------------

QString backTitle(Stage stage)
{
    // The default covers LookingForPi, Installing and Failed, the stages in which leaving the page
    // does not end the work on the Pi. A new stage would land there without a compiler warning.
    switch (stage) {
    case Stage::CardIn:
        return QStringLiteral("Back");
    case Stage::HubUp:
        return QStringLiteral("Not now");
    default:
        return QStringLiteral("Come back later");
    }
}

bool showsStop(Stage stage)
{
    return stage != Stage::HubUp;
}

QString discardMessage()
{
    // The same words as the discard message in ResumeCardTexts::forCard, which drops the same kind
    // of record from the start page. Change both together, and keep the quoted heading equal to
    // TargetPickerModel::foundHeading.
    return QStringLiteral("Corvel will forget it and stop watching for the Pi.\n\nNothing on the card changes — it still "
                          "installs the hub by itself the next time the Pi is powered on, and the hub turns up under "
                          "\"Found on your network\" when it does. But this offer won't come back: following the setup "
                          "again means preparing a card from the start.");
}

} // namespace SDFirstBootRules
