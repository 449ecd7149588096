/*
 * Turns plain values such as typed text, a preflight result or discovered machines into the
 * sentences, icons, tones and decisions of the SSH install page. No function here keeps state
 * between calls, so they can be called in any order. Panels go through one small builder and fact
 * lines through another, while candidateRow first asks candidateState which case it has and then
 * dresses that case. signInTarget and hostsToForget trim the host in the same way, so the name
 * signed in to and the name whose keys are cleared agree. keyScript differs from the rest: its
 * result is a shell script, so its input is quoted.
 */
#include "wizard/piinstallrules.h"

#include "design/tones.h"
#include "install/serialdevice.h"
#include "records/text.h"

namespace PiInstallRules {

namespace {

// The braces fill PiInstallFact in the order its members are declared. Icon and text are both
// strings, so swapping them in the struct would swap them here without a compile error.
PiInstallFact fact(const QString &icon, const QString &text, int tone)
{
    return {icon, text, tone};
}

// Members are set by name, so the parameters need not follow the declaration order of
// WizardPanelHead. Title and message are both strings, so a call that swaps them still compiles.
WizardPanelHead head(const QString &icon, int tone, const QString &title, const QString &message)
{
    WizardPanelHead h;
    h.icon = icon;
    h.tone = tone;
    h.title = title;
    h.message = message;
    return h;
}

} // namespace

// signInTarget uses this for the user name as well. A blank in the middle of the text stays, and
// text of nothing but blanks comes out empty.
QString trimHost(const QString &text)
{
    return trimmed(text, TrimSet::SpacesAndTabs);
}

// Host and user are trimmed because a blank picked up while pasting would otherwise become part of
// the name. The password is not, since a blank at its end may belong to it.
SSHInstaller::Target signInTarget(const QString &host, const QString &user, const QString &password,
                                  const QString &zigbeeAdapter)
{
    SSHInstaller::Target target;
    target.host = trimHost(host);
    target.user = trimHost(user);
    // Passwords are used exactly as typed; an empty one means "the app's key alone".
    target.password = password.isEmpty() ? QString() : password;
    target.zigbeeAdapter = zigbeeAdapter;
    return target;
}

// Running the script twice leaves one entry: grep -q finds the line the second time, succeeds, and
// the echo after || is skipped. The umask comes first because it only affects what is created
// afterwards, giving a new folder mode 700 and a new file mode 600. The touch comes before grep so
// that grep has a file to read on a fresh account. -F compares the key as plain text, not as a
// pattern.
QString keyScript(const QString &publicKey)
{
    // The same quoted form goes to grep and to echo, so the line looked for is exactly the line
    // written. Quoting also keeps a key with blanks in it, such as one ending in a comment, a
    // single argument.
    const QString key = SSHInstaller::shellQuote(publicKey);
    // -x: the whole line must be the key, so "# key" or 'from="…" key' is not taken for it.
    return QStringList{
        QStringLiteral("umask 077"),
        QStringLiteral("mkdir -p \"$HOME/.ssh\""),
        QStringLiteral("touch \"$HOME/.ssh/authorized_keys\""),
        QStringLiteral("grep -qxF ") + key + QStringLiteral(" \"$HOME/.ssh/authorized_keys\" || echo ") + key
            + QStringLiteral(" >> \"$HOME/.ssh/authorized_keys\""),
    }
        .join(QLatin1Char('\n'));
}

// The text says that the install is already running, so it fits only a launch that went through,
// not one that failed.
QString sudoNote(const QString &user)
{
    return QStringLiteral("The install is running, but Corvel couldn't leave “") + user
        + QStringLiteral("” able to run administrator commands without a password — the Pi wouldn't accept the "
                         "rule.\n\nEverything installs normally. What changes is afterwards: claiming this hub, "
                         "updating it and reading its logs all need that, so Corvel will fall back to asking for "
                         "the hub's pairing code.");
}

// hubUp matters only while watching: Watching gives 3 until the hub is up and 4 after that,
// whereas Launching stays at 3 whatever hubUp says. Blocked counts as step 2 because the refusal
// comes out of the check, before anything is launched.
int journeyStep(PiInstallPhase::Phase phase, bool hubUp)
{
    switch (phase) {
    case PiInstallPhase::Choose:
        return 1;
    case PiInstallPhase::SignIn:
    case PiInstallPhase::Checking:
    case PiInstallPhase::Blocked:
    case PiInstallPhase::Confirm:
        return 2;
    case PiInstallPhase::Launching:
        return 3;
    case PiInstallPhase::Watching:
        return hubUp ? 4 : 3;
    }
    // Reached only by a number outside the enum. The switch has no default, so a compiler can warn
    // when a new phase is left without a step.
    return 1;
}

// The order of the tests decides. The hub is looked at only once it is known to exist, and the
// saved ids come before the claimed flag: a hub that is claimed and also in savedHubIDs is Saved,
// and only a claimed hub missing from that list is OtherOwner.
PiCandidateState::State candidateState(const PiCandidate &candidate, const QStringList &savedHubIDs)
{
    if (!candidate.hub)
        return PiCandidateState::Free;
    if (savedHubIDs.contains(candidate.hub->hubID))
        return PiCandidateState::Saved;
    return candidate.hub->claimed ? PiCandidateState::OtherOwner : PiCandidateState::Unclaimed;
}

// The state settles the icon, colour, badge and sentence together, so a new state needs a case
// here as well as in candidateState. Fields a case doesn't set keep the defaults of
// PiCandidateRow, which is how a Free row ends up without a badge and why only a Saved row carries
// a hubID.
PiCandidateRow candidateRow(const PiCandidate &candidate, const QStringList &savedHubIDs)
{
    PiCandidateRow row;
    row.host = candidate.host;
    row.displayName = candidate.displayName;
    row.state = candidateState(candidate, savedHubIDs);
    // Empty both when there is no hub and when the hub has no name; the Saved and OtherOwner cases
    // put “This hub” or “A hub” in its place.
    const QString hubName = candidate.hub ? candidate.hub->name : QString();
    QString detail;
    switch (row.state) {
    case PiCandidateState::Free:
        row.icon = QStringLiteral("cpu");
        // A machine without the Raspberry Pi hardware evidence is still listed and can still be
        // picked; only the icon's colour is quieter.
        row.iconColor = candidate.evidence.testFlag(PiCandidate::Evidence::raspberryPiHardware)
            ? PiCandidateIconColor::Accent
            : PiCandidateIconColor::Secondary;
        detail = candidate.statusLine();
        break;
    case PiCandidateState::Unclaimed:
        row.icon = QStringLiteral("checkmark.seal");
        row.iconColor = PiCandidateIconColor::Accent;
        detail = QStringLiteral("A hub is running here and nobody owns it yet");
        row.badge = QStringLiteral("Ready to claim");
        row.badgeTone = StatusBadgeTone::Positive;
        break;
    case PiCandidateState::Saved:
        row.icon = QStringLiteral("checkmark.seal.fill");
        row.iconColor = PiCandidateIconColor::Positive;
        detail = QStringLiteral("“") + (hubName.isEmpty() ? QStringLiteral("This hub") : hubName)
            + QStringLiteral("” is yours already — open it to manage it");
        row.badge = QStringLiteral("In My Hubs");
        row.badgeTone = StatusBadgeTone::Positive;
        // candidate.hub can be read without a test here, because candidateState answers Saved only
        // after it has found a hub.
        row.hubID = candidate.hub->hubID;
        break;
    case PiCandidateState::OtherOwner:
        row.icon = QStringLiteral("lock");
        row.iconColor = PiCandidateIconColor::Tertiary;
        detail = QStringLiteral("“") + (hubName.isEmpty() ? QStringLiteral("A hub") : hubName)
            + QStringLiteral("” is set up here and belongs to someone else");
        row.badge = QStringLiteral("Has an owner");
        row.badgeTone = StatusBadgeTone::Neutral;
        break;
    }
    // Joined once after the switch, so every state gets the host in front. With host “pi”, an
    // unclaimed hub reads “pi · A hub is running here and nobody owns it yet”.
    row.detail = candidate.host + QStringLiteral(" · ") + detail;
    return row;
}

// Three wordings: no candidate shows the waiting panel, exactly one asks “Is this your Pi?”, and
// more ask for a choice.
WizardPanelHead choosePanel(int candidateCount)
{
    if (candidateCount == 0)
        return head(QStringLiteral("wifi.router"), FocusTone::Waiting, QStringLiteral("Looking for your Raspberry Pi"),
                    QStringLiteral("It needs to be powered on, on this network, and to have SSH switched on — "
                                   "Raspberry Pi Imager can turn that on when it writes the card."));
    return head(QStringLiteral("wifi.router"), FocusTone::Action,
                candidateCount == 1 ? QStringLiteral("Is this your Pi?") : QStringLiteral("Choose your Raspberry Pi"),
                QStringLiteral("Corvel installs the hub on the machine you pick here, and asks before it changes "
                               "anything on it."));
}

// A running search wins over the count, so machines already found are not counted in this line
// until the search ends. A progress of 0 means scanning has not begun and gives the “Asking the
// network” text; anything above 0 gives “Scanning”.
QString searchStatus(bool isSearching, double progress, int candidateCount)
{
    if (isSearching)
        return progress > 0 ? QStringLiteral("Scanning your network…")
                            : QStringLiteral("Asking the network what's out there…");
    if (candidateCount == 0)
        return QStringLiteral("Nothing answered on this network");
    // Only a count of 1 drops the plural: 1 gives “1 machine found” and 3 gives “3 machines
    // found”.
    return QString::number(candidateCount) + QStringLiteral(" machine") + (candidateCount == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" found");
}

QStringList searchTips()
{
    return {
        QStringLiteral("Check SSH is on. In Raspberry Pi Imager it's under Edit Settings → Services, and it can only "
                       "be set before the card is written."),
        QStringLiteral("Check the Pi is on the same network as this computer — not a guest Wi-Fi, and not the 5 GHz "
                       "half of a split network its radio can't see."),
        QStringLiteral("Give it a minute after powering on. A Pi resizing its card on the first boot restarts before "
                       "it joins the network."),
    };
}

WizardPanelHead signInPanel(const QString &host)
{
    return head(QStringLiteral("key"), FocusTone::Action, QStringLiteral("Sign in to ") + host,
                QStringLiteral("Corvel needs the Pi's own account once — the user name and password you set in "
                               "Raspberry Pi Imager. It leaves a key behind, so this is the only time it asks."));
}

QString passwordLabel(bool passwordRequired)
{
    return passwordRequired ? QStringLiteral("Password — needed") : QStringLiteral("Password");
}

// Takes the same flag as passwordLabel; both need the same value, or the label would say the
// password is needed while the note says it may be left empty.
QString passwordFootnote(bool passwordRequired)
{
    return passwordRequired
        ? QStringLiteral("Signing in worked, but installing needs this account's password. Leaving it empty won't "
                         "get past this step.")
        : QStringLiteral("Leave it empty if this computer has already set this Pi up before.");
}

QString checkingStatus(const QString &host)
{
    return QStringLiteral("Checking ") + host + QStringLiteral("…");
}

// Only NoInternet has a panel of its own. An empty optional compares unequal to any refusal, so it
// gets the general machine panel, as do all other refusals.
WizardPanelHead blockedPanel(const std::optional<SSHInstaller::Refusal> &refusal)
{
    if (refusal == SSHInstaller::Refusal::NoInternet)
        return head(QStringLiteral("wifi.exclamationmark"), FocusTone::Problem,
                    QStringLiteral("This Pi can't reach the internet"),
                    QStringLiteral("Corvel signed in fine, so the Pi is on your network — but it can't get out to "
                                   "the internet, and the installer downloads everything it needs."));
    return head(QStringLiteral("cpu"), FocusTone::Problem, QStringLiteral("The hub can't run on this Pi as it is"),
                QStringLiteral("Corvel signed in fine. The machine itself is the problem, and for almost everyone it "
                               "is the card rather than the Pi."));
}

// Narrower than the general text of blockedPanel: that panel also appears for an empty refusal,
// and then this is false and no imager is offered.
bool offersImager(const std::optional<SSHInstaller::Refusal> &refusal)
{
    return refusal == SSHInstaller::Refusal::UnsupportedMachine;
}

// A model or system that is present but empty counts as absent, hence the two tests on each.
// Without them the title of confirmPanel could end after “Ready to install on”.
QString piName(const std::optional<SSHInstaller::Preflight> &preflight, const QString &host)
{
    if (preflight && preflight->model && !preflight->model->isEmpty())
        return *preflight->model;
    if (preflight && preflight->operatingSystem && !preflight->operatingSystem->isEmpty())
        return *preflight->operatingSystem;
    return host;
}

WizardPanelHead confirmPanel(const QString &piName)
{
    return head(QStringLiteral("shippingbox"), FocusTone::Action, QStringLiteral("Ready to install on ") + piName,
                QStringLiteral("The Pi does the installing — Corvel starts it off and watches. About five minutes, "
                               "and you can close this and come back."));
}

// The order of the appends is the order of the list: memory first, then the desktop note, then the
// administrator rule. The result is empty when the memory is unknown and sudo already works
// without a password.
QList<PiInstallFact> confirmNotes(const SSHInstaller::Preflight &preflight, const QString &user)
{
    QList<PiInstallFact> notes;
    // Unknown memory becomes 0, which fits neither range below, so nothing is claimed about it.
    const qint64 memory = preflight.memoryMB.value_or(0);
    // The bound belongs to the small side: 1024 MB gives the one-radio note and 1025 MB the note
    // for Zigbee and Matter together.
    const bool small = memory > 0 && memory <= 1024;
    if (small)
        notes.append(fact(QStringLiteral("gauge.with.dots.needle.33percent"),
                          QString::number(memory)
                              + QStringLiteral(" MB of memory — enough for the hub and one radio at a time: it starts "
                                               "with Zigbee or Matter, whichever is plugged in"),
                          FactRowTone::Neutral));
    else if (memory >= 1025)
        notes.append(fact(QStringLiteral("memorychip"),
                          QString::number(memory) + QStringLiteral(" MB of memory — enough for Zigbee and Matter together"),
                          FactRowTone::Positive));
    // Asked only of small boards, where the desktop's share of memory counts. A Pi with 4096 MB
    // that starts into the desktop gets no such note.
    if (small && preflight.defaultTarget == QStringLiteral("graphical.target"))
        notes.append(fact(QStringLiteral("desktopcomputer"),
                          QStringLiteral("This Pi starts up into the desktop, which holds about 75 MB for a screen "
                                         "nobody is looking at. The hub installs and works either way, but it will "
                                         "have less room. To give that memory back: run “sudo systemctl set-default "
                                         "multi-user.target” and restart the Pi."),
                          FactRowTone::Warning));
    if (!preflight.passwordlessSudo)
        notes.append(fact(QStringLiteral("lock.open"),
                          QStringLiteral("Corvel will let “") + user
                              + QStringLiteral("” run administrator commands without a password, so it never has to "
                                               "ask again — the same rule Raspberry Pi OS gives its own first account."),
                          FactRowTone::Neutral));
    return notes;
}

// There is something to choose only when no coordinator was recognised but some device might be
// one. With a recognised coordinator the question is not put, even if other possible radios are
// plugged in.
bool showsZigbeeChoice(const SSHInstaller::Preflight &preflight)
{
    return !preflight.coordinator() && !preflight.possibleRadios().isEmpty();
}

// The lines appear in the order they are appended. The one about reaching the internet is added
// without a test, so call this only for a preflight that was not refused for NoInternet.
QList<PiInstallFact> whatCorvelWillDo(const SSHInstaller::Preflight &preflight, const QString &user,
                                      const QString &host, bool usesCorvelKey)
{
    QList<PiInstallFact> lines;
    lines.append(fact(QStringLiteral("network"), QStringLiteral("Signed in as ") + user + QLatin1Char('@') + host,
                      FactRowTone::Positive));
    if (preflight.operatingSystem && !preflight.operatingSystem->isEmpty())
        lines.append(fact(QStringLiteral("shippingbox"), *preflight.operatingSystem, FactRowTone::Neutral));
    lines.append(fact(QStringLiteral("globe"), QStringLiteral("This Pi can reach the internet"), FactRowTone::Positive));
    lines.append(fact(QStringLiteral("key"),
                      usesCorvelKey
                          ? QStringLiteral("Corvel's key is on this Pi already — it won't ask for the password again")
                          : QStringLiteral("Corvel saves an SSH key on the Pi, so it never asks for the password again"),
                      FactRowTone::Positive));
    lines.append(fact(QStringLiteral("clock.arrow.circlepath"),
                      QStringLiteral("The installer runs on the Pi under systemd, so closing Corvel or losing Wi-Fi "
                                     "doesn't stop it"),
                      FactRowTone::Positive));
    lines.append(fact(QStringLiteral("bolt.circle"), QStringLiteral("The hub starts by itself whenever the Pi is powered on"),
                      FactRowTone::Positive));
    const std::optional<SerialDevice> coordinator = preflight.coordinator();
    QString zigbee;
    if (coordinator) {
        // A coordinator without a display name is still announced, under a general name, so the
        // quotes in the sentence are never empty.
        const QString name = SerialDevice::displayName(coordinator->path);
        zigbee = QStringLiteral("Found “") + (name.isEmpty() ? QStringLiteral("a Zigbee coordinator") : name)
            + QStringLiteral("” plugged in — the installer sets it up on its own");
    } else {
        zigbee = QStringLiteral("Zigbee needs no setup — plug a stick into the Pi, now or later, and the hub configures "
                                "it by itself");
    }
    lines.append(fact(QStringLiteral("antenna.radiowaves.left.and.right"), zigbee, FactRowTone::Positive));
    return lines;
}

// Gives an empty list when there are no possible radios, a case in which showsZigbeeChoice is
// false too.
QList<PiRadioChoice> radioChoices(const SSHInstaller::Preflight &preflight)
{
    QList<PiRadioChoice> choices;
    for (const SerialDevice &device : preflight.possibleRadios())
        choices.append({device.path, SerialDevice::displayName(device.path)});
    return choices;
}

// For host “pi” and a candidate with host “box.lan” and displayName “pi”, the list starts as “pi”,
// gains “box.lan”, skips the second “pi” and gains “pi.local”. The trimmed host always comes
// first, even when no candidate matches.
QStringList hostsToForget(const QString &host, const QList<PiCandidate> &candidates)
{
    const QString target = trimHost(host);
    QStringList hosts{target};
    // Every later name goes through here, so empty names and repeats stay out of the list.
    const auto add = [&hosts](const QString &name) {
        if (!name.isEmpty() && !hosts.contains(name))
            hosts.append(name);
    };
    for (const PiCandidate &candidate : candidates) {
        // The match is exact and respects case. The loop goes on after a match, so two machines
        // that share a name both add their hosts.
        if (candidate.host != target && candidate.displayName != target)
            continue;
        add(candidate.host);
        add(candidate.displayName);
        // Without this test a candidate with no name would add a bare “.local”.
        if (!candidate.displayName.isEmpty())
            add(candidate.displayName + QStringLiteral(".local"));
    }
    return hosts;
}

} // namespace PiInstallRules
